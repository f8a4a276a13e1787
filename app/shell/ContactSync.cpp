#include "app/shell/ContactSync.h"

#include "app/base/AppLog.h"
#include "app/base/LoginUserUtil.h"
#include "app/base/NewestReply.h"
#include "app/base/NotificationKeys.h"
#include "im/IMServerManager.h"
#include "services/ChatIds.h"
#include "services/GroupRows.h"
#include "services/SpeHttpClicent.h"

#include "platform/foundation/NotificationCenter.h"

namespace {

// The syncs asked so far: the sign-in's and each return to the app may
// overlap, and only the newest one's group list is stored and announced.
NewestReply& syncsAsked()
{
    static NewestReply* const asked = new NewestReply;
    return *asked;
}

} // namespace

void ContactSync::saveContacts()
{
    const quint64 ticket = syncsAsked().ask();
    SpeHttpClicent::sharedClient().getIMContacts(
        [ticket](const std::optional<IMClientGroupListModel>& model) {
            if (!syncsAsked().answered(ticket)) {
                qCInfo(lcApp, "contact sync: a newer sync was asked; this older group list is dropped");
                return;
            }
            if (!model) {
                qCInfo(lcApp, "contact sync: the group list reply does not map; nothing changed");
                return;
            }
            QStringList groupIds;
            for (const IMClientGroupList& group : model->list) {
                GroupRows::storeGroup(group);
                groupIds << ChatIds::groupChatId(group.id);
            }
            if (model->code != QLatin1String("0"))
                return;
            plat::NotificationCenter::defaultCenter().postNotificationName(UPDATE_CONTACTS_COMPLETE, groupIds);
            // A reply that arrives after the user signed out belongs to the
            // account that left: the chat stays signed out.
            if (!LoginUserUtil::isSignedOut())
                IMServerManager::sharedInstance().loginIM();
        },
        [ticket](const QVariant&, const plat::HttpError& error) {
            syncsAsked().answered(ticket);
            qCInfo(lcApp, "contact sync failed: %s", qPrintable(error.description));
        });
}

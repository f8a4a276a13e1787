#include "app/shell/ContactSync.h"

#include "app/base/AppLog.h"
#include "app/base/LoginUserUtil.h"
#include "app/base/NotificationKeys.h"
#include "im/IMServerManager.h"
#include "services/SpeHttpClicent.h"
#include "services/SqliteDataManager.h"

#include "platform/foundation/NotificationCenter.h"

namespace {

const QString kChatIdPrefix = QStringLiteral("1023");

} // namespace

void ContactSync::saveContacts()
{
    SpeHttpClicent::sharedClient().getIMContacts(
        [](const std::optional<IMClientGroupListModel>& model) {
            if (!model) {
                qCInfo(lcApp, "contact sync: the group list reply does not map; nothing changed");
                return;
            }
            QStringList groupIds;
            for (const IMClientGroupList& group : model->list) {
                storeGroup(group);
                groupIds << kChatIdPrefix + group.id;
            }
            if (model->code != QLatin1String("0"))
                return;
            plat::NotificationCenter::defaultCenter().postNotificationName(UPDATE_CONTACTS_COMPLETE, groupIds);
            // A reply that arrives after the user signed out belongs to the
            // account that left: the chat stays signed out.
            if (!LoginUserUtil::isSignedOut())
                IMServerManager::sharedInstance().loginIM();
        },
        [](const QVariant&, const plat::HttpError& error) {
            qCInfo(lcApp, "contact sync failed: %s", qPrintable(error.description));
        });
}

void ContactSync::storeGroup(const IMClientGroupList& group)
{
    ADTIMGroup row;
    row.m_strGroupId = kChatIdPrefix + group.id;
    row.m_strId = group.id;
    row.m_strGroupName = group.name;
    row.m_strRole = QString::number(group.role);
    row.m_strType = QString::number(group.type);

    QList<ADTIMContacter> members;
    for (const IMClientMemberList& member : group.memberlist) {
        ADTIMContacter contacter;
        contacter.m_strGroupId = group.id;
        contacter.m_strId = kChatIdPrefix + QLatin1Char('_') + member.userid;
        contacter.m_strName = member.name;
        contacter.m_strRemoteId = kChatIdPrefix + QLatin1Char('_') + member.remoteid;
        contacter.m_strType = QString::number(member.usertype);
        contacter.m_strRole = QString::number(member.role);
        members << contacter;
    }
    // The group and its members are replaced together: a failed statement
    // leaves the group as it was stored before.
    SqliteDataManager::sharedInstance().saveGroupWithMembers(row, members);
}

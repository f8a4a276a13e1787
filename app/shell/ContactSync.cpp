#include "app/shell/ContactSync.h"

#include "app/base/AppLog.h"
#include "app/base/LoginUserUtil.h"
#include "app/base/NotificationKeys.h"
#include "im/IMServerManager.h"
#include "services/ChatIds.h"
#include "services/NewestGroupList.h"

#include "platform/foundation/NotificationCenter.h"

void ContactSync::saveContacts()
{
    NewestGroupList::fetch([](const NewestGroupList::Answer& answer) {
        switch (answer.kind) {
        case NewestGroupList::Answer::Superseded:
            qCInfo(lcApp, "contact sync: a newer group list was asked; this older one is dropped");
            break;
        case NewestGroupList::Answer::Unmapped:
            qCInfo(lcApp, "contact sync: the group list reply does not map; nothing changed");
            return;
        case NewestGroupList::Answer::Failed:
            qCInfo(lcApp, "contact sync failed: %s", qPrintable(answer.error));
            return;
        case NewestGroupList::Answer::Stored:
            break;
        }
        if (!answer.listCame || answer.list.code != QLatin1String("0"))
            return;
        if (answer.kind == NewestGroupList::Answer::Stored) {
            QStringList groupIds;
            for (const IMClientGroupList& group : answer.list.list)
                groupIds << ChatIds::groupChatId(group.id);
            plat::NotificationCenter::defaultCenter().postNotificationName(UPDATE_CONTACTS_COMPLETE, groupIds);
        } else {
            // Its list gave way to a newer one, not its sign-in: a later sync
            // may fail, and a group screen's list signs nobody in, so chat
            // is signed in here unless it is in already.
            if (IMServerManager::sharedInstance().isImLogined())
                return;
        }
        // A reply that arrives after the user signed out belongs to the
        // account that left: the chat stays signed out.
        if (!LoginUserUtil::isSignedOut())
            IMServerManager::sharedInstance().loginIM();
    });
}

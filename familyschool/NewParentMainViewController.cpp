#include "familyschool/NewParentMainViewController.h"

#include "app/base/NotificationKeys.h"
#include "app/base/globinfo.h"
#include "app/screens/TabRootItem.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

NewParentMainViewController::NewParentMainViewController()
{
    setTitle(QStringLiteral("家校互动"));
    TabRootItem::apply(this, QStringLiteral("家校圈"), QStringLiteral("chat-index_chatting11"),
                       QStringLiteral("chat-index_chatting-click11"));
    plat::NotificationCenter::defaultCenter().addObserver(this, KEY_FORCE_UNREAD_NUM, [](const plat::Notification&) {
        if (plat::UserDefaults::standard().stringForKey(KEY_LAUNCH_FROM_PUSH) == QLatin1String("1"))
            globinfo::launchFromPushInfo();
    });
}

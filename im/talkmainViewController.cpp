#include "im/talkmainViewController.h"

#include "app/base/NotificationKeys.h"
#include "app/base/globinfo.h"
#include "app/screens/TabRootItem.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

talkmainViewController::talkmainViewController()
{
    setTitle(QStringLiteral("消息"));
    TabRootItem::apply(this, QStringLiteral("消息"), QStringLiteral("chat-index_chatting.png"),
                       QStringLiteral("chat-index_chatting-click.png"));
    plat::NotificationCenter::defaultCenter().addObserver(this, KEY_FORCE_UNREAD_NUM, [](const plat::Notification&) {
        if (plat::UserDefaults::standard().stringForKey(KEY_LAUNCH_FROM_PUSH) == QLatin1String("1"))
            globinfo::launchFromPushInfo();
    });
}

#include "app/shell/FeatureScreens.h"

#include "albums/AlbumsClassViewController.h"
#include "app/screens/ScreenDirectory.h"
#include "chat/ChatMainViewController.h"
#include "feed/dongtaiTableViewController.h"
#include "im/ChatScreens.h"
#include "netdisk/NewNetDiskListViewController.h"
#include "netdisk/appYunPanViewController.h"

#include "platform/foundation/Values.h"

void FeatureScreens::install()
{
    ScreenDirectory::registerMaker(QStringLiteral("ChatMainViewController"), [](const QVariantMap& properties) {
        return new ChatMainViewController(ChatScreens::messageOf(properties));
    });
    ScreenDirectory::registerMaker(QStringLiteral("dongtaiTableViewController"), [](const QVariantMap& properties) {
        auto* feed = new dongtaiTableViewController();
        feed->setUserimid(plat::stringValue(properties.value(QStringLiteral("userimid"))));
        feed->setMyType(plat::stringValue(properties.value(QStringLiteral("myType"))));
        return feed;
    });
    ScreenDirectory::registerMaker(QStringLiteral("NewNetDiskListViewController"), [](const QVariantMap& properties) {
        auto* disk = new NewNetDiskListViewController();
        disk->setUserid(plat::stringValue(properties.value(QStringLiteral("userid"))));
        return disk;
    });
    ScreenDirectory::registerMaker(QStringLiteral("AlbumsClassViewController"),
                                   [](const QVariantMap&) { return new AlbumsClassViewController(); });
    ScreenDirectory::registerMaker(QStringLiteral("appYunPanViewController"),
                                   [](const QVariantMap&) { return new appYunPanViewController(); });
}

#include "app/shell/FeatureScreens.h"

#include "albums/AlbumsClassViewController.h"
#include "feed/dongtaiTableViewController.h"
#include "netdisk/appYunPanViewController.h"

#include "app/screens/ScreenDirectory.h"

void FeatureScreens::registerAll()
{
    ScreenDirectory::registerMaker(QStringLiteral("AlbumsClassViewController"),
                                   [](const QVariantMap&) { return new AlbumsClassViewController(); });
    ScreenDirectory::registerMaker(QStringLiteral("appYunPanViewController"),
                                   [](const QVariantMap&) { return new appYunPanViewController(); });
    ScreenDirectory::registerMaker(QStringLiteral("dongtaiTableViewController"), [](const QVariantMap& properties) {
        auto* feed = new dongtaiTableViewController();
        feed->setUserimid(properties.value(QStringLiteral("userimid")).toString());
        feed->setMyType(properties.value(QStringLiteral("myType")).toString());
        return feed;
    });
}

/*
 * Connects screen entry slots to concrete screen classes, so that code which opens a screen needs
 * only the entry and not the class behind it. Each slot holds a function that makes a new screen,
 * or starts the upload, at the time it is called; installing builds no screen.
 */
#include "app/shell/FeatureScreens.h"

#include "albums/AlbumsClassViewController.h"
#include "albums/ChosenAlbumUpload.h"
#include "app/screens/ScreenEntries.h"
#include "app/shell/LoginPageViewController.h"
#include "chat/ChatMainViewController.h"
#include "feed/DongtaiPublishViewController.h"
#include "feed/dongtaiTableViewController.h"
#include "netdisk/NewNetDiskListViewController.h"
#include "netdisk/appYunPanViewController.h"

void FeatureScreens::install()
{
    // The slots of the one shared object are assigned, not appended to, so a second call just
    // replaces each maker with an equal one.
    ScreenEntries::Makers& entries = ScreenEntries::makers();
    entries.chat = [](const ADTChatMessage& row) { return new ChatMainViewController(row); };
    entries.feed = [](const QString& userImId, const QString& myType) {
        auto* feed = new dongtaiTableViewController();
        feed->setUserimid(userImId);
        feed->setMyType(myType);
        return feed;
    };
    entries.albums = [] { return new AlbumsClassViewController(); };
    entries.netDisk = [] { return new appYunPanViewController(); };
    // The user id is set before the screen is handed out, so the caller gets it ready to show.
    entries.sharedFiles = [](const QString& userId) {
        auto* disk = new NewNetDiskListViewController();
        disk->setUserid(userId);
        return disk;
    };
    entries.loginPage = [] { return new LoginPageViewController(); };
    entries.publishFeed = [] { return new DongtaiPublishViewController(); };
    entries.uploadToChosenAlbum = [](plat::ViewController* over) { ChosenAlbumUpload::start(over); };
}

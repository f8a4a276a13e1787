/*
 * Lets the user pick another album from a grid of covers and closes itself after the choice. Lists
 * come from requestAlbums through the same notification the album root screen uses, and
 * gotoShowList puts them into tablist. The result is not returned to the presenting screen but
 * left by chooseAlbum, where later requests read it.
 */
#include "ChangeAlbum_sqViewController.h"

#include "Album_sqViewController.h"
#include "SpaceScreens_sq.h"

#include "albums/AlbumsLog.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Image.h"

namespace {
// The name is shared with the album root screen, not one of its own. Returning a reference is fine
// because the string is a static member.
const QString& listChanged()
{
    return Album_sqViewController::AlbumListChangedNotification;
}
} // namespace

ChangeAlbum_sqViewController::ChangeAlbum_sqViewController() = default;

ChangeAlbum_sqViewController::~ChangeAlbum_sqViewController()
{
    // The list observer captures a bare this, so it must end with the screen.
    plat::NotificationCenter::defaultCenter().removeObserver(this);
}

void ChangeAlbum_sqViewController::viewDidLoad()
{
    buildGrid();
    getListData(1);
    upload = false;
    // The class name comes first: "3A" gives "3A相册", and with no name stored just "相册" remains.
    setTitle(QStringLiteral("%1相册").arg(plat::UserDefaults::standard().stringForKey(QStringLiteral("classname"))));
    qCDebug(lcAlbums) << "Sending notification";
    observeList();
    navigationItem()->setRightBarButtonItem(
        new plat::BarButtonItem(plat::Image::named(QStringLiteral("bar_refresh")), [this] { reload(); }));
    navigationItem()->setLeftBarButtonItem(new plat::BarButtonItem(QStringLiteral("返回"), [this] { backPage(); }));
}

void ChangeAlbum_sqViewController::observeList()
{
    observeAlbums(listChanged(), [this](const QList<AlbumInfo_sq>& list) { gotoShowList(list); });
}

void ChangeAlbum_sqViewController::viewWillAppear(bool animated)
{
    plat::ViewController::viewWillAppear(animated);
    // viewWillDisappear drops the list observer, so it has to be registered again each time the
    // screen returns.
    observeList();
}

void ChangeAlbum_sqViewController::viewWillDisappear(bool animated)
{
    plat::ViewController::viewWillDisappear(animated);
    // Names the one notification, so other registrations of this screen would stay.
    plat::NotificationCenter::defaultCenter().removeObserver(this, listChanged());
}

void ChangeAlbum_sqViewController::getListData(int page)
{
    requestAlbums(page, listChanged());
}

void ChangeAlbum_sqViewController::gotoShowList(const QList<AlbumInfo_sq>& list)
{
    // Replaces the whole list, as only page 1 is requested. An empty answer leaves an empty grid
    // without a message.
    tablist = list;
    LoadDataFinished();
}

void ChangeAlbum_sqViewController::RefreshGrid()
{
    // A pull during a pull is ignored; the flag is set before the request so that the next pull
    // already sees it.
    if (upload)
        return;
    upload = true;
    getListData(1);
}

qint64 ChangeAlbum_sqViewController::numberOfCellsInGridView(YeltGridView*)
{
    return tablist.size();
}

YeltGridViewCell* ChangeAlbum_sqViewController::cellAtIndex(YeltGridView*, qint64 index)
{
    const AlbumInfo_sq& album = tablist.at(index);
    return pictureCell(album.url, album.name, false);
}

void ChangeAlbum_sqViewController::didSelectCell(YeltGridView*, YeltGridViewCell*, qint64 index)
{
    // Checked because the index comes from the grid and tablist may have been replaced since the
    // cell was drawn.
    if (index < 0 || index >= tablist.size())
        return;
    // Stored before the screen closes, so the choice is in place when the screen underneath
    // appears. The photo grid reads aid for each page it requests and so follows the change with
    // its next request.
    chooseAlbum(tablist.at(index));
    dismissViewControllerAnimated(true);
}

void ChangeAlbum_sqViewController::backPage()
{
    // Leaves the stored album as it was, unlike a tap on a cover.
    dismissViewControllerAnimated(true);
}

void ChangeAlbum_sqViewController::showMsg(const QString& text)
{
    SpaceScreens_sq::showMsg(text, view());
}

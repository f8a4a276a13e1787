/*
 * Shows the albums as a grid of covers and opens the tapped one. Each load, whether from the first
 * display, the refresh button, a pull or a log-on, goes through getListData to requestAlbums, and
 * the list comes back through AlbumListChangedNotification to gotoShowList. Only page 1 is
 * requested here, so a new list replaces tablist as a whole.
 */
#include "Album_sqViewController.h"

#include "AlbumDetail_sqViewController.h"
#include "SpaceScreens_sq.h"

#include "albums/AlbumControls.h"

#include "app/screens/ViewUtil.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"

Album_sqViewController::Album_sqViewController() = default;

Album_sqViewController::~Album_sqViewController()
{
    // Also ends the AlbumSQLoggedOn registration, which viewWillDisappear leaves in place.
    plat::NotificationCenter::defaultCenter().removeObserver(this);
}

void Album_sqViewController::viewDidLoad()
{
    setTitle(QStringLiteral("相册"));
    buildGrid();
    // Listening starts before the first request below, as the list arrives only by notification.
    observeList();
    navigationItem()->setLeftBarButtonItem(albumcontrols::backItem([this] { backPage(); }));
    navigationItem()->setRightBarButtonItem(ViewUtil::rightBarButtonItemWithTitle(
        QStringLiteral("刷新"), [this] { getListData(); }, QRect(0, 0, 44, 30)));
    // Stays registered while a pushed screen covers this one, so a log-on reloads the albums then
    // as well.
    plat::NotificationCenter::defaultCenter().addObserver(this, AlbumSQLoggedOn,
                                                          [this](const plat::Notification&) { getListData(); });
    getListData();
    upload = false;
}

void Album_sqViewController::observeList()
{
    observeAlbums(AlbumListChangedNotification, [this](const QList<AlbumInfo_sq>& list) { gotoShowList(list); });
}

void Album_sqViewController::viewWillAppear(bool animated)
{
    plat::ViewController::viewWillAppear(animated);
    observeList();
    SpaceScreens_sq::stopObservingShowNotifition(this);
    SpaceScreens_sq::observeShowNotifition(this);
}

void Album_sqViewController::viewWillDisappear(bool animated)
{
    plat::ViewController::viewWillDisappear(animated);
    // The album chooser uses the same notification name. Listening only while on view keeps this
    // grid from taking the lists requested there.
    plat::NotificationCenter::defaultCenter().removeObserver(this, AlbumListChangedNotification);
    SpaceScreens_sq::stopObservingShowNotifition(this);
}

void Album_sqViewController::getListData()
{
    getListData(1);
}

void Album_sqViewController::getListData(int page)
{
    requestAlbums(page, AlbumListChangedNotification);
}

void Album_sqViewController::gotoShowList(const QList<AlbumInfo_sq>& list)
{
    // Replaced even by an empty list, so albums of an earlier answer don't remain beside the
    // message.
    tablist = list;
    gridView->loadMoreFinished();
    if (list.isEmpty())
        showMsg(QStringLiteral("此班级暂无相册"));
    LoadDataFinished();
}

void Album_sqViewController::RefreshGrid()
{
    // Guards pulls only; the refresh button and the log-on call getListData directly and are not
    // held back by upload.
    if (upload)
        return;
    upload = true;
    getListData();
}

qint64 Album_sqViewController::numberOfCellsInGridView(YeltGridView*)
{
    return tablist.size();
}

YeltGridViewCell* Album_sqViewController::cellAtIndex(YeltGridView*, qint64 index)
{
    const AlbumInfo_sq& album = tablist.at(index);
    return pictureCell(album.url, album.name);
}

void Album_sqViewController::didSelectCell(YeltGridView*, YeltGridViewCell*, qint64 index)
{
    if (index < 0 || index >= tablist.size())
        return;
    // The choice must be stored before the push: the photo screen takes its title and album id
    // from the user defaults when it loads.
    chooseAlbum(tablist.at(index));
    // The photo screen is created only when there is a controller to own it.
    if (plat::NavigationController* nav = navigationController())
        nav->pushViewController(new AlbumDetail_sqViewController(), true);
}

void Album_sqViewController::backPage()
{
    dismissViewControllerAnimated(true);
}

void Album_sqViewController::showMsg(const QString& text)
{
    SpaceScreens_sq::showMsg(text, view());
}

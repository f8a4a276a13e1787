/*
 * Fetches the albums when the screen loads and shows them by way of a notification: the reply is
 * posted, and the screen's own observer passes the list to gotoShowList, which fills albumList and
 * dataSource and redraws the grid. The grid then asks back for the count from one list and the
 * cells from the other, so the two must stay in step. The observer is dropped when the screen
 * disappears, so a reply arriving after that is posted but not shown here.
 */
#include "ChangeAlbumViewController.h"

#include "AlbumStackSupport.h"

#include "albums/AlbumGrid.h"
#include "albums/AlbumStacks.h"
#include "albums/YeltGridViewDefaultCell.h"

#include "app/screens/GlowboxHelper.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/PageControl.h"

#include <QPointer>

ChangeAlbumViewController::ChangeAlbumViewController() = default;

ChangeAlbumViewController::~ChangeAlbumViewController()
{
    plat::NotificationCenter::defaultCenter().removeObserver(this);
}

void ChangeAlbumViewController::viewDidLoad()
{
    view()->setBackgroundColor(plat::Color::white());
    dataSource.reserve(20);
    setTitle(QStringLiteral("%1相册").arg(albumstack::className()));
    observeList();
    navigationItem()->setRightBarButtonItem(
        new plat::BarButtonItem(plat::Image::named(QStringLiteral("refresh_item")), [this] { reload(); }));
    navigationItem()->setLeftBarButtonItem(new plat::BarButtonItem(QStringLiteral("返回"), [this] { backPage(); }));

    gridView =
        albumgrid::makeGrid(QRect(0, 0, 320, view()->height() - albumstack::kPageControlHeight), view(), this, this);
    pageControl = albumstack::makePageControl(view());
    // The grid was made with a fixed width of 320; this fits it and the dots to the real view
    // before the pages are set up.
    viewDidLayoutSubviews();
    albumgrid::setUpPages(gridView);
    albumgrid::showPage(gridView, pageControl);
    getListData(QStringLiteral("0"), QStringLiteral("20"));
}

void ChangeAlbumViewController::viewDidLayoutSubviews()
{
    albumstack::layOutGrid(view(), gridView, pageControl);
}

void ChangeAlbumViewController::observeList()
{
    // The lambda reads postingReply_ by reference at each post, so lists that others post under
    // this name are ignored. Registering replaces the earlier observer, which lets both
    // viewDidLoad and viewDidAppear call this without showing a list twice.
    albumstack::observeOwnList<AlbumInfo>(this, AlbumListChangedNotification, postingReply_,
                                          [this](const QList<AlbumInfo>& list) { gotoShowList(list); });
}

void ChangeAlbumViewController::viewDidAppear(bool animated)
{
    plat::ViewController::viewDidAppear(animated);
    observeList();
}

void ChangeAlbumViewController::viewWillDisappear(bool animated)
{
    plat::ViewController::viewWillDisappear(animated);
    plat::NotificationCenter::defaultCenter().removeObserver(this, AlbumListChangedNotification);
}

void ChangeAlbumViewController::getListData(const QString& msgid, const QString& pageSize)
{
    albumstack::showWaiting(view(), QStringLiteral("加载中..."));
    // The screen can be closed before the reply comes; the guarded pointer turns null then and
    // both handlers stop.
    QPointer<ChangeAlbumViewController> self(this);
    AlbumClient::sharedClient().getalbums(
        msgid, pageSize, albumstack::classId(),
        [self](const AlbumList& reply) {
            if (!self)
                return;
            albumstack::hideWaiting(self->view());
            // Any result but "1" is a refusal: its text is shown and the albums already held stay.
            if (reply.result != QLatin1String("1")) {
                albumstacks::showRefusal(reply.desc);
                return;
            }
            // An observer may close the screen during the post, so nothing here touches self
            // afterwards.
            albumstack::postOwnList(self, &self->postingReply_, AlbumListChangedNotification, reply.albumList);
        },
        [self](const plat::HttpError&) {
            if (!self)
                return;
            albumstack::hideWaiting(self->view());
            GlowboxHelper::showMsg(QStringLiteral("通讯失败"), self->view());
        });
}

void ChangeAlbumViewController::gotoShowList(const QList<AlbumInfo>& albums)
{
    albumList = albums;
    // The ids are rebuilt from scratch, so a new reply replaces the old albums and an empty one
    // clears the grid.
    dataSource.clear();
    for (const AlbumInfo& entry : albums)
        dataSource.append(entry.aid);
    LoadDataFinished();
}

void ChangeAlbumViewController::LoadDataFinished()
{
    gridView->reloadData();
    gridView->loadMoreFinished();
    albumgrid::showPage(gridView, pageControl);
}

void ChangeAlbumViewController::reload()
{
    gridView->reloadData();
}

void ChangeAlbumViewController::backPage()
{
    dismissViewControllerAnimated(true);
}

qint64 ChangeAlbumViewController::numberOfCellsInGridView(YeltGridView*)
{
    return dataSource.size();
}

YeltGridViewCell* ChangeAlbumViewController::cellAtIndex(YeltGridView*, qint64 index)
{
    auto* cell = new YeltGridViewDefaultCell();
    // The grid's count comes from dataSource, so the index is checked against albumList before
    // use; outside it the cell stays blank.
    if (index < 0 || index >= albumList.size())
        return cell;
    album = albumList.at(index);
    cell->textLabel()->setText(album.name);
    cell->setImageURL(QUrl(album.url), QPixmap());
    return cell;
}

void ChangeAlbumViewController::didSelectCell(YeltGridView*, YeltGridViewCell*, qint64 index)
{
    if (index < 0 || index >= albumList.size())
        return;
    // Building cells also writes to album, which may hold another entry by now, so the tapped one
    // is read again.
    album = albumList.at(index);
    albumstack::storeText(albumstack::kAidKey, album.aid);
    albumstack::storeText(albumstack::kAidNameKey, album.name);
    dismissViewControllerAnimated(true);
}

void ChangeAlbumViewController::changedPageToIndex(YeltGridView*, quint64)
{
    albumgrid::showPage(gridView, pageControl);
}

/*
 * Runs the paged grid that the album and photo screens build on. A request takes a ticket, and its
 * reply counts only while that ticket is the newest. An accepted album list is not shown directly
 * but posted as a notification, which observeAlbums() hands to the screen's own `show`. Subclasses
 * call buildGrid() before anything that touches the grid, since the load functions use `gridView`
 * unchecked.
 */
#include "SpaceGridScreen_sq.h"

#include "SpaceScreens_sq.h"

#include "albums/AlbumGrid.h"
#include "albums/AlbumStacks.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Color.h"
#include "platform/ui/PageControl.h"

#include <QPixmap>
#include <QPointer>

void SpaceGridScreen_sq::buildGrid()
{
    view()->setBackgroundColor(plat::Color::white());
    const QRect bounds = view()->bounds();
    gridView =
        albumgrid::makeGrid(QRect(0, 0, bounds.width(), bounds.height() - PageControlHeight), view(), this, this);
    pageControl = albumgrid::makePageControl(view(), plat::Color::rgb(200, 200, 200), plat::Color::rgb(90, 90, 90));
    // The page control takes the strip left free by the grid: in a view 460 high the grid is 440
    // high and the control starts at 440.
    pageControl->setGeometry(0, bounds.height() - PageControlHeight, bounds.width(), PageControlHeight);
    albumgrid::setUpPages(gridView);
    setupPageControl();
}

void SpaceGridScreen_sq::viewDidLayoutSubviews()
{
    // Layout can run before buildGrid() has made the grid.
    if (!gridView)
        return;
    const QRect bounds = view()->bounds();
    gridView->setFrame(QRect(0, 0, bounds.width(), bounds.height() - PageControlHeight));
    pageControl->setGeometry(0, bounds.height() - PageControlHeight, bounds.width(), PageControlHeight);
    setupPageControl();
}

void SpaceGridScreen_sq::setupPageControl()
{
    albumgrid::showPage(gridView, pageControl);
}

void SpaceGridScreen_sq::changedPageToIndex(YeltGridView*, quint64)
{
    setupPageControl();
}

// Draws the cells anew but leaves a running refresh or load in progress; LoadDataFinished() ends
// those as well.
void SpaceGridScreen_sq::reload()
{
    gridView->reloadData();
}

// Ends both kinds of load, since it is not told which one ran. The grid is laid out before the
// page control is set, so that the control follows the new content.
void SpaceGridScreen_sq::LoadDataFinished()
{
    gridView->reloadData();
    gridView->loadMoreFinished();
    gridView->isRefreshFinished();
    gridView->layoutIfDirty();
    setupPageControl();
}

void SpaceGridScreen_sq::requestAlbums(int page, const QString& listChanged)
{
    SpaceScreens_sq::showWaiting(view(), QStringLiteral("加载中..."));
    // Asked as it appears and at each pull: only the newest answer is shown.
    const quint64 ticket = listAsked_.ask();
    QPointer<SpaceGridScreen_sq> self(this);
    AlbumClient_sq::sharedClient().getalbums(
        page,
        [self, listChanged, ticket](const AlbumList_sq& reply) {
            // The ticket is tested before listReplyAccepted(), because that call hides the panel
            // and clears `upload`. With two requests out, the reply to the first is dropped whole
            // and the panel stays until the second is answered.
            if (self && self->listAsked_.answered(ticket) && self->listReplyAccepted(reply.result, reply.desc))
                plat::NotificationCenter::defaultCenter().postNotificationName(listChanged,
                                                                               QVariant::fromValue(reply.albumList));
        },
        [self, ticket](const plat::HttpError&) {
            if (self && self->listAsked_.answered(ticket))
                self->listRequestFailed();
        });
}

void SpaceGridScreen_sq::observeAlbums(const QString& listChanged, std::function<void(const QList<AlbumInfo_sq>&)> show)
{
    plat::NotificationCenter& center = plat::NotificationCenter::defaultCenter();
    // Calling this at each appearance must not stack up observers, or one posted list would be
    // shown several times.
    center.removeObserver(this, listChanged);
    center.addObserver(this, listChanged, [show = std::move(show)](const plat::Notification& n) {
        if (n.object.metaType() == QMetaType::fromType<QList<AlbumInfo_sq>>())
            show(n.object.value<QList<AlbumInfo_sq>>());
    });
}

// The two values belong together: the upload screen shows the name and sends the id, so neither
// may be written without the other.
void SpaceGridScreen_sq::chooseAlbum(const AlbumInfo_sq& album)
{
    plat::UserDefaults& defaults = plat::UserDefaults::standard();
    defaults.setObject(album.aid, QStringLiteral("aid"));
    defaults.setObject(album.name, QStringLiteral("aidname"));
}

bool SpaceGridScreen_sq::listReplyAccepted(const QString& result, const QString& desc)
{
    upload = false;
    SpaceScreens_sq::hideWaiting(view());
    // An accepted list leaves the grid's load open here, so the code that shows the list has to
    // call LoadDataFinished().
    if (result == QLatin1String("1"))
        return true;
    albumstacks::showRefusal(desc);
    LoadDataFinished();
    return false;
}

// The screen's list has not changed, so the cells are not reloaded; only the grid's waiting states
// end, which lets the user pull again.
void SpaceGridScreen_sq::listRequestFailed()
{
    upload = false;
    SpaceScreens_sq::hideWaiting(view());
    SpaceScreens_sq::showMsg(QStringLiteral("通讯失败"), view());
    gridView->loadMoreFinished();
    gridView->isRefreshFinished();
}

YeltGridViewDefaultCell* SpaceGridScreen_sq::pictureCell(const QString& url, const QString& text, bool placeholder)
{
    return albumgrid::pictureCell(url, text, placeholder ? albumgrid::loadingPicture() : QPixmap());
}

/*
 * Fills a photo grid from one list request and opens the photo a user taps. Loading the view
 * builds the grid and asks for the list, and a refresh asks again. The answer replaces `arrayList`
 * and reloads the grid, which takes its cell count, its cells and the tapped record from that same
 * list. `aid` has to be set before the view loads, because the first request goes out from
 * `viewDidLoad`.
 */
#include "AlbumsPersonDetailViewController.h"

#include "AlbumControls.h"
#include "AlbumGrid.h"
#include "YeltGridViewDefaultCell.h"
#include "albums/terminal/PhotoViewController.h"

#include "services/CommunityClient.h"

#include "app/screens/LoadFailureNotice.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Color.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

#include <QPointer>

AlbumsPersonDetailViewController::AlbumsPersonDetailViewController() = default;

void AlbumsPersonDetailViewController::viewDidLoad()
{
    setTitle(QStringLiteral("个人相册"));
    view()->setBackgroundColor(plat::Color::white());
    navigationItem()->setLeftBarButtonItem(
        albumcontrols::pictureItem(QStringLiteral("title_btn_back"), [this] { onBack(); }));
    navigationItem()->setRightBarButtonItem(
        albumcontrols::pictureItem(QStringLiteral("title_btn_pic"), [this] { onPicture(); }));

    gridView = albumgrid::makeColumnGrid(view(), this, this);
    getListDataWithPage(1);
}

void AlbumsPersonDetailViewController::onBack()
{
    if (plat::NavigationController* nav = navigationController())
        nav->popViewControllerAnimated(true);
}

// The page argument is ignored: the request asks for page 1 whatever the caller passes.
void AlbumsPersonDetailViewController::getListDataWithPage(quint64)
{
    // Asked as it loads and at each pull: only the newest answer is shown.
    const quint64 ticket = listAsked_.ask();
    // The answer may come after the screen is gone; the guarded pointer is null by then.
    QPointer<AlbumsPersonDetailViewController> self(this);
    CommunityClient::sharedClient().getPhotoAlbumsPersonPictureList(
        quint64(aid), 1,
        [self, ticket](const std::optional<QList<PersonAlbumsPhoto>>& list,
                       const std::optional<plat::HttpError>& error) {
            // An outdated answer leaves here without touching list, notice or refresh state; the
            // newest request settles them.
            if (!self || !self->listAsked_.answered(ticket))
                return;
            if (!list || error) {
                // Photos shown stay; a grid with none says so where they would be.
                if (self->arrayList.isEmpty())
                    LoadFailureNotice::showInEmptyView(QStringLiteral("通讯失败"), self->gridView, self->view());
                else
                    LoadFailureNotice::show(QStringLiteral("通讯失败"), self->view());
            } else {
                LoadFailureNotice::clear(self->gridView);
                self->arrayList = *list;
                self->gridView->reloadData();
            }
            // Reached after success and failure alike, so a failed refresh is reported as finished
            // too.
            self->gridView->isRefreshFinished();
        });
}

void AlbumsPersonDetailViewController::RefreshGrid()
{
    getListDataWithPage(1);
}

void AlbumsPersonDetailViewController::loadMoreForGrid()
{
    // One page only: let the grid ask again later.
    gridView->loadMoreFinished();
}

qint64 AlbumsPersonDetailViewController::numberOfCellsInGridView(YeltGridView*)
{
    return arrayList.size();
}

YeltGridViewCell* AlbumsPersonDetailViewController::cellAtIndex(YeltGridView* grid, qint64 index)
{
    // `QList::at` must not be called outside the list, so such an index gets a plain default cell.
    if (index < 0 || index >= arrayList.size())
        return new YeltGridViewDefaultCell();
    const PersonAlbumsPhoto& photo = arrayList.at(index);
    return albumgrid::pictureCell(photo.url_tiny, photo.caption, albumgrid::loadingPicture(), grid,
                                  QString::number(photo.uid));
}

void AlbumsPersonDetailViewController::didSelectCell(YeltGridView*, YeltGridViewCell*, qint64 index)
{
    if (index < 0 || index >= arrayList.size())
        return;
    auto* screen = new PhotoViewController();
    screen->setEntity(arrayList.at(index));
    // The navigation controller takes the new screen; without one nothing would own it, so it is
    // deleted here.
    if (plat::NavigationController* nav = navigationController())
        nav->pushViewController(screen, true);
    else
        delete screen;
}

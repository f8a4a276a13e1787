/*
 * Shows one album's photos in a grid and ties together browsing, commenting, deleting and
 * uploading. arrayList feeds the grid, the browser and the index-based callbacks; a full load
 * replaces it and a scroll load appends to it. Deleting and uploading do not edit the list
 * themselves but lead to another full load. Set aid, type and uid before the view loads, since
 * viewDidLoad decides on the upload button and sends the first request with them.
 */
#include "AlbumsClassDetailViewController.h"

#include "AlbumControls.h"
#include "AlbumGrid.h"
#include "PhotoCommentListViewController.h"
#include "PictureSourceSheet.h"
#include "UploadImageViewController.h"
#include "YeltGridViewDefaultCell.h"

#include "services/CommunityClient.h"

#include "app/screens/GlowboxHelper.h"
#include "app/screens/LoadFailureNotice.h"
#include "app/screens/basenavigationViewController.h"

#include "platform/foundation/Values.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RemoteImageView.h"

#include <QSet>

AlbumsClassDetailViewController::AlbumsClassDetailViewController() = default;

// Type 1 grants ownership outright; otherwise the signed-in user's id has to equal uid. The test
// for an empty id keeps a user without one from matching an album whose uid is empty too.
bool AlbumsClassDetailViewController::isOwner() const
{
    if (type == 1)
        return true;
    const std::optional<CommunityUserInfo> user = CommunityClient::sharedClient().userInfo();
    return user && !user->id.isEmpty() && user->id == uid;
}

void AlbumsClassDetailViewController::viewDidLoad()
{
    view()->setBackgroundColor(plat::Color::white());
    navigationItem()->setLeftBarButtonItem(
        albumcontrols::pictureItem(QStringLiteral("title_btn_back"), [this] { onBack(); }));
    if (isOwner()) {
        navigationItem()->setRightBarButtonItem(
            albumcontrols::pictureItem(QStringLiteral("title_btn_pic"), [this] { uploadpic(); }));
    }
    // The grid has to exist before the request goes out, because the reply handler uses it without
    // a check.
    gridView = albumgrid::makeColumnGrid(view(), this, this);
    getListDataWithPage(1);
}

void AlbumsClassDetailViewController::onBack()
{
    if (plat::NavigationController* nav = navigationController())
        nav->popViewControllerAnimated(true);
}

void AlbumsClassDetailViewController::getListDataWithPage(quint64 page)
{
    // Asked as it loads and at each pull: only the newest answer is shown
    // (a page more keeps its own check below).
    const quint64 ticket = listAsked_.ask();
    QPointer<AlbumsClassDetailViewController> self(this);
    CommunityClient::sharedClient().getPhotoAlbumsClassPictureList(
        quint64(aid), page,
        [self, ticket](const std::optional<QList<ClassAlbumsPhoto>>& list,
                       const std::optional<plat::HttpError>& error) {
            // Example: a pull made while the first load is still open takes a newer ticket, so the
            // older reply returns here and leaves the list, the notice and the refresh state to
            // the newer one.
            if (!self || !self->listAsked_.answered(ticket))
                return;
            if (!list || error)
                self->sayTheLoadFailed();
            else {
                LoadFailureNotice::clear(self->gridView);
                self->arrayList = *list;
                // A fresh list may have older photos behind it again, so scrolling on is allowed
                // once more.
                self->noMorePhotos_ = false;
                self->gridView->reloadData();
            }
            // Reached after success and failure alike, so that an error also ends the grid's
            // refresh.
            self->gridView->isRefreshFinished();
        });
}

// Photos shown stay; a grid with none says so where they would be.
void AlbumsClassDetailViewController::sayTheLoadFailed()
{
    if (arrayList.isEmpty())
        LoadFailureNotice::showInEmptyView(QStringLiteral("通讯失败"), gridView, view());
    else
        LoadFailureNotice::show(QStringLiteral("通讯失败"), view());
}

void AlbumsClassDetailViewController::RefreshGrid()
{
    getListDataWithPage(1);
}

void AlbumsClassDetailViewController::loadMoreForGrid()
{
    // Even with nothing to ask for, the grid is told that the load is over. An empty list has no
    // last photo to continue from.
    if (arrayList.isEmpty() || noMorePhotos_) {
        gridView->loadMoreFinished();
        return;
    }
    QPointer<AlbumsClassDetailViewController> self(this);
    // The pid of the last photo marks where to go on and is sent with page 0; the handler compares
    // it again to see whether the list still ends there.
    const QString last = arrayList.last().pid;
    CommunityClient::sharedClient().getPhotoAlbumsClassPictureList(
        quint64(aid), 0,
        [self, last](const std::optional<QList<ClassAlbumsPhoto>>& list, const std::optional<plat::HttpError>& error) {
            if (!self)
                return;
            self->gridView->loadMoreFinished();
            if (!list || error) {
                GlowboxHelper::showMsg(QStringLiteral("通讯失败"), self->view());
                return;
            }
            // A refresh in the meantime started the list anew.
            if (self->arrayList.isEmpty() || self->arrayList.last().pid != last)
                return;
            // Photos already in the grid are skipped by pid. With 25 shown and a reply of 25 that
            // repeats 3 of them, 22 are appended and the list holds 47. A reply that is empty or
            // brings only known photos stops further loading until the next full load succeeds.
            QSet<QString> shown;
            for (const ClassAlbumsPhoto& photo : std::as_const(self->arrayList))
                shown.insert(photo.pid);
            int added = 0;
            for (const ClassAlbumsPhoto& photo : *list) {
                if (!shown.contains(photo.pid)) {
                    self->arrayList.append(photo);
                    ++added;
                }
            }
            if (added == 0) {
                self->noMorePhotos_ = true;
                return;
            }
            self->gridView->reloadData();
        },
        last);
}

qint64 AlbumsClassDetailViewController::numberOfCellsInGridView(YeltGridView*)
{
    return arrayList.size();
}

YeltGridViewCell* AlbumsClassDetailViewController::cellAtIndex(YeltGridView* grid, qint64 index)
{
    const ClassAlbumsPhoto& photo = arrayList.at(index);
    return albumgrid::pictureCell(photo.url_tiny, photo.caption, albumgrid::loadingPicture(), grid, photo.uid);
}

void AlbumsClassDetailViewController::didSelectCell(YeltGridView*, YeltGridViewCell* cell, qint64 index)
{
    auto* tapped = qobject_cast<YeltGridViewDefaultCell*>(cell);
    QList<QubPhotoPtr> photos;
    for (const ClassAlbumsPhoto& record : std::as_const(arrayList)) {
        auto photo = std::make_shared<QubPhoto>();
        photo->url = QUrl(record.url_large);
        // All photos, not just the tapped one, refer to the tapped cell's view; it is null when
        // the cell is of another class.
        photo->setSrcImageView(tapped ? tapped->backgroundView() : nullptr);
        photo->description1 = record.caption;
        photos.append(photo);
    }
    auto* browser = new QubPhotoBrowser();
    browser->setDelegate(this);
    browser->setCurrentPhotoIndex(quint64(index));
    browser->setPhotos(photos);
    browser->photosArray = arrayList;
    if (isOwner())
        browser->canDeletePhoto = true;
    browser->photoBrowserType = 1;
    currentBrowser = browser;
    if (plat::NavigationController* nav = navigationController())
        nav->pushViewController(browser, true);
}

void AlbumsClassDetailViewController::photoBrowserDeselectedOpenCommentAtIndex(QubPhotoBrowser* browser, quint64 index)
{
    // The index comes from the browser, and arrayList may have shrunk through a refresh since the
    // browser opened.
    if (index >= quint64(arrayList.size()))
        return;
    auto* comments = new PhotoCommentListViewController();
    comments->pid = arrayList.at(qsizetype(index)).pid;
    if (plat::NavigationController* nav = browser->navigationController())
        nav->pushViewController(comments, true);
}

void AlbumsClassDetailViewController::photoBrowserDeletePhoto(QubPhotoBrowser*, quint64 index)
{
    if (index >= quint64(arrayList.size()))
        return;
    const ClassAlbumsPhoto photo = arrayList.at(qsizetype(index));
    QPointer<AlbumsClassDetailViewController> self(this);
    CommunityClient::sharedClient().delphoto(
        QString::number(aid), photo.pid, [self](const QVariant& reply, const std::optional<plat::HttpError>& error) {
            if (!self)
                return;
            // Reloads whatever the outcome, so the grid follows what the service holds even when
            // the delete was refused.
            self->RefreshGrid();
            // Only an accepted delete is a success; a refusal says why.
            if (error || !plat::isDictionary(reply)) {
                GlowboxHelper::showMsg(QStringLiteral("删除失败"), self->view());
                return;
            }
            if (plat::intValue(plat::valueForKey(reply, QStringLiteral("result"))) == 1) {
                GlowboxHelper::showMsg(QStringLiteral("删除成功"), self->view());
                return;
            }
            const QString desc = plat::stringValue(plat::valueForKey(reply, QStringLiteral("desc")));
            GlowboxHelper::showMsg(desc.isEmpty() ? QStringLiteral("删除失败") : desc, self->view());
        });
}

void AlbumsClassDetailViewController::uploadpic()
{
    picturesource::showSheet(this, this);
}

void AlbumsClassDetailViewController::clickedButtonAtIndex(plat::ActionSheet* sheet, int buttonIndex)
{
    // A button that stands for no picture source gives an empty result and opens no picker.
    if (const auto source = picturesource::sourceAt(sheet, buttonIndex))
        picturesource::presentPicker(this, this, *source);
}

void AlbumsClassDetailViewController::snapImage()
{
    picturesource::presentPicker(this, this, plat::ImagePickerController::SourceType::Camera);
}

void AlbumsClassDetailViewController::pickImage()
{
    picturesource::presentPicker(this, this, plat::ImagePickerController::SourceType::PhotoLibrary);
}

void AlbumsClassDetailViewController::didFinishPickingMediaWithInfo(plat::ImagePickerController*,
                                                                    const QVariantMap& info)
{
    // Read before the dismissal, since info is a reference that need not live until the completion
    // runs.
    const QImage image = picturesource::pickedPicture(info);
    QPointer<AlbumsClassDetailViewController> self(this);
    // The upload screen opens from the completion, so the picker is dismissed before the next
    // screen is presented.
    dismissViewControllerAnimated(true, [self, image] {
        if (!self)
            return;
        auto* upload = new UploadImageViewController();
        upload->type = 0;
        upload->entity = self->entity;
        upload->albumName = self->title();
        upload->image = image;
        upload->didChooseFolder = true;
        // The block is handed to another screen and could outlive this controller, hence the weak
        // pointer.
        upload->updateblock = [self] {
            if (self)
                self->RefreshGrid();
        };
        self->presentViewController(new basenavigationViewController(upload), true);
    });
}

void AlbumsClassDetailViewController::imagePickerControllerDidCancel(plat::ImagePickerController*)
{
    dismissViewControllerAnimated(true);
}

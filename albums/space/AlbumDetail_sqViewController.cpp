/*
 * Shows the photos of the chosen album as a grid and leads on to the photo and upload screens.
 * RefreshGrid and loadMoreForGrid set uploadtype and list_page, then getListData asks for the page
 * and posts an accepted list, which gotoShowList puts into tablist. A failed, refused or fruitless
 * further page lowers list_page again, so the number stays that of the last page that brought
 * photos. The album comes from the user default aid, and the tapped photo's id is left under pid
 * for the screens that follow.
 */
#include "AlbumDetail_sqViewController.h"

#include "Photo_sqViewController.h"
#include "SpaceScreens_sq.h"

#include "albums/AlbumControls.h"
#include "albums/PictureSourceSheet.h"
#include "albums/UnseenEntries.h"

#include "app/screens/ViewUtil.h"
#include "app/screens/basenavigationViewController.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"

#include <QPointer>

AlbumDetail_sqViewController::AlbumDetail_sqViewController() = default;

AlbumDetail_sqViewController::~AlbumDetail_sqViewController()
{
    // The blocks registered here capture a bare this and must not outlive the screen.
    plat::NotificationCenter::defaultCenter().removeObserver(this);
}

void AlbumDetail_sqViewController::viewDidLoad()
{
    setTitle(plat::UserDefaults::standard().stringForKey(QStringLiteral("aidname")));
    // Registered once and kept until the destructor, not dropped in viewWillDisappear, so a list
    // that arrives while the upload or photo screen covers the grid is still taken.
    plat::NotificationCenter::defaultCenter().addObserver(
        this, AlbumDetailChangedNotification, [this](const plat::Notification& n) {
            // Another stack posts its own records under the same name.
            if (n.object.metaType() == QMetaType::fromType<QList<AlbumDetailInfo_sq>>())
                gotoShowList(n.object.value<QList<AlbumDetailInfo_sq>>());
        });
    navigationItem()->setLeftBarButtonItem(albumcontrols::backItem([this] { backPage(); }));
    navigationItem()->setRightBarButtonItem(ViewUtil::rightBarButtonItemWithTitle(
        QStringLiteral("发照片"), [this] { uploadpic(); }, QRect(0, 0, 60, 30)));
    buildGrid();
    list_page = 1;
    getListData(1);
    uploadtype = 0;
    upload = false;
}

void AlbumDetail_sqViewController::viewWillAppear(bool animated)
{
    plat::ViewController::viewWillAppear(animated);
    // Taken off before it is put on, so that each appearance leaves a single registration.
    SpaceScreens_sq::stopObservingShowNotifition(this);
    SpaceScreens_sq::observeShowNotifition(this);
}

void AlbumDetail_sqViewController::viewWillDisappear(bool animated)
{
    plat::ViewController::viewWillDisappear(animated);
    SpaceScreens_sq::stopObservingShowNotifition(this);
}

void AlbumDetail_sqViewController::getListData(int page)
{
    SpaceScreens_sq::showWaiting(view(),
                                 page == 1 ? QStringLiteral("刷新数据中...") : QStringLiteral("加载更多数据中..."));
    // As it loads, at a pull, a page more and after an upload: only the
    // answer to the newest request is shown.
    const quint64 ticket = listAsked_.ask();
    // The answer may come after the screen was popped; the QPointer is then null and the block
    // returns before using it.
    QPointer<AlbumDetail_sqViewController> self(this);
    // The album is read anew for every page: the chooser may have changed it.
    AlbumClient_sq::sharedClient().getalbumDetail(
        page, plat::UserDefaults::standard().stringForKey(QStringLiteral("aid")), QString(),
        [self, ticket](const AlbumDetailList_sq& reply) {
            // An overtaken answer must not touch list_page, which by then belongs to the newer
            // request.
            if (!self || !self->listAsked_.answered(ticket))
                return;
            if (!self->listReplyAccepted(reply.result, reply.desc)) {
                // Only a further page had raised the number: from page 2 asked and refused, the
                // screen goes back to 1 and the next pull asks for 2 again.
                if (self->uploadtype == 1)
                    --self->list_page;
                return;
            }
            plat::NotificationCenter::defaultCenter().postNotificationName(AlbumDetailChangedNotification,
                                                                           QVariant::fromValue(reply.albumList));
        },
        [self, ticket](const plat::HttpError&) {
            if (!self || !self->listAsked_.answered(ticket))
                return;
            if (self->uploadtype == 1)
                --self->list_page;
            self->listRequestFailed();
        });
}

void AlbumDetail_sqViewController::RefreshGrid()
{
    // upload marks a pull already being served, not a picture being sent. While it is set, further
    // pulls and the call after an upload are ignored.
    if (upload)
        return;
    upload = true;
    // Set before the request, since gotoShowList reads it when the answer arrives: 0 makes page 1
    // replace all that is shown.
    uploadtype = 0;
    list_page = 1;
    getListData(1);
}

void AlbumDetail_sqViewController::loadMoreForGrid()
{
    if (upload)
        return;
    upload = true;
    uploadtype = 1;
    // Raised before the answer is known; the error paths in getListData and the "nothing new" case
    // in gotoShowList undo it.
    ++list_page;
    getListData(list_page);
}

void AlbumDetail_sqViewController::gotoShowList(const QList<AlbumDetailInfo_sq>& list)
{
    if (uploadtype == 1) {
        // Photos are matched by pid, so one that moved to a later page because of new uploads
        // isn't shown twice.
        if (appendUnseen(tablist, list, [](const AlbumDetailInfo_sq& photo) { return photo.pid; }) == 0) {
            // If page 3 brings nothing new the number returns to 2, so the next pull asks for page
            // 3 again and finds photos added meanwhile.
            --list_page;
            showMsg(QStringLiteral("已没有更多数据"));
        }
        LoadDataFinished();
        return;
    }
    // An empty first page clears the grid too, and the message then tells the user why it is
    // blank.
    tablist = list;
    gridView->loadMoreFinished();
    if (list.isEmpty())
        showMsg(QStringLiteral("此相册无照片"));
    LoadDataFinished();
}

qint64 AlbumDetail_sqViewController::numberOfCellsInGridView(YeltGridView*)
{
    return tablist.size();
}

YeltGridViewCell* AlbumDetail_sqViewController::cellAtIndex(YeltGridView*, qint64 index)
{
    const AlbumDetailInfo_sq& photo = tablist.at(index);
    return pictureCell(photo.url_tiny, QStringLiteral("评论数:%1").arg(photo.comment_count));
}

void AlbumDetail_sqViewController::didSelectCell(YeltGridView*, YeltGridViewCell*, qint64 index)
{
    if (index < 0 || index >= tablist.size())
        return;
    // A copy, not a reference into tablist, so the record stays intact whatever the observers of
    // the post below do to the list.
    const AlbumDetailInfo_sq photo = tablist.at(index);
    // Built before the post, because a notification reaches only observers that are already
    // registered.
    auto* detail = new Photo_sqViewController();
    plat::NotificationCenter::defaultCenter().postNotificationName(ShowPhotoNotification, QVariant::fromValue(photo));
    // The comment screen reads this default for its requests, so it must be set before that screen
    // can be opened.
    plat::UserDefaults::standard().setObject(photo.pid, QStringLiteral("pid"));
    // The navigation controller takes the screen over; without one nobody would own it, so it is
    // deleted.
    if (plat::NavigationController* nav = navigationController())
        nav->pushViewController(detail, true);
    else
        delete detail;
}

void AlbumDetail_sqViewController::uploadpic()
{
    picturesource::showSheet(this, this);
}

void AlbumDetail_sqViewController::clickedButtonAtIndex(plat::ActionSheet* sheet, int buttonIndex)
{
    // A button that stands for no picture source gives an empty result, and no picker opens.
    if (const auto source = picturesource::sourceAt(sheet, buttonIndex))
        picturesource::presentPicker(this, this, *source);
}

void AlbumDetail_sqViewController::snapImage()
{
    picturesource::presentPicker(this, this, plat::ImagePickerController::SourceType::Camera);
}

void AlbumDetail_sqViewController::pickImage()
{
    picturesource::presentPicker(this, this, plat::ImagePickerController::SourceType::PhotoLibrary);
}

void AlbumDetail_sqViewController::didFinishPickingMediaWithInfo(plat::ImagePickerController*, const QVariantMap& info)
{
    img = picturesource::pickedPicture(info);
    // This local hides the member flag upload for the rest of the method, so the grid's state is
    // not touched here.
    auto* upload = new UploadPic_sqViewController();
    upload->setDelegate(this);
    auto* nav = new basenavigationViewController(upload);
    // Posted after the upload screen exists, so that it can already be listening when the picture
    // goes out.
    plat::NotificationCenter::defaultCenter().postNotificationName(UploadPic_sqViewController::UploadPicNotification,
                                                                   QVariant::fromValue(img));
    // The picker is still presented by this screen and has to be gone before another screen can be
    // presented in its place.
    picturesource::dismissPickerThenPresent(this, nav);
}

void AlbumDetail_sqViewController::imagePickerControllerDidCancel(plat::ImagePickerController*)
{
    dismissViewControllerAnimated(true);
}

void AlbumDetail_sqViewController::UploadPic_sqViewControllerDidUploadPic(UploadPic_sqViewController*)
{
    // Starts again from page 1 in replace mode, so the list is fetched anew rather than the
    // picture being added locally.
    RefreshGrid();
}

void AlbumDetail_sqViewController::backPage()
{
    SpaceScreens_sq::goBack(this);
}

void AlbumDetail_sqViewController::showMsg(const QString& text)
{
    SpaceScreens_sq::showMsg(text, view());
}

/*
 * Shows the photos of the stored album in a paged grid and leads on to the photo, picker and
 * upload screens. A reply travels from `getListData` through this screen's own notification to
 * `gotoShowList` and ends in `LoadDataFinished`, which redraws the grid and the page control.
 * `appendMode` is set before a request and read when its list arrives: 1 appends, otherwise the
 * list is replaced. `loading_` holds back pulls and further pages while one of them is running,
 * and `listAsked_` drops answers that a newer request has overtaken.
 */
#include "AlbumDetailViewController.h"

#include "AlbumStackSupport.h"
#include "PhotoViewController.h"
#include "UploadPicViewController.h"

#include "albums/AlbumControls.h"
#include "albums/AlbumGrid.h"
#include "albums/AlbumStacks.h"
#include "albums/PictureSourceSheet.h"
#include "albums/YeltGridViewDefaultCell.h"

#include "app/screens/GlowboxHelper.h"
#include "app/screens/basenavigationViewController.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PageControl.h"

AlbumDetailViewController::AlbumDetailViewController() = default;

AlbumDetailViewController::~AlbumDetailViewController()
{
    plat::NotificationCenter::defaultCenter().removeObserver(this);
}

void AlbumDetailViewController::viewDidLoad()
{
    view()->setBackgroundColor(plat::Color::white());
    loading_ = false;
    pickedPicture = QImage();
    dataSource.reserve(20);
    appendMode = 0;

    gridView =
        albumgrid::makeGrid(QRect(0, 0, 320, view()->height() - albumstack::kPageControlHeight), view(), this, this);
    pageControl = albumstack::makePageControl(view());
    // Called by hand once both views exist, so that they have their layout before the first data
    // arrives.
    viewDidLayoutSubviews();

    // `loading_` stays false for this first request, so a pull during it sends a second one; the
    // ticket then lets just the newer answer through.
    getListData(QStringLiteral("0"), PageSize);
    setTitle(albumstack::storedText(albumstack::kAidNameKey));
    observeList();
    navigationItem()->setLeftBarButtonItem(albumcontrols::backItem([this] { backPage(); }));
    navigationItem()->setRightBarButtonItem(new plat::BarButtonItem(QStringLiteral("新建"), [this] { uploadpic(); }));
    albumgrid::setUpPages(gridView);
    setupPageControl();
}

void AlbumDetailViewController::viewDidLayoutSubviews()
{
    albumstack::layOutGrid(view(), gridView, pageControl);
}

void AlbumDetailViewController::observeList()
{
    albumstack::observeOwnList<AlbumDetailInfo>(this, AlbumDetailChangedNotification, postingReply_,
                                                [this](const QList<AlbumDetailInfo>& list) { gotoShowList(list); });
}

void AlbumDetailViewController::viewDidAppear(bool animated)
{
    plat::ViewController::viewDidAppear(animated);
    // Needed at each appearance, since `viewWillDisappear` removes the observer set at load.
    observeList();
    plat::NotificationCenter::defaultCenter().addObserver(this, ShowNotifition,
                                                          [this](const plat::Notification&) { ShowNotifitionPage(); });
}

void AlbumDetailViewController::viewWillDisappear(bool animated)
{
    plat::ViewController::viewWillDisappear(animated);
    plat::NotificationCenter& center = plat::NotificationCenter::defaultCenter();
    center.removeObserver(this, AlbumDetailChangedNotification);
    center.removeObserver(this, ShowNotifition);
}

void AlbumDetailViewController::getListData(const QString& msgid, const QString& pageSize)
{
    albumstack::showWaiting(view(), QStringLiteral("加载中..."));
    // As it loads, at a pull, a page more and the menu's refresh: only the
    // answer to the newest request is shown.
    const quint64 ticket = listAsked_.ask();
    QPointer<AlbumDetailViewController> self(this);
    // Class and album are read from storage at each call and not kept in the screen, so the stored
    // album must still be this one when a further page is asked for.
    AlbumClient::sharedClient().getalbumdetail(
        msgid, pageSize, albumstack::classId(), albumstack::storedText(albumstack::kAidKey), QString(),
        [self, ticket](const AlbumDetailList& reply) {
            if (!self)
                return;
            albumstack::hideWaiting(self->view()); // each request showed its own
            if (!self->listAsked_.answered(ticket))
                return;
            // Lowered after the ticket test on purpose: an overtaken answer must not clear the
            // flag while the newer request is still running.
            self->loading_ = false;
            if (reply.result != QLatin1String("1")) {
                // After a refusal the photos already shown stay; the grid's indicators have to be
                // ended here, because `gotoShowList` is not reached.
                self->endGridLoading();
                albumstacks::showRefusal(reply.desc);
                return;
            }
            // Posting runs `gotoShowList`, and any other observer, before this block goes on. When
            // it returns false, nothing of the screen is touched any more.
            if (!albumstack::postOwnList(self, &self->postingReply_, AlbumDetailChangedNotification,
                                         reply.albumDetailList))
                return;
            // A reply that came while the grid was covered still ends its pull.
            self->endGridLoading();
        },
        [self, ticket](const plat::HttpError&) {
            if (!self)
                return;
            albumstack::hideWaiting(self->view());
            if (!self->listAsked_.answered(ticket))
                return;
            self->loading_ = false;
            self->endGridLoading();
            GlowboxHelper::showMsg(QStringLiteral("通讯失败"), self->view());
        });
}

// Ends both indicators, because a callback does not know whether a pull or a further page started
// its request.
void AlbumDetailViewController::endGridLoading()
{
    gridView->loadMoreFinished();
    gridView->isRefreshFinished();
}

void AlbumDetailViewController::gotoShowList(const QList<AlbumDetailInfo>& photos)
{
    if (appendMode == 1) {
        // `photoList` and `dataSource` grow in step, so an index means the same photo in both: 20
        // photos and a page of 5 leave 25 entries in each.
        for (const AlbumDetailInfo& photo : photos) {
            photoList.append(photo);
            dataSource.append(photo.pid);
        }
        if (photos.isEmpty())
            GlowboxHelper::showMsg(QStringLiteral("已没有更多数据"), view());
    } else {
        photoList = photos;
        dataSource.clear();
        for (const AlbumDetailInfo& photo : photos)
            dataSource.append(photo.pid);
        gridView->loadMoreFinished();
        if (photos.isEmpty())
            GlowboxHelper::showMsg(QStringLiteral("此相册无照片"), view());
    }
    LoadDataFinished();
}

void AlbumDetailViewController::LoadDataFinished()
{
    // The grid is reloaded first, so that the page control at the end is set from the new cells
    // and not from the old ones.
    gridView->reloadData();
    gridView->loadMoreFinished();
    gridView->isRefreshFinished();
    setupPageControl();
}

void AlbumDetailViewController::setupPageControl()
{
    albumgrid::showPage(gridView, pageControl);
}

void AlbumDetailViewController::reload()
{
    gridView->reloadData();
}

void AlbumDetailViewController::RefreshGrid()
{
    // A pull during a running request sends nothing; its indicator is ended when the answer to the
    // running one arrives.
    if (loading_)
        return;
    loading_ = true;
    appendMode = 0;
    getListData(QStringLiteral("0"), PageSize);
}

void AlbumDetailViewController::loadMoreForGrid()
{
    // No request follows in this case, so the grid's indicator has to be ended right here or it
    // would keep waiting. The test for an empty list also protects `last()` below.
    if (loading_ || photoList.isEmpty()) {
        gridView->loadMoreFinished();
        return;
    }
    loading_ = true;
    appendMode = 1;
    getListData(photoList.last().pid, PageSize);
}

qint64 AlbumDetailViewController::numberOfCellsInGridView(YeltGridView*)
{
    return photoList.size();
}

YeltGridViewCell* AlbumDetailViewController::cellAtIndex(YeltGridView*, qint64 index)
{
    // A new cell is made for each call, and an index outside the list gets it back blank, so the
    // grid always receives a cell.
    auto* cell = new YeltGridViewDefaultCell();
    if (index < 0 || index >= photoList.size())
        return cell;
    const AlbumDetailInfo& photo = photoList.at(index);
    cell->textLabel()->setText(QStringLiteral("评论数:%1").arg(photo.comment_count));
    cell->setImageURL(QUrl(photo.url_tiny), QPixmap());
    return cell;
}

void AlbumDetailViewController::didSelectCell(YeltGridView*, YeltGridViewCell*, qint64 index)
{
    if (index < 0 || index >= photoList.size())
        return;
    // A copy and not a reference into `photoList`: the notification below runs observers, and a
    // list replaced by one of them would leave a reference dangling.
    const AlbumDetailInfo photo = photoList.at(index);
    // The photo screen gets the record itself.
    auto* screen = new PhotoViewController();
    screen->setEntity(photo);
    auto* nav = new basenavigationViewController(screen);
    plat::NotificationCenter::defaultCenter().postNotificationName(ShowPhotoNotification, QVariant::fromValue(photo));
    // Stored before the photo screen is shown, because a comment screen opened without a `pid`
    // takes the photo from this value.
    albumstack::storeText(albumstack::kPidKey, photo.pid);
    presentViewController(nav, false);
}

void AlbumDetailViewController::changedPageToIndex(YeltGridView*, quint64)
{
    setupPageControl();
}

void AlbumDetailViewController::uploadpic()
{
    picturesource::showSheet(this, this);
}

void AlbumDetailViewController::clickedButtonAtIndex(plat::ActionSheet* sheet, int buttonIndex)
{
    // `sourceAt` may give no source for a button, and the sheet then closes without opening a
    // picker.
    if (const auto source = picturesource::sourceAt(sheet, buttonIndex))
        picturesource::presentPicker(this, this, *source);
}

void AlbumDetailViewController::snapImage()
{
    picturesource::presentPicker(this, this, plat::ImagePickerController::SourceType::Camera);
}

void AlbumDetailViewController::pickImage()
{
    picturesource::presentPicker(this, this, plat::ImagePickerController::SourceType::PhotoLibrary);
}

void AlbumDetailViewController::didFinishPickingMediaWithInfo(plat::ImagePickerController*, const QVariantMap& info)
{
    pickedPicture = picturesource::pickedPicture(info);
    // The upload screen is made before the notification goes out, since a notification reaches
    // those observing at that moment; posted first, the picture could not reach this new screen.
    auto* upload = new UploadPicViewController();
    auto* nav = new basenavigationViewController(upload);
    plat::NotificationCenter::defaultCenter().postNotificationName(UploadPicViewController::UploadPicNotification,
                                                                   QVariant::fromValue(pickedPicture));
    picturesource::dismissPickerThenPresent(this, nav);
}

void AlbumDetailViewController::imagePickerControllerDidCancel(plat::ImagePickerController*)
{
    dismissViewControllerAnimated(true);
}

void AlbumDetailViewController::showMenu()
{
    // A second call while the menu is open closes it, so the same button can open and close it.
    if (menu && !menu->isHidden()) {
        menu->setHidden(true);
        return;
    }
    if (!menu) {
        // Built at first use and then just hidden and shown. It hangs in the navigation
        // controller's view if there is one. In a host 320 wide it starts at 320 - 135 = 185 and
        // ends at 315, which leaves 5 to the right edge; the width is read just this once.
        QWidget* host = navigationController() ? navigationController()->view() : view();
        menu = new plat::View(QRect(host->width() - 135, 64, 130, 80), host);
        menu->setBackgroundColor(plat::Color::white());
        menu->setCornerRadius(4);
        menu->setBorder(1, plat::Color::rgb(0, 0, 255));
        const QList<std::pair<QString, QString>> items{{QStringLiteral("刷新页面"), QStringLiteral("Icon_Home")},
                                                       {QStringLiteral("发照片"), QStringLiteral("Icon_Activity")}};
        // The index is both position and action: button 0 lies at y 0 and button 1 at y 40, which
        // together fill the menu's height of 80. A further entry needs a higher menu and its own
        // branch in the handler below.
        for (int tag = 0; tag < items.size(); ++tag) {
            auto* item = new plat::Button(QRect(0, tag * 40, 130, 40), menu);
            item->setTag(tag);
            item->setImage(plat::Image::named(items.at(tag).second));
            item->setContentHorizontalAlignment(plat::Button::ContentAlignment::Left);
            item->setContentEdgeInsets(plat::EdgeInsets{0, 12, 0, 0});
            // Opposite signs move the icon without resizing it: up by 1 and to the right by 5.
            item->setImageEdgeInsets(plat::EdgeInsets{-1, 5, 1, -5});
            item->setTitleEdgeInsets(plat::EdgeInsets{0, 14, 0, 0});
            item->setTitle(items.at(tag).first);
            item->setTitleColor(plat::Color::black());
            item->titleLabel()->setFont(plat::Font::systemFont(15));
            item->addTarget([this, tag] {
                menu->setHidden(true);
                if (tag == 0) {
                    // Does not look at `loading_`: this refresh goes out even while another
                    // request runs, and that one's answer is dropped by its older ticket.
                    appendMode = 0;
                    getListData(QStringLiteral("0"), PageSize);
                } else {
                    uploadpic();
                }
            });
        }
    }
    menu->setHidden(false);
    // Views added to the host since the menu was built would otherwise lie over it.
    menu->raise();
}

void AlbumDetailViewController::backPage()
{
    dismissViewControllerAnimated(true);
}

void AlbumDetailViewController::ShowNotifitionPage()
{
    albumstacks::presentEmptyScreen(this);
}

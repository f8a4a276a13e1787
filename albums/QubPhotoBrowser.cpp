/*
 * Shows photos side by side in a paging scroll view, keeping page views only for what is on screen
 * and recycling a few that scrolled away. Scrolling updates the current index; once the offset
 * rests exactly on a page, settle() hands that page to the comment panel, which is built on first
 * need, cleared and filled from the community client. Title bar, toolbar and panel exist only for
 * browser type 1. Answers arrive asynchronously, so callbacks hold guarded pointers and check that
 * the panel still belongs to the same photo.
 */
#include "QubPhotoBrowser.h"

#include "QubPhotoToolbar.h"

#include "im/MessageTableViewCell.h"
#include "services/CommunityClient.h"

#include "app/screens/GlowboxHelper.h"

#include "platform/foundation/Values.h"
#include "platform/net/ImageDownloader.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/PhotoAlbum.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ViewAnimation.h"

#include <cmath>

namespace {

const QString kPanelClosed = QStringLiteral("上拉查看相片评论");
const QString kPanelOpen = QStringLiteral("下拉隐藏相片评论");
const QString kHint = QStringLiteral("温馨提示：评论最多可以输入140个字");
constexpr int kHeadHeight = 44;
constexpr int kStripHeight = 70;
// The title bar is laid out from y 20 with height 44 and so ends at 64; a raised panel starting at
// 63 meets its lower edge.
constexpr int kRaisedTop = 63;
// How long the panel takes to reach its place after a tap or a drag.
constexpr int kSettleMs = 1000;
// A drag that leaves the panel's centre lower than this lets it drop.
constexpr int kLowerBelowCentreY = 510;

} // namespace

QubPhotoBrowser::QubPhotoBrowser() = default;

QubPhotoBrowser::~QubPhotoBrowser()
{
    deleteSparePages();
}

// Pages waiting for reuse have no parent, so nothing else frees them.
void QubPhotoBrowser::deleteSparePages()
{
    // An entry is null when its page was destroyed elsewhere; deleting null does nothing, so no
    // test is needed.
    for (const QPointer<QubPhotoView>& spare : std::as_const(reusablePhotoViews_))
        delete spare.data();
    reusablePhotoViews_.clear();
}

// The photos are shared pointers, so the numbering and the first-show mark written here are also
// seen by the caller's copies. The current index is kept as it is, not fitted to the new count.
void QubPhotoBrowser::setPhotos(const QList<QubPhotoPtr>& photos)
{
    photos_ = photos;
    visiblePhotoViews_.clear();
    deleteSparePages();
    for (int i = 0; i < photos_.size(); ++i) {
        photos_[i]->index = i;
        photos_[i]->firstShow = quint64(i) == currentPhotoIndex_;
    }
}

// Before the view is loaded this only stores the index, and layoutBrowser() scrolls to it later.
// Afterwards it scrolls at once: with a scroll view 400 wide, index 2 gives offset 800.
void QubPhotoBrowser::setCurrentPhotoIndex(quint64 index)
{
    currentPhotoIndex_ = index;
    for (int i = 0; i < photos_.size(); ++i)
        photos_[i]->firstShow = quint64(i) == index;
    if (isViewLoaded() && photoScrollView_) {
        photoScrollView_->setContentOffset(QPoint(int(index) * photoScrollView_->width(), 0));
        // Called directly, so that the pages and the panel are brought up to date without relying
        // on a scroll callback.
        showPhotos();
        settle();
    }
}

void QubPhotoBrowser::loadView()
{
    auto* root = new plat::View();
    root->setBackgroundColor(plat::Color::black());
    setView(root);
}

void QubPhotoBrowser::viewDidLoad()
{
    // Created with an empty frame; layoutBrowser() at the end of this method gives the real one.
    photoScrollView_ = new plat::ScrollView(QRect(), view());
    photoScrollView_->setPagingEnabled(true);
    photoScrollView_->setShowsHorizontalScrollIndicator(false);
    photoScrollView_->setShowsVerticalScrollIndicator(false);
    photoScrollView_->setBackgroundColor(plat::Color::clear());
    // The comment table reports to this same object, which is why the scroll callbacks compare the
    // sender with photoScrollView_ before acting.
    photoScrollView_->setDelegate(static_cast<plat::TableViewDelegate*>(this));
    // The tap goes to the page whose frame contains the point; a tap in the gap between two pages
    // reaches none.
    connect(photoScrollView_, &plat::ScrollView::tappedAt, this, [this](const QPoint& point) {
        for (QubPhotoView* page : std::as_const(visiblePhotoViews_)) {
            if (page->frame().contains(point)) {
                page->tapped();
                return;
            }
        }
    });
    // The type, canDeletePhoto and the photos are read here while the bars are built, so they have
    // to be set before the view loads.
    if (photoBrowserType == 1) {
        buildTitleBar();
        toolbar_ = new QubPhotoToolbar(QRect(), view());
        toolbar_->setHidden(true);
        toolbar_->setPhotos(photos_);
        // The block is stored in the toolbar, so it holds a guarded pointer rather than a bare
        // this.
        QPointer<QubPhotoBrowser> self(this);
        toolbar_->openCommentBlock = [self](quint64 index) {
            if (!self)
                return;
            if (QubPhotoBrowserDelegate* d = self->delegate_.get())
                d->photoBrowserDeselectedOpenCommentAtIndex(self, index);
        };
    }
    layoutBrowser();
}

void QubPhotoBrowser::viewDidLayoutSubviews()
{
    // Layout passes that leave the size alone are skipped: layoutBrowser() moves the offset back
    // to a whole page, which would disturb a drag in progress.
    if (view()->size() != laidOutSize_)
        layoutBrowser();
}

// Places everything for the current view size and returns to the page that was current. An empty
// size is remembered but not laid out, so the next real size differs from it and triggers the
// work.
void QubPhotoBrowser::layoutBrowser()
{
    const QRect bounds = view()->bounds();
    laidOutSize_ = bounds.size();
    if (bounds.isEmpty())
        return;
    // The page to keep in view (the resizing itself may move the offset).
    const quint64 current = currentPhotoIndex_;
    const int w = bounds.width();
    const int h = bounds.height();
    // Neighbouring photos keep a gap of twice the padding between them.
    photoScrollView_->setFrame(QRect(-PagePadding, 0, w + 2 * PagePadding, h));
    // Worked example with a padding of 10 and a view 320 wide: the scroll view starts at -10 and
    // is 340 wide, and page 2 lies at 2 * 340 + 10 = 690 with width 320, filling the screen
    // exactly when the offset is 680.
    const int pageWidth = photoScrollView_->width();
    photoScrollView_->setContentSize(QSize(pageWidth * int(photos_.size()), 0));
    for (QubPhotoView* page : std::as_const(visiblePhotoViews_)) {
        // A page's tag is its photo index plus 1000, set in showPhotoViewAtIndex().
        const int index = page->tag() - 1000;
        page->setFrame(QRect(index * pageWidth + PagePadding, 0, pageWidth - 2 * PagePadding, h));
    }
    // Restored before the offset is set, since scroll callbacks during the resizing may have
    // recalculated it.
    currentPhotoIndex_ = current;
    photoScrollView_->setContentOffset(QPoint(pageWidth * int(current), 0));
    if (titleBar_) {
        titleBar_->setFrame(QRect(0, 20, w, 44));
        backButton_->setFrame(QRect(20, 4, 36, 36));
        menuButton_->setFrame(QRect(w - 40, 7, 40, 30));
        if (deleteButton_)
            deleteButton_->setFrame(QRect(w - 90, 4, 36, 36));
    }
    if (toolbar_)
        toolbar_->setFrame(QRect(0, h - 100, w, 100));
    // Does nothing while no panel exists; settle() below may build it, and the panel then lays
    // itself out.
    layoutPanel();
    showPhotos();
    settle();
}

void QubPhotoBrowser::viewWillAppear(bool animated)
{
    plat::ViewController::viewWillAppear(animated);
    // This screen draws its own title bar, so the navigation bar is hidden here and brought back
    // in viewWillDisappear() for the screen that follows.
    if (plat::NavigationController* nav = navigationController())
        nav->setNavigationBarHidden(true, false);
}

void QubPhotoBrowser::viewWillDisappear(bool animated)
{
    plat::ViewController::viewWillDisappear(animated);
    if (plat::NavigationController* nav = navigationController())
        nav->setNavigationBarHidden(false, false);
}

QList<QubPhotoView*> QubPhotoBrowser::visiblePhotoViews() const
{
    QList<QubPhotoView*> views(visiblePhotoViews_.cbegin(), visiblePhotoViews_.cend());
    // The set has no order of its own, so the pages are sorted by tag, which is photo order.
    std::sort(views.begin(), views.end(), [](QubPhotoView* a, QubPhotoView* b) { return a->tag() < b->tag(); });
    return views;
}

// Makes the pages on screen match the scroll offset: pages out of range are detached for reuse,
// missing ones are added. It can be called on every scroll step, as a page already in place is
// left alone.
void QubPhotoBrowser::showPhotos()
{
    if (!photoScrollView_ || photos_.isEmpty())
        return;
    const int count = int(photos_.size());
    const QRect visible(photoScrollView_->contentOffset(), photoScrollView_->size());
    const float width = float(visible.width());
    if (width <= 0)
        return;
    // The padding is taken off both ends so that a neighbour's gap does not count as its page.
    // With width 340 and padding 10, offset 340 gives floor(360 / 340) = 1 and floor(659 / 340) =
    // 1, one page; offset 400 gives 1 and floor(719 / 340) = 2, two pages.
    int first = int(std::floor((float(visible.left()) + 2 * PagePadding) / width));
    int last = int(std::floor((float(visible.left() + visible.width()) - 2 * PagePadding - 1) / width));
    // Pulling past either end gives indexes outside the list; the bounds keep photos_.at() valid.
    first = qBound(0, first, count - 1);
    last = qBound(0, last, count - 1);

    // A copy, because the loop removes pages from the member set while walking it.
    const QSet<QubPhotoView*> shown = visiblePhotoViews_;
    for (QubPhotoView* page : shown) {
        const int index = page->tag() - 1000;
        if (index < first || index > last) {
            visiblePhotoViews_.remove(page);
            page->setPhoto(nullptr);
            // Detached, not hidden: a hidden page would stay hidden when it
            // is added back for another photo.
            page->setParent(nullptr);
            reusablePhotoViews_.append(page);
        }
    }
    // At most two spare pages are kept; the oldest go first.
    while (reusablePhotoViews_.size() > 2) {
        QPointer<QubPhotoView> spare = reusablePhotoViews_.takeFirst();
        delete spare.data();
    }
    for (int index = first; index <= last; ++index) {
        bool placed = false;
        for (QubPhotoView* page : std::as_const(visiblePhotoViews_))
            placed |= page->tag() == index + 1000;
        if (!placed)
            showPhotoViewAtIndex(index);
    }
}

// Expects an index inside photos_ that has no page yet; showPhotos() checks both before calling.
void QubPhotoBrowser::showPhotoViewAtIndex(int index)
{
    QubPhotoView* page = nullptr;
    // Spares destroyed in the meantime are null and are skipped; a new page is made only when no
    // live one is left.
    while (!page && !reusablePhotoViews_.isEmpty())
        page = reusablePhotoViews_.takeFirst().data();
    if (!page) {
        page = new QubPhotoView();
        // Set once at creation; a recycled page keeps its delegate and type.
        page->setPhotoViewDelegate(this);
        page->photoBrowserType = photoBrowserType;
    }
    const QRect bounds(photoScrollView_->contentOffset(), photoScrollView_->size());
    photoScrollView_->addSubview(page);
    page->setFrame(QRect(index * bounds.width() + PagePadding, 0, bounds.width() - 2 * PagePadding, bounds.height()));
    page->setTag(index + 1000);
    page->setPhoto(photos_.at(index));
    visiblePhotoViews_.insert(page);
    loadImageNearIndex(index);
}

void QubPhotoBrowser::loadImageNearIndex(int index)
{
    // Fetched into the image cache only; the page views show them later,
    // and pictures shown now go before them.
    const plat::ImageAsker prefetch{QString(), false};
    // The first photo has no left neighbour and the last no right one, so these tests also keep
    // the index in range.
    if (index > 0)
        plat::ImageDownloader::shared().loadImage(
            photos_.at(index - 1)->url, [](const QPixmap&) {}, plat::ImageDownloader::CacheOption::MemoryAndDisk,
            QSize(), prefetch);
    if (index < photos_.size() - 1)
        plat::ImageDownloader::shared().loadImage(
            photos_.at(index + 1)->url, [](const QPixmap&) {}, plat::ImageDownloader::CacheOption::MemoryAndDisk,
            QSize(), prefetch);
}

// The index is cut down, not rounded: with width 340, offset 500 gives 1.47 and so page 1, and
// page 2 becomes current only at 680. A pull before the first page counts as page 0. There is no
// upper bound here, so users of the index limit it to the last photo.
void QubPhotoBrowser::updateTollbarState()
{
    const int width = photoScrollView_->width();
    const double quotient = width > 0 ? double(photoScrollView_->contentOffset().x()) / width : 0;
    currentPhotoIndex_ = quotient < 0 ? 0 : quint64(quotient);
    if (toolbar_)
        toolbar_->setCurrentPhotoIndex(currentPhotoIndex_);
}

void QubPhotoBrowser::scrollViewDidScroll(plat::ScrollView* scrollView)
{
    if (scrollView != photoScrollView_)
        return;
    showPhotos();
    updateTollbarState();
    // A page the scrolling has come to rest on owns the panel; a page merely
    // passing by does not.
    if (!photoScrollView_->isDragging() && !photoScrollView_->isDecelerating())
        settle();
}

void QubPhotoBrowser::scrollViewDidEndDecelerating(plat::ScrollView* scrollView)
{
    if (scrollView != photoScrollView_)
        return;
    settle();
}

void QubPhotoBrowser::scrollViewDidEndScrollingAnimation(plat::ScrollView* scrollView)
{
    if (scrollView != photoScrollView_)
        return;
    settle();
}

// Acts only when the offset is an exact multiple of the page width: 680 % 340 is 0 and passes, 700
// % 340 is 20 and returns. Several callbacks may report the same stop, which is harmless as the
// panel is reset only for a new page.
void QubPhotoBrowser::settle()
{
    // With no photos, size() - 1 below would be -1 and turn into a huge unsigned number, so the
    // empty list leaves first.
    if (!photoScrollView_ || photos_.isEmpty())
        return;
    const int width = photoScrollView_->width();
    if (width <= 0 || photoScrollView_->contentOffset().x() % width != 0)
        return;
    updateTollbarState();
    const int index = int(qMin<quint64>(currentPhotoIndex_, quint64(photos_.size() - 1)));
    // Comparing with the page the panel already serves keeps typed text and loaded comments
    // through a resize.
    if (photoBrowserType == 1 && index != panelPage_)
        resetCommentPanel(index);
}

void QubPhotoBrowser::layoutPanel()
{
    if (!topicBgView)
        return;
    const int w = view()->width();
    const int h = view()->height();
    // For a view 667 high, the raised panel starts at 63 with height 618; the lowered one starts
    // at 623, leaving just its 44-pixel head visible.
    topicBgView->setFrame(panelRaised_ ? QRect(0, kRaisedTop, w, h - 49) : QRect(0, h - kHeadHeight, w, h));
    topButton->setFrame(QRect(0, 0, w, kHeadHeight));
    showBgView->setFrame(QRect(0, kHeadHeight, w, kStripHeight));
    bgView->setFrame(QRect(10, 8, w - 80, 40));
    sendField->setFrame(QRect(10, 0, w - 90, 40));
    // QRect::right() is the last column inside the rectangle, hence the + 1. For w = 320 the box
    // spans 10 to 249, and the button starts at 260, ten pixels after it.
    sendButton->setFrame(QRect(bgView->frame().right() + 1 + 10, 10, 50, 35));
    gudingLabel->setFrame(QRect(10, 48, w - 10, 20));
    // Fills the rest of the screen when the panel is raised: for h = 667 it is 490 high and starts
    // 63 + 114 = 177 from the top, ending at 667.
    pinlunTableView->setFrame(QRect(0, kHeadHeight + kStripHeight, w, h - kRaisedTop - kHeadHeight - kStripHeight));
}

// --- title bar, save, delete ---------------------------------------------------------------------------------

void QubPhotoBrowser::buildTitleBar()
{
    titleBar_ = new plat::View(QRect(), view());
    titleBar_->setBackgroundColor(plat::Color::withAlpha(plat::Color::black(), 0.3));
    backButton_ = new plat::Button(QRect(), titleBar_);
    backButton_->setImage(plat::Image::named(QStringLiteral("zx_icon_back")));
    backButton_->addTarget([this] { onBack(); });
    menuButton_ = new plat::Button(QRect(), titleBar_);
    menuButton_->setImage(plat::Image::named(QStringLiteral("caidanbutton")));
    menuButton_->addTarget([this] { showSaveSheet(); });
    if (canDeletePhoto) {
        deleteButton_ = new plat::Button(QRect(), titleBar_);
        deleteButton_->setImage(plat::Image::named(QStringLiteral("title_btn_delete")));
        deleteButton_->addTarget([this] { askToDelete(); });
    }
}

void QubPhotoBrowser::onBack()
{
    if (plat::NavigationController* nav = navigationController())
        nav->popViewControllerAnimated(true);
}

void QubPhotoBrowser::showSaveSheet()
{
    auto* sheet = new plat::ActionSheet(QStringLiteral("请选择操作"), this, QStringLiteral("取消"), QString(),
                                        {QStringLiteral("保存图片到手机")});
    sheet->showInView(view());
}

void QubPhotoBrowser::clickedButtonAtIndex(plat::ActionSheet* sheet, int buttonIndex)
{
    // Only the sheet's first other button saves; cancelling falls through here without effect.
    if (buttonIndex != sheet->firstOtherButtonIndex() || photos_.isEmpty())
        return;
    // The picture shown on the settled page, in full.
    const QubPhotoPtr photo = photos_.at(qsizetype(qMin<quint64>(currentPhotoIndex_, quint64(photos_.size() - 1))));
    // A picture already held is saved at once; otherwise it is fetched by address first, and a
    // null result is reported as a failure by savePicture().
    if (!photo->image.isNull()) {
        savePicture(photo->image);
        return;
    }
    QPointer<QubPhotoBrowser> self(this);
    plat::ImageDownloader::shared().loadImage(photo->url, [self](const QPixmap& picture) {
        if (self)
            self->savePicture(picture);
    });
}

void QubPhotoBrowser::savePicture(const QPixmap& picture)
{
    if (picture.isNull()) {
        showMsg(QStringLiteral("保存失败"));
        return;
    }
    QPointer<QubPhotoBrowser> self(this);
    plat::ImageWriteToSavedPhotosAlbum(picture.toImage(), [self](const QString& error) {
        // An empty error text means the album accepted the picture.
        if (self)
            self->showMsg(error.isEmpty() ? QStringLiteral("成功保存到相册") : QStringLiteral("保存失败"));
    });
}

void QubPhotoBrowser::askToDelete()
{
    auto* alert = new plat::AlertView(QStringLiteral("图片"), QStringLiteral("需要删除这张照片吗?"), this,
                                      QStringLiteral("取消"), {QStringLiteral("确认")});
    alert->show();
}

// The browser does not remove the photo from its own list: it leaves the screen and tells the
// delegate which index was confirmed.
void QubPhotoBrowser::clickedButtonAtIndex(plat::AlertView* alert, int buttonIndex)
{
    if (buttonIndex != alert->firstOtherButtonIndex())
        return;
    // Read before leaving, so the delegate gets the page the question was asked about.
    const quint64 index = currentPhotoIndex_;
    onBack();
    if (QubPhotoBrowserDelegate* d = delegate_.get())
        d->photoBrowserDeletePhoto(this, index);
}

void QubPhotoBrowser::photoViewImageFinishLoad(QubPhotoView*)
{
    // The index has not changed; it is passed again so the toolbar is updated after the picture
    // arrived.
    if (toolbar_)
        toolbar_->setCurrentPhotoIndex(currentPhotoIndex_);
}

void QubPhotoBrowser::photoViewSingleTap(QubPhotoView*)
{
    if (photoBrowserType != 1)
        return;
    // The flag is read before it is flipped, so it tells what this tap does: true makes the bars
    // opaque, false fully transparent.
    const qreal alpha = isShowToolsBar_ ? 1 : 0;
    if (titleBar_)
        titleBar_->setAlpha(alpha);
    if (toolbar_)
        toolbar_->setAlpha(alpha);
    isShowToolsBar_ = !isShowToolsBar_;
}

void QubPhotoBrowser::showMsg(const QString& text)
{
    plat::ProgressHUD* hud = plat::ProgressHUD::showHUDAddedTo(view(), true);
    hud->setMode(plat::ProgressHUD::Mode::Text);
    hud->setLabelText(text);
    hud->setMargin(10);
    hud->setYOffset(0);
    hud->setRemoveFromSuperViewOnHide(true);
    hud->hide(true, 1.0);
}

// --- comment panel -------------------------------------------------------------------------------------------

void QubPhotoBrowser::buildCommentPanel()
{
    const int w = view()->width();
    const int h = view()->height();
    // The panel starts lowered. Its parts are children of this view, so moving or animating this
    // one frame carries them all.
    topicBgView = new plat::View(QRect(0, h - kHeadHeight, w, h), view());
    topicBgView->setBackgroundColor(plat::Color::white());
    topicBgView->setTag(100);

    topButton = new plat::Button(QRect(0, 0, w, kHeadHeight), topicBgView);
    topButton->titleLabel()->setFont(plat::Font::systemFont(13));
    topButton->setTitleColor(plat::Color::rgb(255, 0, 0));
    topButton->setBackgroundColor(plat::Color::rgb(231, 231, 231));
    topButton->addTarget([this] { topButtonClick(); });

    showBgView = new plat::View(QRect(0, kHeadHeight, w, kStripHeight), topicBgView);
    showBgView->setBackgroundColor(plat::Color::rgb(213, 213, 213));
    bgView = new plat::ImageView(QRect(10, 10, w - 80, 40), showBgView);
    bgView->setImage(plat::Image::named(QStringLiteral("tablee")));
    // The text field lies inside this image view, so the image view has to take part in touch
    // handling.
    bgView->setUserInteractionEnabled(true);
    sendField = new plat::TextField(QRect(10, 0, w - 90, 40), bgView);
    sendField->setFont(plat::Font::systemFont(14));
    sendField->setPlaceholder(QStringLiteral("说点什么吧"));
    sendField->addTarget([this] { textFieldChange(); }, plat::ControlEvent::EditingChanged);
    sendButton = new plat::Button(QRect(bgView->frame().right() + 1 + 10, 12, 50, 35), showBgView);
    sendButton->setImage(plat::Image::named(QStringLiteral("发表button")));
    sendButton->addTarget([this] { sendButtonClick(); });
    gudingLabel = new plat::Label(QRect(10, 50, w - 10, 20), showBgView);
    gudingLabel->setFont(plat::Font::systemFont(13));
    gudingLabel->setTextColor(plat::Color::lightGray());
    gudingLabel->setBackgroundColor(plat::Color::clear());

    pinlunTableView =
        new plat::TableView(QRect(0, kHeadHeight + kStripHeight, w, h - kRaisedTop - kHeadHeight - kStripHeight),
                            plat::TableViewStyle::Plain, topicBgView);
    pinlunTableView->setDataSource(this);
    pinlunTableView->setDelegate(this);
    pinlunTableView->setSeparatorStyle(plat::TableViewCellSeparatorStyle::None);
    // The panel follows a finger dragged on it (its comment list scrolls).
    new plat::PanGestureRecognizer(topicBgView, [this](plat::PanGestureRecognizer* pan) { handlePan(pan); });
    layoutPanel();
}

// The flag changes when an animation finishes, so during the movement it still gives the previous
// position.
bool QubPhotoBrowser::isPanelRaised() const
{
    return panelRaised_;
}

// Finds the record behind the panel from topicIndex. Empty or non-numeric text, or an index beyond
// photosArray, gives null. The pointer refers into the list, so callbacks look it up again instead
// of keeping it.
const ClassAlbumsPhoto* QubPhotoBrowser::panelPhoto() const
{
    bool ok = false;
    const int index = topicIndex.toInt(&ok);
    if (!ok || index < 0 || index >= photosArray.size())
        return nullptr;
    return &photosArray.at(index);
}

// Gives the panel to another page: title, input and hint are set afresh, the old rows are dropped
// and a request for the new photo starts. The panel stays raised or lowered as it was.
void QubPhotoBrowser::resetCommentPanel(int index)
{
    if (!topicBgView)
        buildCommentPanel();
    panelPage_ = index;
    topicIndex = QString::number(index);
    topButton->setTitle(kPanelClosed);
    // Selected means lowered: topButtonClick() reads this state to decide which way to move.
    topButton->setSelected(!isPanelRaised());
    if (isPanelRaised())
        topButton->setTitle(kPanelOpen);
    sendField->setText(QString());
    gudingLabel->setText(kHint);
    // The list of the page left behind is no list of this one.
    topicArray.clear();
    pinlunTableView->reloadData();
    HttpRequest();
}

void QubPhotoBrowser::HttpRequest()
{
    const ClassAlbumsPhoto* photo = panelPhoto();
    if (!photo)
        return;
    const QString pid = photo->pid;
    // Each request takes a ticket. If page 1 asks and then page 2 asks, a late answer for page 1
    // no longer holds the newest ticket and is dropped.
    const quint64 ticket = topicsAsked_.ask();
    QPointer<QubPhotoBrowser> self(this);
    CommunityClient::sharedClient().getPhotoTopicList(
        pid, photo->aid,
        [self, pid, ticket](const std::optional<QList<PTopicItem>>& list, const std::optional<plat::HttpError>& error) {
            // A failed request returns before the list is touched, so the rows already shown stay.
            if (!self || !list || error)
                return;
            // Only the newest request for the panel's own photo fills it.
            const ClassAlbumsPhoto* current = self->panelPhoto();
            if (!self->topicsAsked_.answered(ticket) || !current || current->pid != pid)
                return;
            self->topicArray = *list;
            // The heights must be ready before the reload, because heightForRowAtIndexPath() only
            // reads the stored totalHeight.
            for (PTopicItem& item : self->topicArray)
                item.calculateHeight();
            self->pinlunTableView->reloadData();
        });
}

void QubPhotoBrowser::topButtonClick()
{
    sendField->resignFirstResponder();
    if (topButton->isSelected())
        raisePanel(QRect(0, kRaisedTop, view()->width(), view()->height() - 49));
    else
        lowerPanel();
}

// Position flag, button state and title change together when the panel has arrived, so the title
// does not announce a state still being reached.
void QubPhotoBrowser::raisePanel(const QRect& frame)
{
    QPointer<QubPhotoBrowser> self(this);
    plat::animateFrame(topicBgView, frame, kSettleMs, plat::AnimationCurve::Linear, [self] {
        if (!self)
            return;
        self->panelRaised_ = true;
        self->topButton->setSelected(false);
        self->topButton->setTitle(kPanelOpen);
    });
}

void QubPhotoBrowser::lowerPanel()
{
    const int h = view()->height();
    QPointer<QubPhotoBrowser> self(this);
    plat::animateFrame(topicBgView, QRect(0, h - 50, view()->width(), h), kSettleMs, plat::AnimationCurve::Linear,
                       [self] {
                           if (!self)
                               return;
                           self->panelRaised_ = false;
                           self->topButton->setSelected(true);
                           self->topButton->setTitle(kPanelClosed);
                       });
}

// While the finger moves, the panel follows it vertically. On release it first runs an animation
// to its bounded centre and then settles raised or lowered, depending on how low that centre is.
void QubPhotoBrowser::handlePan(plat::PanGestureRecognizer* pan)
{
    using State = plat::PanGestureRecognizer::State;
    if (pan->state() == State::Began || pan->state() == State::Changed) {
        // Each step moves the panel by the new distance only.
        const QPointF moved = pan->translationInView(view());
        topicBgView->setCenter(topicBgView->center() + QPoint(0, qRound(moved.y())));
        // The translation adds up over the gesture; without setting it back to zero, earlier
        // distance would be applied again at each step.
        pan->setTranslation(QPointF(), view());
        return;
    }
    if (pan->state() != State::Ended)
        return;
    // The faster the finger left, the longer the panel coasts: speed / 1000 s.
    const QPointF velocity = pan->velocityInView(view());
    const float speed = std::sqrt(float(velocity.x() * velocity.x() + velocity.y() * velocity.y()));
    // For example, a speed of 500 gives 2 * (0.1 * 500 / 200) = 0.5, so the animation lasts 500
    // ms.
    const float seconds = 2 * (0.1f * speed / 200);
    const QRect bounds = view()->bounds();
    const QPoint centre = topicBgView->center();
    // The speed sets the duration only; the target is the current centre kept within bounds. The
    // lower limit is twice the view height because a lowered panel's centre lies below the screen:
    // for a height of 667 it is near 956.
    const QPoint target(qBound(0, centre.x(), bounds.width()), qBound(0, centre.y(), 2 * bounds.height()));
    QRect coasted = topicBgView->frame();
    coasted.moveCenter(target);
    QPointer<QubPhotoBrowser> self(this);
    plat::animateFrame(topicBgView, coasted, qRound(seconds * 1000), plat::AnimationCurve::EaseOut, [self, target] {
        if (!self)
            return;
        // With a height of 667, a raised panel has its centre near 371 and goes back up; once
        // dragged past 510 it drops.
        if (target.y() > kLowerBelowCentreY)
            self->lowerPanel();
        else
            self->raisePanel(QRect(0, kRaisedTop, self->view()->width(), self->view()->height()));
    });
}

// Counts UTF-16 units, as QString::size() does. After 12 units the hint shows 128 left; at 145 it
// shows 0 and the text is cut to 140.
void QubPhotoBrowser::textFieldChange()
{
    const QString text = sendField->text();
    const int n = int(text.size());
    gudingLabel->setText(QStringLiteral("温馨提示：评论最多还可以输入%1个字").arg(qMax(0, MaxCommentLength - n)));
    if (n > MaxCommentLength) {
        // Cut at a whole character: never half of a surrogate pair.
        int cut = MaxCommentLength;
        // If unit 139, the last one kept, opens a pair, its second half would be lost, so the cut
        // moves to 139 units.
        if (text.at(cut - 1).isHighSurrogate())
            --cut;
        sendField->setText(text.left(cut));
        sendField->resignFirstResponder();
        GlowboxHelper::showMsg(QStringLiteral("字数不得超过140字"), view());
    }
}

void QubPhotoBrowser::sendButtonClick()
{
    const ClassAlbumsPhoto* photo = panelPhoto();
    if (!photo)
        return;
    const QString text = sendField->text();
    // Spaces are removed only for this test: a text of spaces alone is refused, while any other
    // text is sent exactly as typed.
    if (QString(text).remove(QLatin1Char(' ')).isEmpty()) {
        showMsg(QStringLiteral("输入内容为空，请重新输入！"));
        sendField->resignFirstResponder();
        return;
    }
    sendField->resignFirstResponder();
    // Copied because the record pointer may no longer be valid when the answer comes; the callback
    // compares this id with the panel's current photo.
    const QString pid = photo->pid;
    QPointer<QubPhotoBrowser> self(this);
    CommunityClient::sharedClient().SendPinlunList(
        QStringLiteral("1"), text, photo->uid, pid,
        [self, pid, text](const std::optional<QVariantList>& reply, const std::optional<plat::HttpError>& error) {
            if (!self)
                return;
            if (!reply || error || reply->isEmpty()) {
                self->showMsg(QStringLiteral("通讯失败！"));
                return;
            }
            // The first element of the reply is the status, 1 for success. On any other value the
            // second element, if present, is shown as the message.
            if (plat::intValue(reply->at(0)) != 1) {
                self->showMsg(reply->size() > 1 ? plat::stringValue(reply->at(1)) : QStringLiteral("通讯失败！"));
                return;
            }
            self->showMsg(QStringLiteral("发送成功！"));
            // The typed text goes only once the comment is in, and only when
            // the panel still shows it.
            const ClassAlbumsPhoto* current = self->panelPhoto();
            if (current && current->pid == pid) {
                // If the user has typed something else since sending, the texts differ and the new
                // input is kept.
                if (self->sendField->text() == text) {
                    self->sendField->setText(QString());
                    self->gudingLabel->setText(kHint);
                }
                // Asks for the list again, so the new comment appears from the server's answer
                // rather than being added locally.
                self->HttpRequest();
            }
        });
}

int QubPhotoBrowser::numberOfRowsInSection(plat::TableView*, int)
{
    return int(topicArray.size());
}

qreal QubPhotoBrowser::heightForRowAtIndexPath(plat::TableView*, const plat::IndexPath& indexPath)
{
    // Relies on calculateHeight() having run for each item, which HttpRequest() does before
    // storing rows is made visible by a reload.
    return topicArray.at(indexPath.row).totalHeight;
}

plat::TableViewCell* QubPhotoBrowser::cellForRowAtIndexPath(plat::TableView*, const plat::IndexPath& indexPath)
{
    // A new cell is built for each call, so a late avatar cannot land in a cell that has been
    // reused for another comment.
    auto* cell = new MessageTableViewCell(QStringLiteral("Cell222"));
    cell->setBackgroundColor(plat::Color::clear());
    cell->setSelectionStyle(plat::TableViewCellSelectionStyle::None);
    const PTopicItem& item = topicArray.at(indexPath.row);
    cell->name->setText(item.username);
    cell->avatorImageView->setImage(plat::Image::named(QStringLiteral("user")));
    // The cell may be gone before the download ends; the guarded pointer then makes the callback
    // do nothing. A null picture leaves the default image in place.
    QPointer<plat::ImageView> avatar(cell->avatorImageView);
    plat::ImageDownloader::shared().loadImage(QUrl(item.userimage), [avatar](const QPixmap& picture) {
        if (avatar && !picture.isNull())
            avatar->setImage(picture);
    });
    cell->setValueDataWith(item);
    cell->ptime->setText(item.time);
    cell->time->sizeToFit();
    return cell;
}

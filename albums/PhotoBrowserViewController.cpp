/*
 * Shows one photo above its comments and enlarges it on a tap. Loading the view creates both
 * parts, lays them out and requests the comments, whose answer fills `commentArray` for the table.
 * Zooming works on a second image view inside a backdrop laid over the window, so the page itself
 * stays as it was. `entity` must be filled before the view loads, since title, picture and comment
 * request read it there.
 */
#include "PhotoBrowserViewController.h"

#include "AlbumControls.h"

#include "services/CommunityClient.h"

#include "app/screens/GlowboxHelper.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RemoteImageView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"

namespace {
constexpr int kCommentsHeight = 200;
// Lets `hideImage` find the enlarged picture inside the backdrop.
constexpr int kZoomedTag = 1;
const QString kReuseIdentifier = QStringLiteral("reuseIdentifier");
} // namespace

PhotoBrowserViewController::PhotoBrowserViewController() = default;

void PhotoBrowserViewController::viewDidLoad()
{
    setTitle(entity.caption);
    view()->setBackgroundColor(plat::Color::white());
    navigationItem()->setLeftBarButtonItem(
        albumcontrols::pictureItem(QStringLiteral("title_btn_back"), [this] { onBack(); }));

    imageView = new plat::RemoteImageView(QRect(), view());
    imageView->setContentMode(plat::ImageView::ContentMode::ScaleAspectFit);
    imageView->setUserInteractionEnabled(true);
    imageView->setPlaceholderImage(plat::Image::named(QStringLiteral("pic_default.png")));
    imageView->setImageURL(QUrl(entity.url_large));
    imageView->addTapHandler([this] { showImage(imageView); });

    commentTableView = new plat::TableView(QRect(), plat::TableViewStyle::Plain, view());
    commentTableView->setDataSource(this);
    // Both views were created with empty frames; this gives them their places before the comments
    // arrive.
    viewDidLayoutSubviews();
    refreshCommentData();
}

void PhotoBrowserViewController::viewDidLayoutSubviews()
{
    // A layout pass can come before `viewDidLoad` has created the views.
    if (!imageView)
        return;
    const int w = view()->width();
    const int h = view()->height();
    // The comments keep a fixed strip at the bottom and the photo gets the rest: in a view 480
    // high the photo is 280 high and the list starts at 280.
    imageView->setFrame(QRect(0, 0, w, h - kCommentsHeight));
    commentTableView->setFrame(QRect(0, h - kCommentsHeight, w, kCommentsHeight));
}

void PhotoBrowserViewController::onBack()
{
    if (plat::NavigationController* nav = navigationController())
        nav->popViewControllerAnimated(true);
}

void PhotoBrowserViewController::refreshCommentData()
{
    QPointer<PhotoBrowserViewController> self(this);
    CommunityClient::sharedClient().getPhotoComment(
        entity.pid.toULongLong(),
        [self](const std::optional<QList<PhotoCommentModel>>& list, const std::optional<plat::HttpError>& error) {
            if (!self)
                return;
            if (!list || error) {
                GlowboxHelper::showMsg(QStringLiteral("加载评论失败"), self->view());
                return;
            }
            // An empty answer leaves the table as it is, without a message.
            if (list->isEmpty())
                return;
            self->commentArray = *list;
            self->commentTableView->reloadData();
        });
}

int PhotoBrowserViewController::numberOfRowsInSection(plat::TableView*, int)
{
    return int(commentArray.size());
}

plat::TableViewCell* PhotoBrowserViewController::cellForRowAtIndexPath(plat::TableView* table,
                                                                       const plat::IndexPath& indexPath)
{
    plat::TableViewCell* cell = table->dequeueReusableCellWithIdentifier(kReuseIdentifier);
    if (!cell) {
        cell = new plat::TableViewCell(plat::TableViewCellStyle::Default, kReuseIdentifier);
        cell->setSelectionStyle(plat::TableViewCellSelectionStyle::None);
        cell->textLabel()->setFont(plat::Font::systemFont(14));
        cell->textLabel()->setNumberOfLines(2);
    }
    // The writer and what they wrote.
    const PhotoCommentModel& comment = commentArray.at(indexPath.row);
    // Both values go into one `arg` call, so a name that contains "%2" is not itself filled in
    // with the comment text.
    cell->textLabel()->setText(QStringLiteral("%1：%2").arg(comment.user.name, comment.text));
    return cell;
}

void PhotoBrowserViewController::showImage(plat::RemoteImageView* source)
{
    plat::Window* window = plat::Window::keyWindow();
    // While a backdrop is up, another tap is ignored, so there is one enlarged picture at a time.
    if (!source || !window || zoomBackdrop)
        return;
    auto* backdrop = new plat::View(window->bounds(), window);
    backdrop->setBackgroundColor(plat::Color::black());
    backdrop->setAlpha(0);
    // Kept in window coordinates, because the enlarged copy lives in a backdrop that covers the
    // window; `hideImage` uses it for the way back.
    oldFrame = QRect(source->mapTo(window, QPoint(0, 0)), source->size());
    // What the page shows now: the picture, or the placeholder while it loads.
    auto* zoomed = new plat::ImageView(oldFrame, backdrop);
    zoomed->setImage(source->image());
    zoomed->setContentMode(plat::ImageView::ContentMode::ScaleAspectFit);
    zoomed->setTag(kZoomedTag);
    backdrop->addTapHandler([this] { hideImage(); });
    backdrop->show();
    backdrop->raise();
    zoomBackdrop = backdrop;

    const QSize picture = source->image().size();
    const int W = window->width();
    const int H = window->height();
    // Scales the height to the window's width: an 800 x 600 picture in a 320 x 480 window becomes
    // 240 high and starts at 120. Multiplying first keeps the integer division precise. A picture
    // without width takes the window's height, which avoids dividing by zero. A very tall picture
    // gets a negative top and runs past both edges equally.
    const int h = picture.width() > 0 ? picture.height() * W / picture.width() : H;
    zoomed->setFrame(QRect(0, (H - h) / 2, W, h));
    backdrop->setAlpha(1);
}

void PhotoBrowserViewController::hideImage()
{
    plat::View* backdrop = zoomBackdrop;
    if (!backdrop)
        return;
    if (QWidget* zoomed = backdrop->viewWithTag(kZoomedTag))
        plat::View::setFrameOf(zoomed, oldFrame);
    backdrop->setAlpha(0);
    // Cleared at once, since the deletion below is deferred; the next tap on the photo can then
    // open a new backdrop.
    zoomBackdrop = nullptr;
    backdrop->removeFromSuperview();
    // This runs from the backdrop's own tap handler, so the view must outlive the current call.
    backdrop->deleteLater();
}

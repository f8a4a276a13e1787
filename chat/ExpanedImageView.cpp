/*
 * Builds a title bar and a scroll area, then shows one picture in it. A picture handed over
 * directly and one loaded by address both arrive in setImage(), which has setSize() fit it.
 * originalSize_ holds the size now shown, not the pixel size: setSize() sets it afresh, and
 * accepted pinch steps multiply it before placeImage() lays it out. Saving runs from showActions()
 * through the sheet's answer in clickedButtonAtIndex() to the album's callback. The load and the
 * save can both finish after the view is gone, so their callbacks hold a guarded pointer.
 */
#include "chat/ExpanedImageView.h"

#include "platform/net/ImageDownloader.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PhotoAlbum.h"
#include "platform/ui/PinchGestureRecognizer.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ScrollView.h"

#include <QPointer>
#include <QUrl>

#include <cmath>

namespace {
constexpr int kTitleHeight = 44;
constexpr qreal kMaxZoom = 3;
} // namespace

ExpanedImageView::ExpanedImageView(const QRect& frame, QWidget* parent) : plat::View(frame, parent)
{
    const int width = plat::kScreenWidth;
    setBackgroundColor(Qt::white);
    auto* titleBar = new plat::ImageView(QRect(0, 0, width, kTitleHeight), this);
    // Both buttons are children of this bar, so it has to take input for them to be pressed.
    titleBar->setUserInteractionEnabled(true);
    titleBar->setBackgroundColor(QColor(96, 205, 246));
    auto* title = new plat::Label(titleBar);
    title->setFrame(QRect(30, 10, width - 60, 20));
    title->setFont(plat::Font::systemFont(16));
    title->setTextColor(Qt::white);
    title->setTextAlignment(Qt::AlignCenter);
    title->setText(QStringLiteral("图片"));
    backButton = new plat::Button(QRect(0, 0, 44, 44), titleBar);
    backButton->setBackgroundColor(Qt::transparent);
    backButton->setImage(plat::Image::named(QStringLiteral("news_back")));
    backButton->setImage(plat::Image::named(QStringLiteral("news_back")), plat::ControlStateHighlighted);
    backButton->addTarget([this] { closeSelf(); });
    actionButton = new plat::Button(QRect(width - 54, 0, 54, kTitleHeight), titleBar);
    actionButton->setBackgroundColor(Qt::transparent);
    actionButton->setTitle(QStringLiteral("保存"));
    actionButton->setTitleColor(Qt::white);
    actionButton->titleLabel()->setFont(plat::Font::systemFont(15));
    actionButton->addTarget([this] { showActions(); });

    bg = new plat::ScrollView(QRect(0, kTitleHeight, width, plat::kScreenHeight - kTitleHeight), this);
    expandImageview = new plat::ImageView(bg);
    expandImageview->setClipsToBounds(true);
    expandImageview->setUserInteractionEnabled(true);
    // Filling does not distort the picture, because setSize() and the pinch give the frame the
    // picture's own proportions.
    expandImageview->setContentMode(plat::ImageView::ContentMode::ScaleToFill);
    // Lives in the scroll area and stays hidden until setImage() is handed a null picture.
    failureLabel = new plat::Label(QRect(0, 0, width, usableHeight()), bg);
    failureLabel->setTextAlignment(Qt::AlignCenter);
    failureLabel->setTextColor(QColor(90, 90, 90));
    failureLabel->setFont(plat::Font::systemFont(16));
    failureLabel->setText(QStringLiteral("图片加载失败"));
    failureLabel->setHidden(true);
    pinch = new plat::PinchGestureRecognizer(expandImageview,
                                             [this](plat::PinchGestureRecognizer* gesture) { scaGesture(gesture); });
}

int ExpanedImageView::usableHeight()
{
    // Keeps 40 free besides the two bars: a 667-high screen with a 20-high status bar leaves 667 -
    // 44 - 20 - 40 = 563.
    return plat::kScreenHeight - kTitleHeight - plat::kStatusBarHeight - 40;
}

void ExpanedImageView::setImage(const QPixmap& image)
{
    // A null picture goes the same way: it empties the view, setSize() clears the frame and the
    // failure text appears. A later good picture hides that text again.
    expandImageview->setImage(image);
    setSize(image.isNull() ? QSizeF() : QSizeF(plat::Image::pointSize(image)));
    failureLabel->setHidden(!image.isNull());
}

void ExpanedImageView::setImageAddress(const QString& address)
{
    // A file is decoded off the main thread, as a remote picture is.
    const QUrl url = address.contains(QLatin1Char(':')) ? QUrl(address) : QUrl::fromLocalFile(address);
    // The load may finish after the view is destroyed; the guarded pointer is null by then and the
    // result is dropped.
    QPointer<ExpanedImageView> self(this);
    download_ = plat::ImageDownloader::shared().loadImage(url, [self](const QPixmap& image) {
        if (self)
            self->setImage(image);
    });
}

void ExpanedImageView::setSize(const QSizeF& size)
{
    const qreal screenWidth = plat::kScreenWidth;
    const qreal usable = usableHeight();
    const qreal w = size.width();
    const qreal h = size.height();
    // Catches the empty size of a null picture before the divisions below. The empty originalSize_
    // also makes scaGesture() ignore pinches.
    if (w <= 0 || h <= 0) {
        originalSize_ = QSizeF();
        expandImageview->setFrame(QRect());
        return;
    }
    QSizeF shown;
    QPointF origin;
    if (h < screenWidth && w < usable) {
        // A small picture is shown 200 wide unless it is already that tall.
        shown = h < 200 ? QSizeF(200, h / w * 200) : QSizeF(w, h);
        origin = QPointF((screenWidth - shown.width()) / 2, (usable - shown.height()) / 2);
    } else if (h > w) {
        // A tall picture takes the full usable height: 1000 x 2000 in a usable height of 563
        // becomes 281.5 x 563, centred across the screen.
        shown = QSizeF(w / h * usable, usable);
        origin = QPointF((screenWidth - shown.width()) / 2, 0);
    } else {
        // A wide or square picture takes the full screen width: 2000 x 1000 on a 375-wide screen
        // becomes 375 x 187.5, centred in the usable height.
        shown = QSizeF(screenWidth, h / w * screenWidth);
        origin = QPointF(0, (usable - shown.height()) / 2);
    }
    // A strip that would come out thinner than can be seen keeps its shape
    // at that thickness, and the page scrolls along it.
    const QSizeF thick = plat::ImageView::thickEnough(shown);
    if (thick != shown) {
        shown = thick;
        // The long side starts at 0, so its beginning is in view and the rest is reached by
        // scrolling; the short side is centred.
        origin = shown.width() > shown.height() ? QPointF(0, (usable - shown.height()) / 2)
                                                : QPointF((screenWidth - shown.width()) / 2, 0);
    }
    // The next pinch starts from this fitted size, after any thickening.
    originalSize_ = shown;
    expandImageview->setFrame(QRectF(origin, shown).toRect());
    bg->setContentSize(shown.toSize());
}

void ExpanedImageView::scaGesture(plat::PinchGestureRecognizer* gesture)
{
    // originalSize_ already holds the zoom reached, so resetting the scale to 1 lets the next
    // pinch go on from there without a jump.
    if (gesture->state() == plat::PinchGestureRecognizer::State::Ended) {
        lastScale_ = 1;
        return;
    }
    // gesture->scale() is measured against the last accepted scale, so the factor is one plus the
    // change: going from 1.2 to 1.5 gives 1.3.
    const qreal factor = 1 - (lastScale_ - gesture->scale());
    // A factor of zero or less would collapse or mirror the frame, and an empty size means there
    // is no picture to zoom.
    if (factor <= 0 || originalSize_.isEmpty())
        return;
    const qreal usable = usableHeight();
    // A step past the limit is dropped whole and lastScale_ stays as it was, so later steps are
    // still measured from the last accepted one. With 563 usable the height limit is 1689: a
    // height of 1500 may grow by 1.1 to 1650, but not by 1.2 to 1800.
    if (factor * originalSize_.height() > kMaxZoom * usable
        || factor * originalSize_.width() > kMaxZoom * plat::kScreenWidth)
        return;
    lastScale_ = gesture->scale();
    originalSize_ *= factor;
    placeImage(originalSize_);
}

void ExpanedImageView::placeImage(const QSizeF& size)
{
    const qreal screenWidth = plat::kScreenWidth;
    const qreal usable = usableHeight();
    // Rounded up so that a fractional last row or column can still be scrolled to: 281.2 becomes
    // 282.
    bg->setContentSize(QSize(int(std::ceil(size.width())), int(std::ceil(size.height()))));
    // Centred while it is smaller than the area, else from the content's corner.
    QPointF origin;
    if (size.height() < screenWidth || size.width() < usable)
        origin = QPointF(std::max(0.0, (screenWidth - size.width()) / 2), std::max(0.0, (usable - size.height()) / 2));
    expandImageview->setFrame(QRectF(origin, size).toRect());
}

void ExpanedImageView::showActions()
{
    // Without a picture there is nothing to save, so no sheet opens.
    if (expandImageview->image().isNull())
        return;
    auto* sheet =
        new plat::ActionSheet(QString(), this, QStringLiteral("取消"), QString(), {QStringLiteral("保存到相册")});
    sheet->showInView(this);
}

void ExpanedImageView::clickedButtonAtIndex(plat::ActionSheet* actionSheet, int buttonIndex)
{
    // The picture is tested again because it may have been replaced by a null one while the sheet
    // was open. Any button other than the save entry ends here.
    if (buttonIndex != actionSheet->firstOtherButtonIndex() || expandImageview->image().isNull())
        return;
    QPointer<ExpanedImageView> self(this);
    plat::ImageWriteToSavedPhotosAlbum(expandImageview->image().toImage(), [self](const QString& error) {
        if (!self)
            return;
        plat::ProgressHUD* hud = plat::ProgressHUD::showHUDAddedTo(self, true);
        hud->setMode(plat::ProgressHUD::Mode::Text);
        // An empty error text means that the picture was written.
        hud->setLabelText(error.isEmpty() ? QStringLiteral("保存成功") : QStringLiteral("保存失败"));
        hud->setMargin(10);
        hud->setYOffset(150);
        hud->setRemoveFromSuperViewOnHide(true);
        hud->hide(true, 1);
    });
}

void ExpanedImageView::closeSelf()
{
    // Zero means that no load was started. The number is not cleared when a load finishes, so
    // cancel() can also be given a finished one.
    if (download_)
        plat::ImageDownloader::shared().cancel(download_);
    removeFromSuperview();
}

/*
 * Runs a camera feed into a full-screen preview and lets the user take one picture, then take it
 * again or hand it back. start() owns the feed, whose frames go through showFrame() into
 * lastFrame_; takePicture() asks the feed for a still, which showStill() keeps in taken_. Whether
 * taken_ is null decides if the screen is live or under review, and showControls() derives the
 * buttons from it, so it runs after each change of that state. The result leaves through onUse or
 * onCancel.
 */
#include "platform/ui/CameraCaptureView.h"

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/UiLog.h"

#include <QPainter>
#include <QPointer>

namespace plat {

namespace {

constexpr int kBarHeight = 110;
constexpr int kShutterSize = 66;

// The shutter: a white disc in a white ring.
QPixmap shutterPicture(bool pressed)
{
    // Drawn at twice the size for sharp edges: 66 points become 132 pixels, while the painter
    // still counts in points.
    const qreal ratio = 2;
    QPixmap picture(QSize(kShutterSize, kShutterSize) * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 4));
    p.setBrush(Qt::NoBrush);
    // The 4 point pen straddles this outline, so the ring covers 1 to 5 points from the edge and
    // leaves a gap of 4 before the disc at 9.
    p.drawEllipse(QRectF(3, 3, kShutterSize - 6, kShutterSize - 6));
    p.setPen(Qt::NoPen);
    p.setBrush(pressed ? QColor(200, 200, 200) : QColor(Qt::white));
    p.drawEllipse(QRectF(9, 9, kShutterSize - 18, kShutterSize - 18));
    return picture;
}

Button* barButton(const QString& title, View* bar)
{
    auto* button = new Button(Button::Type::Custom, bar);
    button->setTitle(title);
    button->setTitleColor(Color::white());
    button->titleLabel()->setFont(Font::systemFont(17));
    return button;
}

} // namespace

CameraCaptureView::CameraCaptureView(QWidget* parent) : View(parent)
{
    setBackgroundColor(Color::black());
    preview_ = new ImageView(this);
    preview_->setContentMode(ImageView::ContentMode::ScaleAspectFit);
    message_ = new Label(this);
    message_->setFont(Font::systemFont(15));
    message_->setTextColor(Color::white());
    message_->setTextAlignment(Qt::AlignCenter);
    message_->setNumberOfLines(0);
    message_->setHidden(true);
    bar_ = new View(this);
    bar_->setBackgroundColor(QColor(0, 0, 0, 160));
    shutter_ = new Button(Button::Type::Custom, bar_);
    shutter_->setImage(shutterPicture(false));
    shutter_->setImage(shutterPicture(true), ControlStateHighlighted);
    shutter_->setAdjustsImageWhenHighlighted(false);
    shutter_->addTarget([this] { takePicture(); });
    cancel_ = barButton(QStringLiteral("取消"), bar_);
    cancel_->addTarget([this] { cancel(); });
    retake_ = barButton(QStringLiteral("重拍"), bar_);
    retake_->addTarget([this] { retake(); });
    use_ = barButton(QStringLiteral("使用照片"), bar_);
    use_->addTarget([this] { usePicture(); });
    // No feed yet, so this hides the shutter and leaves only the cancel button.
    showControls();
}

CameraCaptureView::~CameraCaptureView() = default;

void CameraCaptureView::layoutSubviews()
{
    const int w = width();
    const int h = height();
    preview_->setFrame(QRect(0, 0, w, h));
    // Centred in the room above the bar: with a height of 710 that room is 600, and the label runs
    // from 270 to 330.
    message_->setFrame(QRect(20, (h - kBarHeight) / 2 - 30, w - 40, 60));
    bar_->setFrame(QRect(0, h - kBarHeight, w, kBarHeight));
    shutter_->setFrame(QRect((w - kShutterSize) / 2, (kBarHeight - kShutterSize) / 2, kShutterSize, kShutterSize));
    cancel_->setFrame(QRect(10, (kBarHeight - 44) / 2, 70, 44));
    // Same place as cancel_; showControls() never shows the two together.
    retake_->setFrame(QRect(10, (kBarHeight - 44) / 2, 70, 44));
    use_->setFrame(QRect(w - 100, (kBarHeight - 44) / 2, 90, 44));
}

void CameraCaptureView::start(std::unique_ptr<CameraFeed> feed)
{
    feed_ = std::move(feed);
    if (!feed_) {
        fail(QStringLiteral("the camera cannot be opened"));
        return;
    }
    showControls();
    // The callbacks may be called long after this returns, so they hold a guarded pointer and do
    // nothing once the view is gone.
    QPointer<CameraCaptureView> self(this);
    feed_->start(
        [self](const QImage& frame) {
            if (self)
                self->showFrame(frame);
        },
        [self](const QString& why) {
            if (self)
                self->fail(why);
        });
}

void CameraCaptureView::showFrame(const QImage& frame)
{
    if (failed_)
        return;
    // Kept up to date even under a taken picture, so that retake() has a recent frame to show.
    lastFrame_ = frame;
    // A taken picture stays on the screen until the user takes another.
    if (taken_.isNull())
        preview_->setImage(QPixmap::fromImage(frame));
}

void CameraCaptureView::fail(const QString& why)
{
    qCWarning(lcUi).noquote() << "camera:" << why;
    // The feed stays until the screen goes: this may run inside its signal.
    failed_ = true;
    // A still under way may never be answered after a failure.
    taking_ = false;
    message_->setText(QStringLiteral("无法使用相机"));
    message_->setHidden(false);
    showControls();
}

void CameraCaptureView::takePicture()
{
    // A null lastFrame_ means that the camera has shown nothing yet, so there is no picture to
    // take.
    if (!feed_ || failed_ || taking_ || !taken_.isNull() || lastFrame_.isNull())
        return;
    // Set before the request: a second tap is refused, and a feed that answers at once has the
    // flag cleared after it was set, not before.
    taking_ = true;
    showControls();
    QPointer<CameraCaptureView> self(this);
    feed_->takeStill([self](const QImage& still) {
        if (self)
            self->showStill(still);
    });
}

void CameraCaptureView::showStill(const QImage& still)
{
    taking_ = false;
    // Without a still taken_ stays null, so the live picture goes on and the shutter works again.
    if (still.isNull()) {
        qCWarning(lcUi, "camera: the still could not be taken");
    } else {
        taken_ = still;
        preview_->setImage(QPixmap::fromImage(still));
    }
    showControls();
}

void CameraCaptureView::retake()
{
    taken_ = QImage();
    // Shown now and not at the next frame, since a feed may send just one, as a picture file does.
    if (!lastFrame_.isNull())
        preview_->setImage(QPixmap::fromImage(lastFrame_));
    showControls();
}

void CameraCaptureView::usePicture()
{
    if (taken_.isNull())
        return;
    if (onUse)
        onUse(taken_);
}

void CameraCaptureView::cancel()
{
    if (onCancel)
        onCancel();
}

void CameraCaptureView::showControls()
{
    const bool live = taken_.isNull();
    shutter_->setHidden(!live || !feed_ || failed_);
    // While a still is awaited the shutter stays in sight but takes no taps.
    shutter_->setEnabled(!taking_);
    cancel_->setHidden(!live);
    retake_->setHidden(live);
    use_->setHidden(live);
}

} // namespace plat

/*
 * Lets the user place a picture under a fixed crop frame and cuts out what lies there. The
 * picture's rectangle in view coordinates, frame_, is the one piece of state that drags and zooms
 * change: the canvas turns mouse and wheel events into moveBy() and zoomBy(), and both end in
 * clamp(). The scale is read back from that rectangle, and croppedImage() maps the crop frame
 * through it into the picture's own pixels. The two buttons report to the delegate.
 */
#include "platform/ui/ImageCropperViewController.h"

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace plat {

// Draws the picture, dims what lies outside the crop frame and takes the
// drags and wheel turns.
class ImageCropperViewController::Canvas : public View {
public:
    explicit Canvas(ImageCropperViewController* owner) : owner_(owner) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(owner_->frame_, owner_->image_);
        QPainterPath outside;
        outside.addRect(rect());
        QPainterPath hole;
        hole.addRect(owner_->cropFrame_);
        p.fillPath(outside.subtracted(hole), QColor(0, 0, 0, 150));
        p.setPen(QPen(Qt::white, 1));
        // Half a pixel inwards puts the one-pixel line on the frame's outermost pixels: x 10 and
        // width 100 draw at 10.5 and 109.5.
        p.drawRect(QRectF(owner_->cropFrame_).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    void mousePressEvent(QMouseEvent* e) override { last_ = e->position(); }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        owner_->moveBy(e->position() - last_);
        // Moves on even when clamp() held the picture back, so a drag past the edge takes effect
        // again as soon as it reverses.
        last_ = e->position();
    }
    void wheelEvent(QWheelEvent* e) override
    {
        // A common wheel notch is 120 units. Powers make notches undo each other: 240 zooms by
        // 1.21, -120 by 1/1.1.
        const qreal steps = e->angleDelta().y() / 120.0;
        owner_->zoomBy(std::pow(1.1, steps), e->position());
    }

private:
    ImageCropperViewController* owner_;
    QPointF last_;
};

ImageCropperViewController::ImageCropperViewController(const QImage& image, const QRect& cropFrame,
                                                       qreal limitScaleRatio)
    : image_(image)
    , cropFrame_(cropFrame)
    , limitRatio_(std::max<qreal>(1, limitScaleRatio))
{
    // Guards the divisions by the picture's size below; frame_ then stays empty and both scales 1.
    if (image_.isNull() || cropFrame_.isEmpty())
        return;
    // At first the picture fills the screen's width, centred on the frame,
    // and never smaller than what covers the frame.
    const qreal cover =
        std::max(cropFrame_.width() / qreal(image_.width()), cropFrame_.height() / qreal(image_.height()));
    minScale_ = std::max(kScreenWidth / qreal(image_.width()), cover);
    // The ratio is at least 1, so the minimum never exceeds the maximum, as std::clamp in zoomBy()
    // requires.
    maxScale_ = minScale_ * limitRatio_;
    QSizeF size(image_.width() * minScale_, image_.height() * minScale_);
    // Taken as a QRectF because QRect::center() works in whole pixels: a width of 300 from 0 would
    // give 149, not 150.
    const QPointF centre = QRectF(cropFrame_).center();
    frame_ = QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
    clamp();
}

void ImageCropperViewController::viewDidLoad()
{
    view()->setBackgroundColor(Color::black());
    canvas_ = new Canvas(this);
    view()->addSubview(canvas_);
    canvas_->setFrame(view()->bounds());
    canvas_->setAutoresizingMask(View::FlexibleWidth | View::FlexibleHeight);

    // Made after the canvas, so that it lies above it and gets its own clicks.
    auto* bar = new View(view());
    bar->setFrame(QRect(0, view()->height() - 50, view()->width(), 50));
    bar->setBackgroundColor(QColor(0, 0, 0, 180));
    bar->setAutoresizingMask(View::FlexibleWidth | View::FlexibleTopMargin);
    auto makeButton = [bar](const QString& title, int x) {
        auto* b = new Button(QRect(x, 0, 100, 50), bar);
        b->setTitle(title);
        b->setTitleColor(Color::white());
        b->titleLabel()->setFont(Font::systemFont(17));
        return b;
    };
    cancel_ = makeButton(QStringLiteral("取消"), 0);
    confirm_ = makeButton(QStringLiteral("确定"), bar->width() - 100);
    confirm_->setAutoresizingMask(View::FlexibleLeftMargin);
    cancel_->addTarget([this] { cancel(); });
    confirm_->addTarget([this] { confirm(); });
}

qreal ImageCropperViewController::scale() const
{
    return image_.isNull() ? 1 : frame_.width() / image_.width();
}

void ImageCropperViewController::moveBy(const QPointF& delta)
{
    frame_.translate(delta);
    clamp();
    // The canvas exists only once the view has loaded; moves before that still count.
    if (canvas_)
        canvas_->update();
}

void ImageCropperViewController::zoomBy(qreal factor, const QPointF& anchor)
{
    if (image_.isNull())
        return;
    const qreal target = std::clamp(scale() * factor, minScale_, maxScale_);
    // Taken from the limited target, so at a limit it is 1 and the picture stays put. With the
    // left edge at 0, an anchor at 100 and 1.1, the edge goes to -10.
    const qreal f = target / scale();
    // The point under the anchor stays where it is.
    frame_ = QRectF(anchor.x() - (anchor.x() - frame_.x()) * f, anchor.y() - (anchor.y() - frame_.y()) * f,
                    image_.width() * target, image_.height() * target);
    clamp();
    if (canvas_)
        canvas_->update();
}

void ImageCropperViewController::clamp()
{
    // The picture always covers the crop frame.
    const QRectF crop(cropFrame_);
    // Moving keeps the size, and minScale_ makes the picture at least as large as the frame, so
    // mending one side cannot uncover the opposite one.
    if (frame_.left() > crop.left())
        frame_.moveLeft(crop.left());
    if (frame_.right() < crop.right())
        frame_.moveRight(crop.right());
    if (frame_.top() > crop.top())
        frame_.moveTop(crop.top());
    if (frame_.bottom() < crop.bottom())
        frame_.moveBottom(crop.bottom());
}

QImage ImageCropperViewController::croppedImage() const
{
    if (image_.isNull())
        return {};
    const qreal s = scale();
    // Undoes the placement: with the picture at x -100, the frame at 20 and scale 0.5, the cut
    // starts at pixel 240.
    const QRectF inPicture((cropFrame_.x() - frame_.x()) / s, (cropFrame_.y() - frame_.y()) / s, cropFrame_.width() / s,
                           cropFrame_.height() / s);
    // Rounding may reach a pixel past the picture, which copy() would fill with blank pixels; the
    // intersection trims it.
    return image_.copy(inPicture.toRect() & image_.rect());
}

void ImageCropperViewController::confirm()
{
    if (auto* d = delegate_.get())
        d->didFinished(this, croppedImage());
}

void ImageCropperViewController::cancel()
{
    if (auto* d = delegate_.get())
        d->imageCropperDidCancel(this);
}

} // namespace plat

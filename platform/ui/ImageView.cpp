/*
 * Draws a pixmap into a view, with layout reckoned in points while the pixmap's own data is in
 * device pixels. The setters store a value and ask for a repaint, and paintEvent() works
 * everything out from those values. It picks the normal or highlighted picture, clips where
 * needed, then either stretches the picture by its caps or draws it where placement() says.
 * Stretch caps win over the content mode.
 */
#include "platform/ui/ImageView.h"

#include "platform/ui/Image.h"

#include <QPainter>
#include <qdrawutil.h>

#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace plat {

ImageView::ImageView(QWidget* parent) : View(parent)
{
    setUserInteractionEnabled(false);
}

ImageView::ImageView(const QPixmap& image, QWidget* parent) : ImageView(parent)
{
    setImage(image);
    resize(Image::pointSize(image));
}

ImageView::ImageView(const QRect& frame, QWidget* parent) : ImageView(parent)
{
    setFrame(frame);
}

void ImageView::setImage(const QPixmap& image)
{
    image_ = image;
    update();
}

void ImageView::setHighlightedImage(const QPixmap& image)
{
    highlightedImage_ = image;
    update();
}

void ImageView::setHighlighted(bool highlighted)
{
    highlighted_ = highlighted;
    update();
}

void ImageView::setStretchCaps(int leftCap, int topCap)
{
    caps_ = QPoint(leftCap, topCap);
    update();
}

void ImageView::setContentMode(ContentMode mode)
{
    contentMode_ = mode;
    update();
}

QSize ImageView::sizeThatFits(const QSize&) const
{
    return Image::pointSize(image_);
}

// Sizes the picture, centres it, then moves it along one axis for the edge modes. A 40 by 20
// picture in bounds of 100 by 100 is centred at (30, 40), and Top then moves it to (30, 0).
QRectF ImageView::placement(const QSizeF& picture, const QRectF& bounds, ContentMode mode)
{
    if (picture.isEmpty())
        return {};
    QSizeF size = picture;
    switch (mode) {
    case ContentMode::ScaleToFill:
        return bounds;
    // 400 by 2 in 100 by 100 scales to 100 by 0.5 and is raised to 100 by 1; boundedTo() still
    // holds it inside bounds thinner than a point.
    case ContentMode::ScaleAspectFit:
        // A strip fitted thinner than a point is drawn a point thick, or
        // it would not show at all.
        size = picture.scaled(bounds.size(), Qt::KeepAspectRatio).expandedTo(QSizeF(1, 1)).boundedTo(bounds.size());
        break;
    case ContentMode::ScaleAspectFill:
        size = picture.scaled(bounds.size(), Qt::KeepAspectRatioByExpanding);
        break;
    default:
        break;
    }
    QRectF r(QPointF(), size);
    r.moveCenter(bounds.center());
    // A point-thick strip lies on whole points, drawn crisp.
    if (mode == ContentMode::ScaleAspectFit && (size.width() <= 1 || size.height() <= 1))
        r.moveTopLeft(QPointF(std::floor(r.left()), std::floor(r.top())));
    switch (mode) {
    case ContentMode::Top:
        r.moveTop(bounds.top());
        break;
    case ContentMode::Bottom:
        r.moveBottom(bounds.bottom());
        break;
    case ContentMode::Left:
        r.moveLeft(bounds.left());
        break;
    case ContentMode::Right:
        r.moveRight(bounds.right());
        break;
    default:
        break;
    }
    return r;
}

// Scales both sides by one factor: 200 by 5 grows fourfold to 800 by 20. A zero or negative side
// returns unchanged, which also avoids dividing by zero.
QSizeF ImageView::thickEnough(const QSizeF& shown)
{
    const qreal thinnest = std::min(shown.width(), shown.height());
    if (thinnest <= 0 || thinnest >= Thinnest)
        return shown;
    return shown * (Thinnest / thinnest);
}

void ImageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintBackground(painter);
    const QPixmap& picture = highlighted_ && !highlightedImage_.isNull() ? highlightedImage_ : image_;
    if (picture.isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    // ScaleAspectFill can reach past the bounds on one axis, so it is clipped whatever
    // clipsToBounds() says.
    if (clipsToBounds() || contentMode_ == ContentMode::ScaleAspectFill) {
        if (cornerRadius() > 0) {
            QPainterPath clip;
            clip.addRoundedRect(QRectF(rect()), cornerRadius(), cornerRadius());
            painter.setClipPath(clip);
        } else {
            painter.setClipRect(rect()); // a rectangle clips far faster than a path
        }
    }
    if (!caps_.isNull()) {
        const QSize points = Image::pointSize(picture);
        // The extra 1 leaves a single middle point to stretch: 30 points wide with a left cap of
        // 14 gives a right margin of 15.
        const int right = std::max(0, points.width() - caps_.x() - 1);
        const int bottom = std::max(0, points.height() - caps_.y() - 1);
        const QMargins margins(caps_.x(), caps_.y(), right, bottom);
        const qreal ratio = picture.devicePixelRatio();
        // The source margins cut the pixmap in device pixels, so a cap of 14 points at ratio 2
        // becomes 28.
        const QMargins source(qRound(margins.left() * ratio), qRound(margins.top() * ratio),
                              qRound(margins.right() * ratio), qRound(margins.bottom() * ratio));
        qDrawBorderPixmap(&painter, rect(), margins, picture, picture.rect(), source);
        return;
    }
    const QRectF target = placement(QSizeF(Image::pointSize(picture)), QRectF(rect()), contentMode_);
    painter.drawPixmap(target, picture, QRectF(picture.rect()));
}

} // namespace plat

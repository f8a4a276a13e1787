/*
 * Paints a bar whose coloured part covers the given share of the track, and repaints on progress
 * only when the whole-pixel width of that part changes.
 */
#include "platform/ui/ProgressView.h"

#include "platform/ui/Color.h"

#include <QPainter>

#include <cmath>

namespace plat {

ProgressView::ProgressView(const QRect& frame, QWidget* parent)
    : View(frame, parent)
    , tint_(Color::systemBlue())
    , track_(Color::rgb(220, 220, 224))
{
}

void ProgressView::setProgress(float progress)
{
    // NaN needs its own test, since std::clamp() would let it through.
    const float held = std::isnan(progress) ? 0.0f : std::clamp(progress, 0.0f, 1.0f);
    // Repainted only when a pixel would change: a download reports far more
    // often than that.
    const bool visible = int(held * width()) != int(progress_ * width());
    // Stored even without a repaint: at a width of 200, going from 0.501 to 0.504 stays at pixel
    // 100, and 0.506 then reaches 101.
    progress_ = held;
    if (visible)
        update();
}

void ProgressView::setProgressTintColor(const QColor& color)
{
    tint_ = color;
    update();
}

void ProgressView::setTrackTintColor(const QColor& color)
{
    track_ = color;
    update();
}

void ProgressView::paintEvent(QPaintEvent* event)
{
    View::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const qreal radius = height() / 2.0;
    painter.setBrush(track_);
    painter.drawRoundedRect(rect(), radius, radius);
    if (progress_ > 0) {
        painter.setBrush(tint_);
        painter.drawRoundedRect(QRectF(0, 0, width() * progress_, height()), radius, radius);
    }
}

} // namespace plat

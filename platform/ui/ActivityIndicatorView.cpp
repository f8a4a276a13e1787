/*
 * Draws a spinner of fading spokes and turns it with a timer that advances step_ and repaints.
 * startAnimating() and stopAnimating() control the timer and, with hidesWhenStopped_, whether the
 * view is seen.
 */
#include "platform/ui/ActivityIndicatorView.h"

#include <QPainter>
#include <QTimer>

namespace plat {

namespace {
constexpr int kSpokes = 12;
}

ActivityIndicatorView::ActivityIndicatorView(Style style, QWidget* parent) : View(parent)
{
    setUserInteractionEnabled(false);
    timer_ = new QTimer(this);
    // Twelve steps of 80 ms make a full turn in 960 ms.
    timer_->setInterval(80);
    connect(timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % kSpokes;
        update();
    });
    setStyle(style);
    hide(); // stopped, and hidden while stopped
}

void ActivityIndicatorView::setStyle(Style style)
{
    style_ = style;
    // This replaces a colour given to setColor(), so set the style first.
    color_ = style == Style::Gray ? QColor(128, 128, 128) : QColor(255, 255, 255);
    const int side = style == Style::WhiteLarge ? 37 : 20;
    resize(side, side);
    update();
}

void ActivityIndicatorView::setColor(const QColor& color)
{
    color_ = color;
    update();
}

void ActivityIndicatorView::startAnimating()
{
    animating_ = true;
    timer_->start();
    show();
}

void ActivityIndicatorView::stopAnimating()
{
    animating_ = false;
    timer_->stop();
    if (hidesWhenStopped_)
        hide();
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides)
{
    hidesWhenStopped_ = hides;
    // Passing false does not bring back a view that is already hidden; startAnimating() does.
    if (hides && !animating_)
        hide();
}

void ActivityIndicatorView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintBackground(painter);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    const qreal outer = side / 2;
    const qreal inner = outer * 0.45;
    painter.translate(width() / 2.0, height() / 2.0);
    for (int i = 0; i < kSpokes; ++i) {
        QColor c = color_;
        // At step 0 spoke 0 has alpha 0.2 and spoke 11 about 0.93; at step 1 spoke 0 has 0.93 and
        // spoke 1 has 0.2, so the bright end moves clockwise. Adding kSpokes keeps the remainder
        // from going negative.
        c.setAlphaF(0.2f + 0.8f * float((kSpokes + i - step_) % kSpokes) / kSpokes);
        painter.setPen(QPen(c, std::max(2.0, side / 11), Qt::SolidLine, Qt::RoundCap));
        // Ending 2 short of the edge leaves room for the round cap.
        painter.drawLine(QPointF(0, -inner), QPointF(0, -outer + 2));
        painter.rotate(360.0 / kSpokes);
    }
}

} // namespace plat

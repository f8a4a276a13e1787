/*
 * Draws a dot and two arcs whose brightness steps with a timer while a voice clip plays. The timer
 * and the start and stop calls change lit_ and ask for a repaint; paintEvent() only reads it.
 */
#include "chat/socketchat/TavoVoiceAnimationView.h"

#include <QPainter>
#include <QTimer>

TavoVoiceAnimationView::TavoVoiceAnimationView(bool received, QWidget* parent)
    : View(QRect(0, 0, kSize, kSize), parent)
    , received_(received)
    , timer_(new QTimer(this))
{
    setUserInteractionEnabled(false);
    timer_->setInterval(kFrameMs);
    connect(timer_, &QTimer::timeout, this, [this] {
        // Cycles 1, 2, 3 and back to 1, since 3 % 3 + 1 = 1.
        lit_ = lit_ % 3 + 1;
        update();
    });
}

void TavoVoiceAnimationView::startAnimating()
{
    lit_ = 1;
    timer_->start();
    update();
}

void TavoVoiceAnimationView::stopAnimating()
{
    timer_->stop();
    lit_ = 3;
    update();
}

bool TavoVoiceAnimationView::isAnimating() const
{
    return timer_->isActive();
}

void TavoVoiceAnimationView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = received_ ? QColor(0x55, 0x5b, 0x66) : QColor(0x2f, 0x5d, 0x1e);
    // The waves spread from a point at the bubble's inner edge.
    const QPointF origin(received_ ? 3.0 : width() - 3.0, height() / 2.0);
    // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock. The
    // 90-degree span thus runs from -45 to 45 (right) or from 135 to 225 (left).
    const int startAngle = received_ ? -45 * 16 : 135 * 16;
    painter.setBrush(colour);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(origin, 2.0, 2.0);
    painter.setBrush(Qt::NoBrush);
    for (int arc = 1; arc <= 2; ++arc) {
        // The dot is the first wave and stays lit, so arc 1 lights from lit_ = 2 and arc 2 at lit_
        // = 3.
        painter.setPen(QPen(arc < lit_ ? colour : QColor(colour.red(), colour.green(), colour.blue(), 60), 2.0,
                            Qt::SolidLine, Qt::RoundCap));
        const qreal r = 5.0 * arc + 1.0;
        painter.drawArc(QRectF(origin.x() - r, origin.y() - r, 2 * r, 2 * r), startAngle, 90 * 16);
    }
}

/*
 * Keeps an on/off state and paints it as a rounded track with a knob at one end. A touch flips the
 * state and then sends the events, while setOn() only stores and repaints.
 */
#include "platform/ui/Switch.h"

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace plat {

Switch::Switch(QWidget* parent) : Control(parent), onTint_(Color::rgb(76, 217, 100))
{
    resize(51, 31);
}

void Switch::setOn(bool on, bool)
{
    on_ = on;
    update();
}

void Switch::setOnTintColor(const QColor& color)
{
    onTint_ = color;
    update();
}

void Switch::touchUpInside()
{
    on_ = !on_;
    update();
    // A ValueChanged handler may delete the switch; the second event is sent only if it still
    // exists.
    QPointer<Switch> self(this);
    sendActionsForControlEvents(ControlEvent::ValueChanged);
    if (self)
        sendActionsForControlEvents(ControlEvent::TouchUpInside);
}

void Switch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = track.height() / 2;
    painter.setPen(on_ ? Qt::NoPen : QPen(QColor(229, 229, 229), 1.5));
    painter.setBrush(on_ ? onTint_ : Color::white());
    if (!isEnabled())
        painter.setOpacity(0.5);
    painter.drawRoundedRect(track, radius, radius);
    const qreal knob = track.height() - 2;
    // At 51 x 31 the track spans 0.5 to 50.5 and the knob is 28 wide, so it starts at 21.5 when on
    // and 1.5 when off, one point from the track's end.
    const qreal x = on_ ? track.right() - knob - 1 : track.left() + 1;
    painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    painter.setBrush(Color::white());
    painter.drawEllipse(QRectF(x, track.top() + 1, knob, knob));
}

} // namespace plat

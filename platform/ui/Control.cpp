/*
 * Turns mouse events into touch steps (beginTouch, moveTouch, endTouch) that set the highlight,
 * feed the long-press recognizers and run the matching actions. touchDown(), dragTouch() and
 * touchUp() enter the same steps without a mouse, while tap() takes a shorter path past the
 * recognizers. tracking_ is true between the start and the end or cancelling of a touch, and moves
 * and releases outside that span do nothing. Actions run synchronously and may delete the control.
 */
#include "platform/ui/Control.h"

#include "platform/ui/LongPressGestureRecognizer.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPointer>

namespace plat {

Control::Control(QWidget* parent) : View(parent) {}

int Control::addTarget(std::function<void()> action, ControlEvents events)
{
    // Ids start at 1, so 0 tells the caller that nothing was added.
    if (!action)
        return 0;
    const int id = nextId_++;
    targets_.append({id, events, std::move(action)});
    return id;
}

void Control::removeTarget(int id)
{
    targets_.removeIf([id](const Target& t) { return t.id == id; });
}

void Control::removeAllTargets()
{
    targets_.clear();
}

void Control::sendActionsForControlEvents(ControlEvents events)
{
    // An action may delete this control (a screen closing itself); copy the
    // actions first and stop if the control went away.
    const QList<Target> targets = targets_;
    QPointer<Control> self(this);
    for (const Target& target : targets) {
        // One shared flag is enough: a target for TouchDown and TouchUpInside runs on either. As
        // the loop walks a copy, a target removed by an earlier action still runs this time.
        if (!(target.events & events))
            continue;
        target.action();
        if (!self)
            return;
    }
}

void Control::setSelected(bool selected)
{
    if (selected_ == selected)
        return;
    selected_ = selected;
    stateChanged();
}

void Control::setHighlighted(bool highlighted)
{
    if (highlighted_ == highlighted)
        return;
    highlighted_ = highlighted;
    stateChanged();
}

unsigned Control::state() const
{
    unsigned s = ControlStateNormal;
    if (highlighted_)
        s |= ControlStateHighlighted;
    if (!isEnabled())
        s |= ControlStateDisabled;
    if (selected_)
        s |= ControlStateSelected;
    return s;
}

bool Control::tap()
{
    if (!isEnabled() || !isReachableByTouch(this))
        return false;
    QPointer<Control> self(this);
    setHighlighted(true);
    sendActionsForControlEvents(ControlEvent::TouchDown);
    if (!self)
        return true;
    // The highlight goes first, because touchUpInside() may delete the control and must be the
    // last step to use it.
    setHighlighted(false);
    touchUpInside();
    return true;
}

void Control::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    QPointer<Control> self(this);
    beginTouch(event->position().toPoint());
    if (self)
        event->accept();
}

void Control::mouseMoveEvent(QMouseEvent* event)
{
    if (!tracking_)
        return;
    const QPoint point = event->position().toPoint();
    for (LongPressGestureRecognizer* recognizer : gestureRecognizers())
        recognizer->touchesMoved(point);
    // The area reaches 20 points past each edge: on a control 100 wide, x from -20 to 119 counts
    // as inside.
    moveTouch(rect().adjusted(-20, -20, 20, 20).contains(point));
}

void Control::mouseReleaseEvent(QMouseEvent* event)
{
    if (!tracking_)
        return;
    endTouch(rect().adjusted(-20, -20, 20, 20).contains(event->position().toPoint()));
}

void Control::beginTouch(const QPoint& point)
{
    tracking_ = true;
    inside_ = true;
    QPointer<Control> self(this);
    for (LongPressGestureRecognizer* recognizer : gestureRecognizers())
        recognizer->touchesBegan(point);
    setHighlighted(true);
    sendActionsForControlEvents(ControlEvent::TouchDown);
}

void Control::moveTouch(bool inside)
{
    setHighlighted(inside);
    // Drag events mark crossings only: moves going out, further out and back in send one exit and
    // one enter.
    if (inside == inside_)
        return;
    inside_ = inside;
    sendActionsForControlEvents(inside ? ControlEvent::TouchDragEnter : ControlEvent::TouchDragExit);
}

void Control::endTouch(bool inside)
{
    tracking_ = false;
    QPointer<Control> self(this);
    // A touch that became a long press is no tap.
    bool longPress = false;
    for (LongPressGestureRecognizer* recognizer : gestureRecognizers()) {
        // Read before touchesEnded(), so that ending the touch cannot change the answer.
        longPress = longPress || recognizer->recognized();
        recognizer->touchesEnded();
        if (!self)
            return;
    }
    setHighlighted(false);
    if (longPress)
        return;
    if (inside)
        touchUpInside();
    else
        sendActionsForControlEvents(ControlEvent::TouchUpOutside);
}

bool Control::touchDown()
{
    if (!isEnabled() || !isReachableByTouch(this))
        return false;
    beginTouch(rect().center());
    return true;
}

void Control::dragTouch(bool inside)
{
    if (tracking_)
        moveTouch(inside);
}

void Control::touchUp()
{
    // Lifts where the last dragTouch() left the finger, or inside when there was none.
    if (tracking_)
        endTouch(inside_);
}

void Control::touchesCancelled()
{
    // With tracking cleared, a release that still arrives finds no touch to end and sends nothing.
    tracking_ = false;
    View::touchesCancelled();
    setHighlighted(false);
}

void Control::changeEvent(QEvent* event)
{
    View::changeEvent(event);
    // The enabled state lives in QWidget, so this event is where its changes reach stateChanged().
    if (event->type() == QEvent::EnabledChange)
        stateChanged();
}

} // namespace plat

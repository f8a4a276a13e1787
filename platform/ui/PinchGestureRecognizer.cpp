/*
 * Turns touchpad zoom events and Ctrl+wheel turns on one view into Began, Changed and Ended
 * reports. Each goes through report(), which stores state and scale before calling the action, so
 * the action can read both. After Ended the state returns to Possible, while the scale keeps its
 * last value.
 */
#include "platform/ui/PinchGestureRecognizer.h"

#include <QNativeGestureEvent>
#include <QWheelEvent>
#include <QWidget>

namespace plat {

PinchGestureRecognizer::PinchGestureRecognizer(QWidget* view, Action action)
    : QObject(view)
    , view_(view)
    , action_(std::move(action))
{
    view->installEventFilter(this);
}

void PinchGestureRecognizer::pinch(const QList<qreal>& scales)
{
    if (scales.isEmpty())
        return;
    report(State::Began, scales.first());
    for (qsizetype i = 1; i < scales.size(); ++i)
        report(State::Changed, scales[i]);
    report(State::Ended, scales.last());
}

void PinchGestureRecognizer::report(State state, qreal scale)
{
    state_ = state;
    scale_ = scale;
    QPointer<PinchGestureRecognizer> self(this);
    if (action_)
        action_(this);
    // The action may have deleted the recognizer, so the state is reset only if it is still there.
    if (self && state == State::Ended)
        state_ = State::Possible;
}

bool PinchGestureRecognizer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != view_)
        return false;
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        switch (gesture->gestureType()) {
        case Qt::BeginNativeGesture:
            report(State::Began, 1);
            return true;
        case Qt::ZoomNativeGesture:
            // Each value is a relative change, and they multiply: 0.1 twice from 1 gives 1.1, then
            // 1.21.
            report(state_ == State::Possible ? State::Began : State::Changed, scale_ * (1 + gesture->value()));
            return true;
        case Qt::EndNativeGesture:
            if (state_ != State::Possible)
                report(State::Ended, scale_);
            return true;
        default:
            return false;
        }
    }
    if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (!(wheel->modifiers() & Qt::ControlModifier))
            return false;
        // One notch is one short pinch of 10 %.
        const qreal step = wheel->angleDelta().y() > 0 ? 1.1 : 1 / 1.1;
        // Reports Began at 1.0, then Changed and Ended at the step.
        pinch({1.0, step});
        return true;
    }
    return false;
}

} // namespace plat

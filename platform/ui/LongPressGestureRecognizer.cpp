/*
 * Turns touches into long-press reports. touchesBegan() starts a delay; moving too far or lifting
 * stops it, and if it runs out recognize() emits the signal and then reports Began. Later moves
 * and the lift go to the action through report(). Handlers may delete the recogniser, so members
 * are touched afterwards only behind a QPointer check.
 */
#include "platform/ui/LongPressGestureRecognizer.h"

#include "platform/dispatch/DelayClock.h"
#include "platform/ui/View.h"

#include <QPointer>

namespace plat {

LongPressGestureRecognizer::LongPressGestureRecognizer(Action action) : action_(std::move(action)) {}

QWidget* LongPressGestureRecognizer::view() const
{
    return qobject_cast<QWidget*>(parent());
}

void LongPressGestureRecognizer::touchesBegan(const QPoint& point)
{
    down_ = true;
    recognized_ = false;
    start_ = point;
    state_ = State::Possible;
    startWatch();
}

// Before recognition, distance is the sum of both axes: 6 across and 5 down makes 11, over the
// default 10, and fails. Afterwards each move is reported, however far.
void LongPressGestureRecognizer::touchesMoved(const QPoint& point)
{
    if (!down_)
        return;
    if (recognized_) {
        report(State::Changed);
    } else if (state_ == State::Possible && (point - start_).manhattanLength() > allowableMovement_) {
        stopWatch();
        state_ = State::Failed;
    }
}

void LongPressGestureRecognizer::touchesEnded()
{
    if (!down_)
        return;
    // Cleared before reporting, since the action may delete this object; a second end is then
    // ignored.
    down_ = false;
    stopWatch();
    if (recognized_)
        report(State::Ended); // which may delete this
    else
        state_ = State::Possible;
}

void LongPressGestureRecognizer::touchesCancelled()
{
    // Before the minimum duration nothing was reported: the watch just
    // stops. A long press already under way ends as on a lift.
    touchesEnded();
}

bool LongPressGestureRecognizer::touchDown()
{
    QWidget* target = view();
    if (!target || !isReachableByTouch(target))
        return false;
    touchesBegan(target->rect().center());
    return true;
}

void LongPressGestureRecognizer::touchUp()
{
    touchesEnded();
}

void LongPressGestureRecognizer::startWatch()
{
    stopWatch();
    // As a child of the recogniser, the receiver goes away with it and takes the pending delay
    // along.
    watch_ = new QObject(this);
    DelayClock::schedule(minimumPressMs_, watch_, [this] {
        // Deletion is deferred so the receiver outlives its own callback.
        watch_->deleteLater();
        watch_ = nullptr;
        recognize();
    });
}

void LongPressGestureRecognizer::stopWatch()
{
    delete watch_.data();
}

void LongPressGestureRecognizer::recognize()
{
    recognized_ = true;
    QPointer<LongPressGestureRecognizer> self(this);
    emit recognizedLongPress();
    if (self)
        report(State::Began);
}

void LongPressGestureRecognizer::report(State state)
{
    state_ = state;
    // The action may take the view, and this recogniser, away.
    QPointer<LongPressGestureRecognizer> self(this);
    if (action_)
        action_(this);
    // Ended is visible only while the action runs.
    if (self && state == State::Ended)
        state_ = State::Possible;
}

} // namespace plat

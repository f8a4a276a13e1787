#include "platform/ui/PanGestureRecognizer.h"

#include "platform/ui/ScrollView.h"
#include "platform/ui/Touches.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <cmath>

namespace plat {

namespace {
// The finger's velocity is its movement over the last moments of the pan.
constexpr qint64 kVelocityWindowMs = 100;
} // namespace

PanGestureRecognizer::PanGestureRecognizer(QWidget* view, Action action)
    : QObject(view)
    , view_(view)
    , action_(std::move(action))
{
    clock_.start();
    // Touches on the view's subviews go to them, not to the view: the pan
    // sees them on their way.
    qApp->installEventFilter(this);
}

PanGestureRecognizer::~PanGestureRecognizer()
{
    qApp->removeEventFilter(this);
}

QPointF PanGestureRecognizer::translationInView(const QWidget*) const
{
    return state_ == State::Possible ? QPointF() : last_ - origin_;
}

void PanGestureRecognizer::setTranslation(const QPointF& translation, const QWidget*)
{
    origin_ = last_ - translation;
}

QPointF PanGestureRecognizer::velocityInView(const QWidget*) const
{
    if (samples_.size() < 2)
        return {};
    const Sample& first = samples_.first();
    const Sample& last = samples_.last();
    const qint64 ms = last.ms - first.ms;
    if (ms <= 0)
        return {};
    return (last.position - first.position) * 1000.0 / double(ms);
}

bool PanGestureRecognizer::watches(QWidget* widget) const
{
    if (!view_ || !widget || !view_->isVisible() || (widget != view_ && !view_->isAncestorOf(widget)))
        return false;
    // A scroll view inside the view keeps its own drags.
    for (QWidget* w = widget; w && w != view_; w = w->parentWidget())
        if (qobject_cast<ScrollView*>(w))
            return false;
    return true;
}

bool PanGestureRecognizer::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        || isCancellingTouch())
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (type == QEvent::MouseButtonPress) {
        // Qt hands an ignored press on to the parents: the first (deepest)
        // one inside the view starts the touch.
        QWidget* widget = asWidget(watched);
        if (!down_ && mouse->button() == Qt::LeftButton && widget && watches(widget))
            began(widget, mouse);
        return false;
    }
    if (!down_)
        return false;
    return type == QEvent::MouseMove ? moved(mouse) : ended(mouse);
}

void PanGestureRecognizer::began(QWidget* receiver, QMouseEvent* event)
{
    touchBegan();
    down_ = true;
    receiver_ = receiver;
    start_ = event->globalPosition();
    last_ = start_;
    origin_ = start_;
    samples_.clear();
    addSample(event);
}

bool PanGestureRecognizer::moved(QMouseEvent* event)
{
    const QPointF position = event->globalPosition();
    if (position == last_ && !samples_.isEmpty() && samples_.last().position == position)
        return state_ != State::Possible; // the same move handed on to a parent
    last_ = position;
    addSample(event);
    if (state_ == State::Possible) {
        const QPointF moved = position - start_;
        if (std::hypot(moved.x(), moved.y()) < kMinimumDistance)
            return false;
        // A widget inside the view that follows the finger itself keeps it.
        if (keepsDrag(receiver_, view_)) {
            down_ = false;
            return false;
        }
        // The translation counts from where the finger went down.
        origin_ = start_;
        takeTouchFrom(receiver_);
        report(State::Began);
        return true;
    }
    report(State::Changed);
    return true;
}

bool PanGestureRecognizer::ended(QMouseEvent* event)
{
    down_ = false;
    if (state_ == State::Possible)
        return false;
    const QPointF position = event->globalPosition();
    if (position != last_) {
        last_ = position;
        addSample(event);
    }
    QPointer<PanGestureRecognizer> self(this);
    report(State::Ended);
    if (self)
        state_ = State::Possible;
    return true;
}

void PanGestureRecognizer::addSample(QMouseEvent* event)
{
    const qint64 ms = timeOf(event);
    samples_.append({event->globalPosition(), ms});
    while (samples_.size() > 2 && ms - samples_.at(1).ms >= kVelocityWindowMs)
        samples_.removeFirst();
}

qint64 PanGestureRecognizer::timeOf(QMouseEvent* event) const
{
    // Events made by the app itself may carry no time stamp.
    return event->timestamp() != 0 ? qint64(event->timestamp()) : clock_.elapsed();
}

void PanGestureRecognizer::report(State state)
{
    state_ = state;
    if (action_)
        action_(this);
}

void PanGestureRecognizer::takeTouchFrom(QWidget* receiver)
{
    cancelTouch(receiver);
}

} // namespace plat

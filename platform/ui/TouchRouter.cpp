#include "platform/ui/TouchRouter.h"

#include "platform/ui/ScrollView.h"
#include "platform/ui/Touches.h"
#include "platform/ui/View.h"

#include <QApplication>
#include <QMouseEvent>

#include <cstdlib>
#include <utility>

namespace plat {

TouchRouter::TouchRouter(QObject* parent) : QObject(parent)
{
    clock_.start();
}

void TouchRouter::install()
{
    // The application owns the router: it goes with it.
    static QPointer<TouchRouter> instance;
    if (instance || !qApp)
        return;
    instance = new TouchRouter(qApp);
    qApp->installEventFilter(instance);
}

bool TouchRouter::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::MouseMove
         && type != QEvent::MouseButtonRelease)
        || isCancellingTouch())
        return false;
    QWidget* widget = asWidget(watched);
    if (!widget)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (mouse->button() == Qt::LeftButton)
            pressed(widget, mouse);
        return false;
    case QEvent::MouseMove:
        return down_ && (mouse->buttons() & Qt::LeftButton) && moved(mouse);
    default:
        return down_ && mouse->button() == Qt::LeftButton && released(mouse);
    }
}

void TouchRouter::pressed(QWidget* target, QMouseEvent* event)
{
    const QPoint at = event->globalPosition().toPoint();
    // Qt hands an ignored press on to the parents, each as a copy with the
    // same time and place: only the first (the deepest widget) starts it.
    if (down_ && at == downAt_ && event->timestamp() == downTime_)
        return;
    touchBegan();
    down_ = true;
    decided_ = false;
    handedOver_ = false;
    target_ = target;
    taker_ = nullptr;
    downAt_ = at;
    downTime_ = event->timestamp();
}

bool TouchRouter::moved(QMouseEvent* event)
{
    const QPoint at = event->globalPosition().toPoint();
    if (handedOver_) {
        if (taker_)
            taker_->followTouch(at, timeOf(event));
        return true;
    }
    if (decided_ || !isBeyondTouchSlop(at - downAt_))
        return false;
    decided_ = true;
    ScrollView* taker = takerFor(at - downAt_);
    if (!taker)
        return false;
    handOver(taker, event);
    return true;
}

bool TouchRouter::released(QMouseEvent* event)
{
    down_ = false;
    if (!handedOver_)
        return false;
    handedOver_ = false;
    if (QPointer<ScrollView> taker = std::exchange(taker_, nullptr))
        taker->releaseTouch(event->globalPosition().toPoint(), timeOf(event));
    return true;
}

ScrollView* TouchRouter::takerFor(const QPoint& moved) const
{
    const Qt::Orientation way = std::abs(moved.x()) > std::abs(moved.y()) ? Qt::Horizontal : Qt::Vertical;
    ScrollView* taker = nullptr;
    for (QWidget* w = target_; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        auto* view = qobject_cast<View*>(w);
        // A finger held into a long press stays with it.
        if (view && view->longPressRecognized())
            return nullptr;
        auto* scroll = qobject_cast<ScrollView*>(w);
        if (!taker && scroll && scroll->canScrollAlong(way))
            taker = scroll;
    }
    // A widget on the way to it that follows the finger itself keeps it.
    return taker && keepsDrag(target_, taker) ? nullptr : taker;
}

void TouchRouter::handOver(ScrollView* taker, QMouseEvent* event)
{
    handedOver_ = true;
    taker_ = taker;
    // Everything that followed the touch until now (the scroll view too)
    // hears it cancelled, then the scroll view takes it over.
    cancelTouch(target_);
    if (taker_)
        taker_->takeTouch(downAt_, event->globalPosition().toPoint(), timeOf(event));
}

qint64 TouchRouter::timeOf(QMouseEvent* event) const
{
    // Events made by the app itself may carry no time stamp.
    return event->timestamp() != 0 ? qint64(event->timestamp()) : clock_.elapsed();
}

} // namespace plat

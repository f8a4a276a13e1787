#include "platform/ui/LongPressGestureRecognizer.h"

#include "platform/ui/View.h"

#include <QMouseEvent>

namespace plat {

namespace {
constexpr int kAllowableMovement = 10;
}

LongPressGestureRecognizer::LongPressGestureRecognizer(QWidget* view, double minimumPressDuration, Handler handler)
    : QObject(view)
    , view_(view)
    , minimum_(minimumPressDuration)
    , handler_(std::move(handler))
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (handler_)
            handler_(boundsPoint(pressPoint_));
    });
    view->installEventFilter(this);
}

QPoint LongPressGestureRecognizer::boundsPoint(const QPoint& widgetPoint) const
{
    if (const auto* view = qobject_cast<const View*>(view_.data()))
        return widgetPoint + view->boundsOrigin();
    return widgetPoint;
}

bool LongPressGestureRecognizer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != view_)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            pressPoint_ = mouse->position().toPoint();
            timer_.start(int(minimum_ * 1000));
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if ((mouse->position().toPoint() - pressPoint_).manhattanLength() > kAllowableMovement)
            timer_.stop();
        break;
    }
    case QEvent::MouseButtonRelease:
    case QEvent::Hide:
        timer_.stop();
        break;
    default:
        break;
    }
    return false;
}

bool LongPressGestureRecognizer::longPress(const QPoint& location)
{
    if (!view_ || !handler_ || isViewHidden(view_))
        return false;
    QPoint widgetPoint = location;
    if (const auto* view = qobject_cast<const View*>(view_.data()))
        widgetPoint -= view->boundsOrigin();
    if (!view_->rect().contains(widgetPoint))
        return false;
    QWidget* window = view_->window();
    QWidget* hit = hitTest(window, view_->mapTo(window, widgetPoint));
    if (!hit || (hit != view_ && !view_->isAncestorOf(hit)))
        return false;
    handler_(location);
    return true;
}

} // namespace plat

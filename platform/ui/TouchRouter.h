#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QPointer>

class QMouseEvent;
class QWidget;

namespace plat {

class ScrollView;

// Decides, once for each press, whether it is a tap or a drag, as a phone
// does: a finger that moves past the touch slop inside a scroll view is
// handed to the innermost scroll view under it that can scroll the way it
// moves (a horizontal pager inside a vertical list takes sideways drags,
// the list the others). Everything that followed the touch until then (a
// view with a tap handler, a button, a row, long presses) is cancelled (a
// TouchCancelEvent, platform/ui/Touches.h), and the scroll view gets the
// rest of the touch; nothing else sees its moves or its lift. A press that
// stays within the slop is left alone, and so is one that became a long
// press first, one that a widget on the way keeps (keepsDrag()) or one that
// no scroll view can follow.
//
// One router watches the whole app (an application event filter), made by
// the first scroll view and owned by the application.
class TouchRouter : public QObject {
    Q_OBJECT
public:
    static void install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TouchRouter(QObject* parent);

    void pressed(QWidget* target, QMouseEvent* event);
    bool moved(QMouseEvent* event);
    bool released(QMouseEvent* event);
    // The innermost scroll view at or above the press that can scroll along
    // the finger's way, unless the touch is already a long press.
    ScrollView* takerFor(const QPoint& moved) const;
    void handOver(ScrollView* taker, QMouseEvent* event);
    qint64 timeOf(QMouseEvent* event) const;

    bool down_ = false;
    bool decided_ = false;
    bool handedOver_ = false;
    QPointer<QWidget> target_;
    QPointer<ScrollView> taker_;
    QPoint downAt_;
    quint64 downTime_ = 0;
    QElapsedTimer clock_;
};

} // namespace plat

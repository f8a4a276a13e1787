#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>

#include <functional>

class QWidget;

namespace plat {

// A press held still on a view for a minimum time: the handler runs once,
// when the press has lasted that long (the gesture's "began"), with the
// point in the view's bounds coordinates (content coordinates for a scroll
// view). A press that lifts or moves more than 10 points before then is no
// long press. The recogniser belongs to its view.
class LongPressGestureRecognizer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const QPoint& location)>;

    LongPressGestureRecognizer(QWidget* view, double minimumPressDuration, Handler handler);

    double minimumPressDuration() const { return minimum_; }

    // Test hook: a finger holds still at `location` (bounds coordinates) for
    // the minimum time. Does nothing (and answers false) when the view is
    // hidden or covered there, as a finger would find it.
    bool longPress(const QPoint& location);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPoint boundsPoint(const QPoint& widgetPoint) const;

    QPointer<QWidget> view_;
    double minimum_;
    Handler handler_;
    QTimer timer_;
    QPoint pressPoint_;
};

} // namespace plat

#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace plat {

// Two fingers moving apart or together on a view: the scale runs from 1 at
// the start of the pinch (2 is twice as far apart). The action is called
// when the pinch begins, at every change and when it ends; it reads state()
// and scale(). On this machine a touchpad's zoom gesture, or the wheel with
// Ctrl held, pinches the view it is attached to.
class PinchGestureRecognizer : public QObject {
    Q_OBJECT
public:
    enum class State { Possible, Began, Changed, Ended };
    using Action = std::function<void(PinchGestureRecognizer* recognizer)>;

    PinchGestureRecognizer(QWidget* view, Action action);

    State state() const { return state_; }
    qreal scale() const { return scale_; }
    QWidget* view() const { return view_; }

    // Test hook: one pinch whose scale passes through `scales` (the first
    // begins it, the others change it), then the fingers lift.
    void pinch(const QList<qreal>& scales);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void report(State state, qreal scale);

    QPointer<QWidget> view_;
    Action action_;
    State state_ = State::Possible;
    qreal scale_ = 1;
};

} // namespace plat

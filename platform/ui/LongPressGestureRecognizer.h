#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>

namespace plat {

// A finger held on a view. Once it has stayed down for the minimum duration
// without moving further than the allowed distance, the recogniser begins
// and calls its action; moving the finger then calls it again (changed) and
// lifting it ends the gesture (ended). The action reads state() to tell the
// reports apart. A view owns the recognisers added to it and feeds them its
// touches; a touch that became a long press is no tap of the view. The
// minimum duration runs on the delay clock (DelayClock), so a test that
// moves that clock decides how long the finger stayed, whatever the
// machine's load.
class LongPressGestureRecognizer : public QObject {
    Q_OBJECT
public:
    enum class State { Possible, Began, Changed, Ended, Failed };
    using Action = std::function<void(LongPressGestureRecognizer* recognizer)>;

    explicit LongPressGestureRecognizer(Action action);

    State state() const { return state_; }
    // The view it is added to.
    QWidget* view() const;

    int minimumPressDurationMs() const { return minimumPressMs_; }
    void setMinimumPressDurationMs(int ms) { minimumPressMs_ = ms; }
    int allowableMovement() const { return allowableMovement_; }
    void setAllowableMovement(int points) { allowableMovement_ = points; }

    // The finger's touches on the view (in its coordinates).
    void touchesBegan(const QPoint& point);
    void touchesMoved(const QPoint& point);
    void touchesEnded();
    // The touch went to another (a scroll view's drag): no long press
    // comes of it.
    void touchesCancelled();
    // Whether the touch under way (or the one just ended) was a long press.
    bool recognized() const { return recognized_; }
    // Where the finger went down (in the view's coordinates).
    QPoint location() const { return start_; }

signals:
    // The held finger has just become a long press, before the action hears
    // of it: the view stops its superviews from taking the touch as a tap.
    void recognizedLongPress();

public:
    // Test hooks, as a finger does it: down at the centre of the view (false
    // when the finger could not reach the view), and up again.
    bool touchDown();
    void touchUp();

private:
    void startWatch();
    void stopWatch();
    void recognize();
    void report(State state);

    Action action_;
    State state_ = State::Possible;
    // The receiver of the delay under way: deleting it calls the delay off.
    QPointer<QObject> watch_;
    QPoint start_;
    int minimumPressMs_ = 500;
    int allowableMovement_ = 10;
    bool down_ = false;
    bool recognized_ = false;
};

} // namespace plat

#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>

#include <functional>

class QMouseEvent;
class QWidget;

namespace plat {

// A finger dragged across a view (a pan). It watches the touches that land
// on the view or on anything inside it, except inside a scroll view there,
// which scrolls by itself. Once the finger has moved kMinimumDistance, the
// pan begins and calls its action; every further move calls it again
// (changed) and lifting the finger ends it (ended). The action reads
// state(), the translation since the pan began (which it may set back, to
// hear only of the new distance next time) and the velocity of the finger
// in points per second. A touch that became a pan is no tap of the view it
// began on: the views it went down on hear it cancelled. A widget inside
// the view that keeps its drags (platform/ui/Touches.h) keeps them from the
// pan too.
class PanGestureRecognizer : public QObject {
    Q_OBJECT
public:
    enum class State { Possible, Began, Changed, Ended };
    using Action = std::function<void(PanGestureRecognizer* recognizer)>;
    static constexpr int kMinimumDistance = 10;

    PanGestureRecognizer(QWidget* view, Action action);
    ~PanGestureRecognizer() override;

    State state() const { return state_; }
    QWidget* view() const { return view_; }

    // Views are never scaled here, so translation and velocity read the
    // same in every view's coordinates; `view` is where the caller wants
    // them.
    QPointF translationInView(const QWidget* view) const;
    void setTranslation(const QPointF& translation, const QWidget* view);
    QPointF velocityInView(const QWidget* view) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Sample {
        QPointF position;
        qint64 ms;
    };
    bool watches(QWidget* widget) const;
    void began(QWidget* receiver, QMouseEvent* event);
    bool moved(QMouseEvent* event);
    bool ended(QMouseEvent* event);
    void addSample(QMouseEvent* event);
    qint64 timeOf(QMouseEvent* event) const;
    void report(State state);
    // Cancels the touch for the widgets that took the press.
    void takeTouchFrom(QWidget* receiver);

    QPointer<QWidget> view_;
    Action action_;
    State state_ = State::Possible;
    bool down_ = false;
    QPointer<QWidget> receiver_;
    QPointF start_;
    QPointF origin_; // where a translation of zero is
    QPointF last_;
    QList<Sample> samples_;
    QElapsedTimer clock_;
};

} // namespace plat

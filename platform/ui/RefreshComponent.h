#pragma once

#include "platform/ui/View.h"
#include "platform/ui/WeakDelegate.h"

#include <QMap>
#include <QPointer>

namespace plat {

class ActivityIndicatorView;
class Label;
class RefreshComponent;
class ScrollView;

class RefreshComponentDelegate {
public:
    virtual ~RefreshComponentDelegate() = default;
    // The component began refreshing (a pull past its threshold, or
    // beginRefreshing() in code).
    virtual void refreshViewBeginRefreshing(RefreshComponent* refreshView) {}
};

// A pull-to-refresh strip attached to a scroll view: it lies outside the
// content (above it for a header, below it for a footer), follows the
// scroll position, and when the user lets go past its threshold it starts
// refreshing, stays in view and tells its delegate. It returns to idle when
// asked to end refreshing.
class RefreshComponent : public View {
    Q_OBJECT
public:
    enum class State { Idle, Pulling, Refreshing };

    ~RefreshComponent() override;

    // Adds the strip to the scroll view and starts following it; a component
    // is attached to one scroll view at a time.
    void attachTo(ScrollView* scrollView);
    // Stops following and takes the strip out of its scroll view.
    void detach();
    ScrollView* scrollView() const;

    void setDelegate(RefreshComponentDelegate* delegate) { delegate_ = delegate; }
    RefreshComponentDelegate* delegate() const { return delegate_.get(); }

    State state() const { return state_; }
    bool isRefreshing() const { return state_ == State::Refreshing; }
    void beginRefreshing();
    void endRefreshing();

    // How far the user pulls to start refreshing (the strip's height by default).
    int threshold() const { return threshold_ > 0 ? threshold_ : height(); }
    void setThreshold(int points) { threshold_ = points; }

    // The text shown in each state.
    void setTitle(const QString& title, State state);
    QString titleForState(State state) const { return titles_.value(state); }
    Label* stateLabel() const { return label_; }
    ActivityIndicatorView* spinner() const { return spinner_; }

signals:
    void stateChanged(plat::RefreshComponent::State state);

protected:
    explicit RefreshComponent(int height);

    // How far past its edge the content is pulled now (0 or more).
    virtual int pulledDistance() const = 0;
    // Where the strip lies in the content.
    virtual QRect placement() const = 0;
    // Keeps the strip in view while refreshing (or gives the room back).
    virtual void holdInView(bool hold) = 0;
    // Runs after each state change.
    virtual void stateDidChange(State old) {}

    void layoutSubviews() override;

private:
    void setState(State state);
    void follow();
    void released();

    QPointer<ScrollView> scrollView_;
    QList<QMetaObject::Connection> connections_;
    WeakDelegate<RefreshComponentDelegate> delegate_;
    State state_ = State::Idle;
    int threshold_ = 0;
    QMap<State, QString> titles_;
    Label* label_ = nullptr;
    ActivityIndicatorView* spinner_ = nullptr;
};

} // namespace plat

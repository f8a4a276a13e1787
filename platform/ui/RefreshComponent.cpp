/*
 * Turns a pull on a scroll view into a refresh. While the user drags, follow() compares the pulled
 * distance with the threshold and switches between Idle and Pulling; letting go past it makes
 * released() start the refresh, which tells the delegate. The Refreshing state then lasts until
 * endRefreshing() or detach() ends it. setState() keeps title, spinner and listeners in step with
 * the state.
 */
#include "platform/ui/RefreshComponent.h"

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

namespace plat {

RefreshComponent::RefreshComponent(int height) : View(QRect(0, 0, kScreenWidth, height))
{
    label_ = new Label(this);
    label_->setFont(Font::boldSystemFont(13));
    label_->setTextColor(Color::rgb(90, 90, 90));
    label_->setTextAlignment(Qt::AlignHCenter);
    spinner_ = new ActivityIndicatorView(ActivityIndicatorView::Style::Gray, this);
    setAutoresizingMask(FlexibleWidth);
}

RefreshComponent::~RefreshComponent()
{
    // Cut here because QObject would do it only after this class's members are gone.
    for (const auto& connection : connections_)
        disconnect(connection);
}

void RefreshComponent::attachTo(ScrollView* scrollView)
{
    if (scrollView_ == scrollView)
        return;
    detach();
    if (!scrollView)
        return;
    scrollView_ = scrollView;
    scrollView->addSubview(this);
    connections_ << connect(scrollView, &ScrollView::scrolled, this, [this] { follow(); })
                 << connect(scrollView, &ScrollView::draggingEnded, this, [this] { released(); });
    setFrame(placement());
    label_->setText(titles_.value(state_));
}

ScrollView* RefreshComponent::scrollView() const
{
    return scrollView_.data();
}

void RefreshComponent::detach()
{
    for (const auto& connection : connections_)
        disconnect(connection);
    connections_.clear();
    if (!scrollView_)
        return;
    // Comes before scrollView_ is cleared, so the hold is released while the scroll view is still
    // known.
    if (isRefreshing())
        holdInView(false);
    state_ = State::Idle;
    scrollView_ = nullptr;
    setParent(nullptr);
}

void RefreshComponent::beginRefreshing()
{
    if (isRefreshing())
        return;
    setState(State::Refreshing);
    holdInView(true);
    QPointer<RefreshComponent> self(this);
    // Called last, so a delegate that finishes at once can call endRefreshing() from here.
    if (delegate_)
        delegate_->refreshViewBeginRefreshing(this);
}

void RefreshComponent::endRefreshing()
{
    if (!isRefreshing())
        return;
    setState(State::Idle);
    holdInView(false);
}

void RefreshComponent::setTitle(const QString& title, State state)
{
    titles_[state] = title;
    if (state == state_)
        label_->setText(title);
}

void RefreshComponent::setState(State state)
{
    if (state == state_)
        return;
    const State old = state_;
    state_ = state;
    label_->setText(titles_.value(state));
    if (state == State::Refreshing)
        spinner_->startAnimating();
    else
        spinner_->stopAnimating();
    stateDidChange(old);
    emit stateChanged(state);
}

void RefreshComponent::follow()
{
    if (!scrollView_)
        return;
    const QRect where = placement();
    if (where != frame())
        setFrame(where);
    // Once the drag is over the state stays as it is, so the view gliding back does not undo it.
    if (isRefreshing() || !scrollView_->isDragging())
        return;
    // With a threshold of 60, a pull of 59 gives Idle and 60 gives Pulling.
    setState(pulledDistance() >= threshold() ? State::Pulling : State::Idle);
}

void RefreshComponent::released()
{
    if (!scrollView_ || isRefreshing())
        return;
    if (state_ == State::Pulling || pulledDistance() >= threshold())
        beginRefreshing();
}

void RefreshComponent::layoutSubviews()
{
    label_->setFrame(QRect(0, 0, width(), height()));
    const int side = 20;
    // Left of the middle: a component 320 wide and 50 high puts it at 60, 15.
    spinner_->setFrame(QRect(width() / 2 - 100, (height() - side) / 2, side, side));
}

} // namespace plat

/*
 * Places the strip just above a scroll view's content, measures the pull past the top, and holds
 * the strip open through the top inset.
 */
#include "platform/ui/RefreshHeader.h"

#include "platform/ui/ScrollView.h"

namespace plat {

RefreshHeader::RefreshHeader() : RefreshHeader(DefaultHeight) {}

RefreshHeader::RefreshHeader(int height) : RefreshComponent(height)
{
    setTitle(QStringLiteral("下拉刷新"), State::Idle);
    setTitle(QStringLiteral("释放即可刷新"), State::Pulling);
    setTitle(QStringLiteral("正在刷新…"), State::Refreshing);
}

int RefreshHeader::pulledDistance() const
{
    ScrollView* view = scrollView();
    if (!view)
        return 0;
    // The held share is not part of the resting edge: offset -100 with a top inset of 80, 60 of it
    // held, gives 100 - 20 = 80.
    return std::max(0, -view->contentOffset().y() - (view->contentInset().top - heldInset_));
}

QRect RefreshHeader::placement() const
{
    const int width = scrollView() ? scrollView()->width() : this->width();
    return QRect(0, -height(), width, height());
}

void RefreshHeader::holdInView(bool hold)
{
    ScrollView* view = scrollView();
    if (!view)
        return;
    EdgeInsets inset = view->contentInset();
    inset.top -= heldInset_;
    heldInset_ = hold ? height() : 0;
    inset.top += heldInset_;
    view->setContentInset(inset);
    // During a drag the offset is left to the finger; ScrollView::endDrag() settles it within the
    // new inset.
    if (view->isDragging())
        return;
    // Shows the strip while refreshing, and scrolls it away afterwards.
    if (hold)
        view->setContentOffset(QPoint(view->contentOffset().x(), -inset.top));
    else if (view->contentOffset().y() < -inset.top)
        view->setContentOffset(QPoint(view->contentOffset().x(), -inset.top));
}

} // namespace plat

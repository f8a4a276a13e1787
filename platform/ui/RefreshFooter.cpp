/*
 * Places the strip under a scroll view's content, measures how far the content is pulled past its
 * end, and holds the strip open through the bottom inset.
 */
#include "platform/ui/RefreshFooter.h"

#include "platform/ui/ScrollView.h"

namespace plat {

RefreshFooter::RefreshFooter() : RefreshComponent(DefaultHeight)
{
    setTitle(QStringLiteral("上拉加载更多"), State::Idle);
    setTitle(QStringLiteral("释放即可加载"), State::Pulling);
    setTitle(QStringLiteral("正在加载…"), State::Refreshing);
}

int RefreshFooter::pulledDistance() const
{
    ScrollView* view = scrollView();
    if (!view)
        return 0;
    // Content shorter than the view ends at offset 0: 300 high in a view of 500 gives max(0, -200)
    // = 0.
    const int end = std::max(0, view->contentSize().height() - view->height());
    return std::max(0, view->contentOffset().y() - end);
}

QRect RefreshFooter::placement() const
{
    ScrollView* view = scrollView();
    if (!view)
        return frame();
    return QRect(0, std::max(view->contentSize().height(), view->height()), view->width(), height());
}

void RefreshFooter::holdInView(bool hold)
{
    ScrollView* view = scrollView();
    if (!view)
        return;
    EdgeInsets inset = view->contentInset();
    // The share added earlier comes out first, so repeated calls do not add up.
    inset.bottom -= heldInset_;
    heldInset_ = hold ? height() : 0;
    inset.bottom += heldInset_;
    view->setContentInset(inset);
}

} // namespace plat

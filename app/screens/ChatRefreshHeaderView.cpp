/*
 * Sets the header's texts for three pull states and notes the time when a refresh ends.
 */
#include "app/screens/ChatRefreshHeaderView.h"

ChatRefreshHeaderView::ChatRefreshHeaderView() : plat::RefreshHeader(kBandHeight)
{
    setTitle(QStringLiteral("下拉可以加载"), State::Idle);
    setTitle(QStringLiteral("松开立即加载更多聊天记录"), State::Pulling);
    setTitle(QStringLiteral("正在加载"), State::Refreshing);
}

void ChatRefreshHeaderView::stateDidChange(State old)
{
    // Leaving Refreshing is what counts, whichever state comes next.
    if (old == State::Refreshing)
        lastUpdated_ = QDateTime::currentDateTime();
}

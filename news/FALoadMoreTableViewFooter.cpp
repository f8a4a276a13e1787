/*
 * Judges from a table's scroll position whether more rows are wanted and shows a spinner and text
 * to match. It starts switched off, so needLoadMore answers false until setEnable(true). It loads
 * nothing itself: the owner calls needLoadMore as the list scrolls and starts the request.
 */
#include "news/FALoadMoreTableViewFooter.h"

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

FALoadMoreTableViewFooter* FALoadMoreTableViewFooter::setupTableView(plat::TableView* tableView)
{
    auto* footer = new FALoadMoreTableViewFooter(tableView);
    if (tableView)
        tableView->setTableFooterView(footer);
    return footer;
}

FALoadMoreTableViewFooter::FALoadMoreTableViewFooter(plat::TableView* tableView)
    : plat::View(QRect(0, 0, 320, 60), nullptr)
    , tableView_(tableView)
{
    setBackgroundColor(plat::Color::clear());
    messageLabel_ = new plat::Label(rect(), this);
    messageLabel_->setText(QStringLiteral("正在加载"));
    messageLabel_->setFont(plat::Font::systemFont(15));
    messageLabel_->setTextColor(plat::Color::black());
    messageLabel_->setBackgroundColor(plat::Color::clear());
    messageLabel_->setTextAlignment(Qt::AlignCenter);
    messageLabel_->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
    messageLabel_->setHidden(true);
    indicator_ = new plat::ActivityIndicatorView(plat::ActivityIndicatorView::Style::Gray, this);
    indicator_->setHidesWhenStopped(true);
    indicator_->setFrame(QRect(48 - 10, 30 - 10, 20, 20));
}

void FALoadMoreTableViewFooter::setEnable(bool enable)
{
    enable_ = enable;
    if (!enable) {
        animating_ = false;
        indicator_->stopAnimating();
        messageLabel_->setHidden(true);
    }
}

bool FALoadMoreTableViewFooter::needLoadMore()
{
    if (!enable_ || !tableView_)
        return false;
    const int offset = tableView_->contentOffset().y();
    const int remaining = tableView_->contentSize().height() - (offset + tableView_->height());
    // With content 1000 high, a table of 400 and offset 450, 150 remain, so more is wanted; at
    // offset 400 exactly 200 remain and it is not. An unscrolled list never asks.
    const bool wanted = remaining > 0 && remaining < loadMorePoint_ && offset > 0;
    // Only a change touches the spinner, though the answer stays true on repeated calls, so the
    // caller must avoid asking twice for one page.
    if (wanted != animating_)
        showLoading(wanted);
    return wanted;
}

void FALoadMoreTableViewFooter::showLoading(bool show)
{
    animating_ = show;
    if (show)
        indicator_->startAnimating();
    else
        indicator_->stopAnimating();
    messageLabel_->setHidden(!show);
}

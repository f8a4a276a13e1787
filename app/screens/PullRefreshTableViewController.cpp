/*
 * Runs a pull-to-refresh header from the table's scroll callbacks. A drag sets isDragging_,
 * scrolling switches the label and arrow between pull and release, and the end of the drag either
 * starts loading or asks for more rows. While isLoading_ is set those callbacks do nothing, so
 * loading has to be ended by stopLoading(), which also takes away the room made for the header.
 */
#include "app/screens/PullRefreshTableViewController.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <QTransform>

PullRefreshTableViewController::PullRefreshTableViewController(plat::TableViewStyle style)
    : plat::TableViewController(style)
{
    setupStrings();
}

void PullRefreshTableViewController::setupStrings()
{
    textPull = QStringLiteral("下拉加载新数据...");
    textRelease = QStringLiteral("放开后加载数据...");
    textLoading = QStringLiteral("加载...");
}

void PullRefreshTableViewController::viewDidLoad()
{
    plat::TableViewController::viewDidLoad();
    addPullToRefreshHeader();
}

void PullRefreshTableViewController::addPullToRefreshHeader()
{
    // The negative y places the header just above the first row, out of sight until the list is
    // pulled down or its top inset makes room.
    refreshHeaderView = new plat::View(QRect(0, -RefreshHeaderHeight, 320, RefreshHeaderHeight));
    refreshHeaderView->setBackgroundColor(plat::Color::clear());

    refreshLabel = new plat::Label(QRect(0, 0, 320, RefreshHeaderHeight), refreshHeaderView);
    refreshLabel->setBackgroundColor(plat::Color::clear());
    refreshLabel->setFont(plat::Font::boldSystemFont(12));
    refreshLabel->setTextAlignment(Qt::AlignHCenter);

    refreshArrow = new plat::ImageView(plat::Image::named("arrow.png"), refreshHeaderView);
    refreshArrow->setFrame(QRect(16, 8, 27, 44));

    refreshSpinner = new plat::ActivityIndicatorView(plat::ActivityIndicatorView::Style::Gray, refreshHeaderView);
    refreshSpinner->setFrame(QRect(20, 20, 20, 20));
    refreshSpinner->setHidesWhenStopped(true);

    tableView()->addSubview(refreshHeaderView);
}

void PullRefreshTableViewController::turnArrow(bool turned)
{
    // The turn is applied to the picture now shown, so repeating it for the same state would flip
    // the arrow back. Scrolling calls this over and over, and only a change of state may get
    // through.
    if (turned == arrowTurned_ || !refreshArrow)
        return;
    arrowTurned_ = turned;
    refreshArrow->setImage(refreshArrow->image().transformed(QTransform().rotate(180)));
}

void PullRefreshTableViewController::scrollViewWillBeginDragging(plat::ScrollView*)
{
    if (isLoading_)
        return;
    isDragging_ = true;
}

void PullRefreshTableViewController::scrollViewDidScroll(plat::ScrollView* scrollView)
{
    if (isLoading_ || !isDragging_ || scrollView->contentOffset().y() >= 0)
        return;
    // An offset of -70 shows the release text with the arrow turned; -30 shows the pull text
    // again.
    if (scrollView->contentOffset().y() < -RefreshHeaderHeight) {
        refreshLabel->setText(textRelease);
        turnArrow(true);
    } else {
        refreshLabel->setText(textPull);
        turnArrow(false);
    }
}

void PullRefreshTableViewController::scrollViewDidEndDragging(plat::ScrollView* scrollView, bool)
{
    if (isLoading_)
        return;
    isDragging_ = false;
    const int y = scrollView->contentOffset().y();
    if (y <= -RefreshHeaderHeight) {
        startLoading();
        // showLoading() has hidden the arrow by now, so it is set upright unseen and is ready for
        // the next pull.
        turnArrow(false);
    } else if (y > scrollView->contentSize().height() - scrollView->height()) {
        // With content 1000 high in a view 400 high, offsets above 600 get here. Content shorter
        // than the view makes that limit negative, so a drag ending at 0 gets here too.
        triggerLoadMore();
    }
}

void PullRefreshTableViewController::startLoading()
{
    // The loading state comes first because an override of refresh() may call stopLoading() at
    // once; in the other order the screen would stay in the loading state.
    showLoading();
    refresh();
}

void PullRefreshTableViewController::showLoading()
{
    view(); // the header exists once the view is loaded
    isLoading_ = true;
    plat::EdgeInsets inset = tableView()->contentInset();
    inset.top = RefreshHeaderHeight;
    tableView()->setContentInset(inset);
    refreshLabel->setText(textLoading);
    refreshArrow->setHidden(true);
    refreshSpinner->startAnimating();
}

void PullRefreshTableViewController::stopLoading()
{
    view();
    isLoading_ = false;
    plat::EdgeInsets inset = tableView()->contentInset();
    inset.top = 0;
    tableView()->setContentInset(inset);
    // A list still under the finger is not moved; otherwise an offset left in the header's area,
    // such as -60, goes back to 0.
    if (!tableView()->isDragging() && tableView()->contentOffset().y() < 0)
        tableView()->setContentOffset(QPoint(tableView()->contentOffset().x(), 0));
    // The header keeps its loading look while it slides away and turns back
    // to "pull" when the slide ends, unless loading started again meanwhile.
    plat::after(
        kHeaderSlideMs,
        [this] {
            if (isLoading_)
                return;
            refreshLabel->setText(textPull);
            refreshArrow->setHidden(false);
            refreshSpinner->stopAnimating();
        },
        this);
}

void PullRefreshTableViewController::refresh()
{
    plat::after(
        2000, [this] { stopLoading(); }, this);
}

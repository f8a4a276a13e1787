#include "app/screens/SpeRefreshAndLoadViewController.h"

#include "app/screens/SpeCommonTableView.h"
#include "app/screens/SystemVersion.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/ui/Color.h"
#include "platform/ui/RefreshFooter.h"
#include "platform/ui/RefreshHeader.h"

SpeRefreshAndLoadViewController::SpeRefreshAndLoadViewController() = default;

SpeRefreshAndLoadViewController::~SpeRefreshAndLoadViewController()
{
    if (!tableView)
        return;
    // The subclass that answered for the rows is already gone here, while
    // giving back a running refresh's room still scrolls the table: the
    // table forgets its data source and delegate first and lays itself out
    // empty, asking nobody.
    tableView->setDataSource(nullptr);
    tableView->setDelegate(nullptr);
    tableView->reloadData();
    tableView->detachRefreshViews();
}

void SpeRefreshAndLoadViewController::initWithStyle(plat::TableViewStyle style, bool isNeedPullDown,
                                                    bool isNeedPullUpLoadMore, bool isNeedBottobBar)
{
    if (tableView)
        return;
    const QRect screen = plat::screenBounds();
    const QRect frame(0, SystemVersion::topBarHeight(), screen.width(),
                      screen.height() - 64 - (isNeedBottobBar ? 50 : 0));
    tableView = new SpeCommonTableView(frame, style, isNeedPullDown, isNeedPullUpLoadMore, isNeedBottobBar, this);
    tableView->setBackgroundColor(plat::Color::white());
    view();
    view()->addSubview(tableView);
    if (plat::RefreshHeader* header = tableView->_header) {
        // The first refresh, on the next pass of the event loop (after the
        // creation has returned), whether or not the screen is shown yet.
        QPointer<plat::RefreshHeader> guard(header);
        plat::after(
            0,
            [guard] {
                if (guard)
                    guard->beginRefreshing();
            },
            this);
    }
}

void SpeRefreshAndLoadViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
}

void SpeRefreshAndLoadViewController::refreshViewBeginRefreshing(plat::RefreshComponent* refreshView)
{
    const bool isHeader = tableView && refreshView == tableView->_header;
    if (isHeader) {
        const quint64 number = ++headerRefreshNumber_;
        QPointer<plat::RefreshHeader> header(tableView->_header);
        // Ends this refresh only: one that ended meanwhile and a later one
        // are left alone.
        plat::after(
            refreshTimeLimitMs(),
            [this, header, number] {
                if (header && number == headerRefreshNumber_ && header->isRefreshing())
                    header->endRefreshing();
            },
            this);
    }
    requestData(isHeader);
}

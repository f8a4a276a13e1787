#include "app/screens/ChatRefreshHeaderView.h"
#include "app/screens/PullRefreshTableViewController.h"
#include "app/screens/SpeCommonTableView.h"
#include "app/screens/SpeRefreshAndLoadViewController.h"
#include "tests/support/AppTest.h"

#include "platform/dispatch/DelayClock.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshFooter.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/Window.h"

#include <QElapsedTimer>
#include <QPointer>

#include <memory>

namespace {

// A list screen that records its refreshes and never ends one itself unless told.
class RecordingList : public SpeRefreshAndLoadViewController, public plat::TableViewDataSource {
public:
    explicit RecordingList(int limitMs = 30000) : limitMs_(limitMs) {}
    QList<bool> requests;
    int rows = 30;

    void requestData(bool isRefresh) override { requests << isRefresh; }
    int numberOfRowsInSection(plat::TableView*, int) override { return rows; }
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView* table, const plat::IndexPath&) override
    {
        auto* cell = table->dequeueReusableCellWithIdentifier("r");
        return cell ? cell : new plat::TableViewCell(plat::TableViewCellStyle::Default, "r");
    }

protected:
    void viewDidLoad() override
    {
        SpeRefreshAndLoadViewController::viewDidLoad();
        tableView->setDataSource(this); // the table exists when the view loads
    }
    int refreshTimeLimitMs() const override { return limitMs_; }

private:
    int limitMs_;
};

// Rows and scrolling for a list screen, kept apart from the screen so that
// a question asked after the screen's own part is gone is counted instead of
// reaching a half-destroyed object.
class RowsOutliving : public plat::TableViewDataSource, public plat::TableViewDelegate {
public:
    bool screenGone = false;
    int askedAfterwards = 0;

    int numberOfRowsInSection(plat::TableView*, int) override { return note(30); }
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView* table, const plat::IndexPath&) override
    {
        note(0);
        auto* cell = table->dequeueReusableCellWithIdentifier("r");
        return cell ? cell : new plat::TableViewCell(plat::TableViewCellStyle::Default, "r");
    }
    qreal heightForRowAtIndexPath(plat::TableView*, const plat::IndexPath&) override { return note(44); }
    void scrollViewDidScroll(plat::ScrollView*) override { note(0); }

private:
    int note(int answer)
    {
        if (screenGone)
            ++askedAfterwards;
        return answer;
    }
};

// A list screen whose rows come from `rows`; its own part ends by telling them.
class ListOverRows : public SpeRefreshAndLoadViewController {
public:
    explicit ListOverRows(RowsOutliving& rows) : rows_(rows) {}
    ~ListOverRows() override { rows_.screenGone = true; }

protected:
    void viewDidLoad() override
    {
        SpeRefreshAndLoadViewController::viewDidLoad();
        tableView->setDataSource(&rows_);
        tableView->setDelegate(&rows_);
    }

private:
    RowsOutliving& rows_;
};

// The older table screen with a short list.
class OlderList : public PullRefreshTableViewController {
public:
    int loadMore = 0;
    int refreshes = 0;
    bool customRefresh = false;
    int numberOfRowsInSection(plat::TableView*, int) override { return 3; }
    void triggerLoadMore() override { ++loadMore; }
    void refresh() override
    {
        ++refreshes;
        if (!customRefresh)
            PullRefreshTableViewController::refresh();
    }
};

} // namespace

class RefreshingListsTest : public testsupport::AppTest {
protected:
    void show(plat::ViewController* screen)
    {
        window = std::make_unique<plat::Window>();
        window->setRootViewController(new plat::NavigationController(screen));
        window->makeKeyAndVisible();
    }
    std::unique_ptr<plat::Window> window;
};

TEST_F(RefreshingListsTest, AListWithPullDownRefreshesOnceByItselfEvenUnshownAndLeavesRoomForItsBars)
{
    auto* list = SpeRefreshAndLoadViewController::create<RecordingList>(plat::TableViewStyle::Plain, true, true, false);
    EXPECT_TRUE(list->requests.isEmpty()); // not inside the creation
    ASSERT_TRUE(testsupport::waitUntil([&] { return !list->requests.isEmpty(); }));
    EXPECT_EQ(list->requests, QList<bool>{true});
    EXPECT_TRUE(list->tableView->_header->isRefreshing());
    EXPECT_FALSE(list->tableView->_footer->isRefreshing());
    EXPECT_EQ(list->tableView->frame(), QRect(0, 64, 320, 568 - 64));
    EXPECT_EQ(list->tableView->parentWidget(), list->view());
    delete list;

    auto* quiet =
        SpeRefreshAndLoadViewController::create<RecordingList>(plat::TableViewStyle::Plain, false, true, true);
    show(quiet);
    EXPECT_EQ(quiet->tableView->_header, nullptr);
    EXPECT_EQ(quiet->tableView->frame(), QRect(0, 64, 320, 568 - 64 - 50));
    quiet->tableView->reloadData();
    const int end = quiet->tableView->contentSize().height() - quiet->tableView->height();
    quiet->tableView->setContentOffset(QPoint(0, end));
    quiet->tableView->drag(QPoint(0, -60));
    EXPECT_EQ(quiet->requests, QList<bool>{false});
}

TEST_F(RefreshingListsTest, TheLimitEndsOnlyThePullDownItWasSetForAndNeverAPullUp)
{
    constexpr int limit = 400;
    auto* list =
        SpeRefreshAndLoadViewController::create<RecordingList>(plat::TableViewStyle::Plain, true, true, false, limit);
    show(list);
    plat::RefreshHeader* header = list->tableView->_header;
    plat::RefreshFooter* footer = list->tableView->_footer;
    QElapsedTimer clock;
    ASSERT_TRUE(testsupport::waitUntil([&] { return header->isRefreshing(); }));
    clock.start();
    header->endRefreshing(); // the subclass ends the first refresh early

    // Pulled again halfway through the first refresh's limit.
    ASSERT_TRUE(testsupport::waitUntil([&] { return clock.elapsed() >= limit / 2; }));
    list->tableView->drag(QPoint(0, 80));
    ASSERT_TRUE(header->isRefreshing());
    const qint64 secondStarted = clock.elapsed();
    footer->beginRefreshing();

    // When the first limit runs out the second refresh goes on...
    ASSERT_TRUE(testsupport::waitUntil([&] { return clock.elapsed() >= limit + 100; }));
    EXPECT_TRUE(header->isRefreshing());
    // ...until its own limit; the pull-up is never ended by one.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !header->isRefreshing(); }));
    EXPECT_GE(clock.elapsed() - secondStarted, limit - 20);
    EXPECT_TRUE(footer->isRefreshing());
    EXPECT_EQ(list->requests, (QList<bool>{true, true, false}));
}

// A list closed while its pull-down still runs gives the strip's room back
// as it goes, which scrolls the table: nothing of that may reach the
// subclass, whose part of the screen is already gone by then.
TEST_F(RefreshingListsTest, AListClosedDuringARefreshAsksItsSubclassNothingOnTheWayOut)
{
    RowsOutliving rows;
    auto* list =
        SpeRefreshAndLoadViewController::create<ListOverRows>(plat::TableViewStyle::Plain, true, true, false, rows);
    show(list);
    ASSERT_TRUE(testsupport::waitUntil([&] { return list->tableView->_header->isRefreshing(); }));
    ASSERT_LT(list->tableView->contentOffset().y(), 0) << "the strip is held in view";
    window.reset();
    EXPECT_TRUE(rows.screenGone);
    EXPECT_EQ(rows.askedAfterwards, 0);
}

// A popped screen is deleted on a later pass of the event loop; its window
// may close before that. The screen's view (and table) left the stack with
// it, so they stay until the screen goes, and it goes quietly.
TEST_F(RefreshingListsTest, AListPoppedAsItsWindowClosesKeepsItsTableUntilItGoes)
{
    show(new plat::ViewController);
    auto* list = SpeRefreshAndLoadViewController::create<RecordingList>(plat::TableViewStyle::Plain, true, true, false);
    auto* navigation = qobject_cast<plat::NavigationController*>(window->rootViewController());
    ASSERT_NE(navigation, nullptr);
    navigation->pushViewController(list, false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !list->requests.isEmpty(); }));
    QPointer<RecordingList> popped(list);
    ASSERT_EQ(navigation->popViewControllerAnimated(false), list);

    window.reset();
    ASSERT_TRUE(popped) << "deleted on a later pass";
    EXPECT_NE(popped->tableView, nullptr);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !popped; }));
}

TEST_F(RefreshingListsTest, TheChatTableCarriesTheChatHeaderWithItsTexts)
{
    SpeCommonTableView chat(QRect(0, 0, 320, 400));
    auto* header = qobject_cast<ChatRefreshHeaderView*>(chat._header);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->delegate(), nullptr);
    EXPECT_EQ(chat._footer, nullptr);
    EXPECT_EQ(header->stateLabel()->text(), QStringLiteral("下拉可以加载"));
    header->beginRefreshing();
    EXPECT_EQ(header->stateLabel()->text(), QStringLiteral("正在加载"));
    EXPECT_FALSE(header->lastUpdatedTime().isValid());
    header->endRefreshing();
    EXPECT_TRUE(header->lastUpdatedTime().isValid());
    EXPECT_EQ(header->titleForState(plat::RefreshComponent::State::Pulling),
              QStringLiteral("松开立即加载更多聊天记录"));

    SpeCommonTableView bare(QRect(0, 0, 320, 400), plat::TableViewStyle::Grouped);
    EXPECT_EQ(bare._header, nullptr);
    EXPECT_EQ(bare._footer, nullptr);
}

TEST_F(RefreshingListsTest, TheOlderListLoadsFromSixtyPointsAndOtherwiseAsksForMore)
{
    auto* list = new OlderList();
    list->customRefresh = true;
    show(list);
    plat::TableView* table = list->tableView();
    EXPECT_EQ(list->refreshHeaderView->frame(), QRect(0, -60, 320, 60));

    // A short list: a small pull-down ends above -60, which asks for more.
    table->drag(QPoint(0, 59));
    EXPECT_FALSE(list->isLoading());
    EXPECT_EQ(list->loadMore, 1);
    EXPECT_EQ(list->refreshLabel->text(), list->textPull);

    table->drag(QPoint(0, 60));
    EXPECT_TRUE(list->isLoading());
    EXPECT_EQ(list->refreshes, 1);
    EXPECT_EQ(list->refreshLabel->text(), QStringLiteral("加载..."));
    EXPECT_EQ(table->contentInset().top, 60);
    EXPECT_TRUE(list->refreshArrow->isHidden());
    table->drag(QPoint(0, 100)); // drags change nothing while loading
    EXPECT_EQ(list->refreshes, 1);
    EXPECT_EQ(list->loadMore, 1);
    // The header slides away in 0.3 s and keeps its loading look until the
    // slide ends.
    plat::DelayClock::setManual(true);
    list->stopLoading();
    EXPECT_FALSE(list->isLoading());
    EXPECT_EQ(table->contentInset().top, 0);
    plat::DelayClock::advance(299);
    EXPECT_EQ(list->refreshLabel->text(), QStringLiteral("加载..."));
    EXPECT_TRUE(list->refreshArrow->isHidden());
    EXPECT_TRUE(list->refreshSpinner->isAnimating());
    plat::DelayClock::advance(1);
    EXPECT_EQ(list->refreshLabel->text(), QStringLiteral("下拉加载新数据..."));
    EXPECT_FALSE(list->refreshArrow->isHidden());
    EXPECT_FALSE(list->refreshSpinner->isAnimating());
    // A pull that starts loading again before a slide ends keeps the loading look.
    list->stopLoading();
    table->drag(QPoint(0, 60));
    ASSERT_TRUE(list->isLoading());
    plat::DelayClock::advance(300);
    EXPECT_EQ(list->refreshLabel->text(), QStringLiteral("加载..."));
    EXPECT_TRUE(list->refreshSpinner->isAnimating());
    list->stopLoading();
    plat::DelayClock::advance(300);
    plat::DelayClock::setManual(false);
    EXPECT_EQ(list->refreshes, 2);

    // The default refresh closes the header two seconds later.
    list->customRefresh = false;
    QElapsedTimer clock;
    clock.start();
    list->startLoading();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !list->isLoading(); }));
    EXPECT_GE(clock.elapsed(), 1900);
}

/*
 * Drives a pull-to-refresh header and footer on one table, by simulated drags and by calls in
 * code, and checks their state, the table's insets and offset, and what the delegate hears. Each
 * test calls show() first, since the table and both components are null until then. One Rows
 * object is the table's data source and the delegate of both components, so its list of begun
 * refreshes holds header and footer starts in the order they came.
 */
#include "platform/ui/Label.h"
#include "platform/ui/RefreshFooter.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "tests/support/AppTest.h"

#include <memory>

using plat::RefreshComponent;

namespace {

class Rows : public plat::TableViewDataSource, public plat::RefreshComponentDelegate {
public:
    int count = 30;
    QList<RefreshComponent*> began;

    int numberOfRowsInSection(plat::TableView*, int) override { return count; }
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView* table, const plat::IndexPath&) override
    {
        auto* cell = table->dequeueReusableCellWithIdentifier("r");
        // New cells carry the identifier asked for above, so the table can hand them back later.
        return cell ? cell : new plat::TableViewCell(plat::TableViewCellStyle::Default, "r");
    }
    void refreshViewBeginRefreshing(RefreshComponent* view) override { began << view; }
};

} // namespace

class RefreshTest : public testsupport::AppTest {
protected:
    void show(int rows)
    {
        source.count = rows;
        window = std::make_unique<plat::Window>();
        table = new plat::TableView(QRect(0, 64, 320, 504), plat::TableViewStyle::Plain);
        window->addSubview(table);
        table->setDataSource(&source);
        header = new plat::RefreshHeader();
        footer = new plat::RefreshFooter();
        header->attachTo(table);
        footer->attachTo(table);
        header->setDelegate(&source);
        footer->setDelegate(&source);
        window->makeKeyAndVisible();
        table->reloadData();
    }

    // Declared before the window, so it is destroyed after it: the table and both components are
    // given its address.
    Rows source;
    std::unique_ptr<plat::Window> window;
    plat::TableView* table = nullptr;
    plat::RefreshHeader* header = nullptr;
    plat::RefreshFooter* footer = nullptr;
};

TEST_F(RefreshTest, AHeaderPulledPastItsThresholdRefreshesAndStaysInViewUntilEnded)
{
    show(30);
    EXPECT_EQ(header->stateLabel()->text(), QStringLiteral("下拉刷新"));

    table->drag(QPoint(0, 59)); // short of the threshold
    EXPECT_EQ(header->state(), RefreshComponent::State::Idle);
    EXPECT_TRUE(source.began.isEmpty());
    EXPECT_EQ(table->contentOffset().y(), 0);

    // One point more than the drag before: 60 is the smallest whole pull that starts a refresh,
    // and the offset of -60 checked below keeps that much room open above the rows.
    table->drag(QPoint(0, 60));
    EXPECT_EQ(header->state(), RefreshComponent::State::Refreshing);
    EXPECT_EQ(header->stateLabel()->text(), QStringLiteral("正在刷新…"));
    EXPECT_EQ(source.began, (QList<RefreshComponent*>{header}));
    EXPECT_EQ(table->contentOffset().y(), -60);

    // Pulls while refreshing start nothing more.
    table->drag(QPoint(0, 100));
    EXPECT_EQ(source.began.size(), 1);

    header->endRefreshing();
    EXPECT_EQ(header->state(), RefreshComponent::State::Idle);
    EXPECT_EQ(table->contentInset().top, 0);
    EXPECT_EQ(table->contentOffset().y(), 0);
}

TEST_F(RefreshTest, AFooterRefreshesWhenPulledPastTheEndAndBeginRefreshingInCodeTellsTheDelegate)
{
    show(30);
    // The largest offset at which content still fills the table; dragging up 44 from here pulls
    // exactly the footer's room past the end.
    const int end = table->contentSize().height() - table->height();
    table->setContentOffset(QPoint(0, end));
    table->drag(QPoint(0, -44));
    EXPECT_EQ(footer->state(), RefreshComponent::State::Refreshing);
    EXPECT_EQ(header->state(), RefreshComponent::State::Idle);
    EXPECT_EQ(table->contentInset().bottom, 44);
    footer->endRefreshing();
    EXPECT_EQ(table->contentInset().bottom, 0);

    header->beginRefreshing();
    EXPECT_TRUE(header->isRefreshing());
    EXPECT_EQ(table->contentOffset().y(), -60); // shown
    EXPECT_EQ(source.began, (QList<RefreshComponent*>{footer, header}));

    // A detached component follows the table no more and gives its room back.
    header->detach();
    EXPECT_EQ(table->contentInset().top, 0);
    EXPECT_EQ(header->scrollView(), nullptr);
    // `began` still holds the address of the deleted header, so from here on only its size is
    // compared.
    delete header;
    table->drag(QPoint(0, 80));
    EXPECT_EQ(source.began.size(), 2);
}

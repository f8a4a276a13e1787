#include "platform/dispatch/DelayClock.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "tests/support/AppTest.h"
#include "tests/support/Waits.h"
#include "tests/support/WindowClicks.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSet>

#include <memory>

using plat::IndexPath;
using plat::TableView;
using plat::TableViewCell;

namespace {

// Rows of texts in sections; records what the table asked and told.
class ListSource : public plat::TableViewDataSource, public plat::TableViewDelegate {
public:
    QList<QStringList> sections;
    QStringList calls;
    QSet<TableViewCell*> madeCells;
    bool editable = true;
    bool removeOnDelete = true;
    IndexPath vetoSelection;
    // Cells with a long press of their own (as a list of chats has), which
    // record the text of the row they show.
    bool cellsTakeLongPresses = false;
    QStringList cellHolds;
    // A new cell for every row, as some screens make them.
    bool neverDequeues = false;

    int numberOfSectionsInTableView(TableView*) override { return int(sections.size()); }
    int numberOfRowsInSection(TableView*, int section) override { return int(sections.value(section).size()); }
    TableViewCell* cellForRowAtIndexPath(TableView* table, const IndexPath& ip) override
    {
        TableViewCell* cell = neverDequeues ? nullptr : table->dequeueReusableCellWithIdentifier("row");
        if (!cell) {
            cell = new TableViewCell(plat::TableViewCellStyle::Subtitle, "row");
            madeCells.insert(cell);
            if (cellsTakeLongPresses) {
                QPointer<TableViewCell> held(cell);
                cell->setLongPressHandler(
                    [this, held](const QPoint&) {
                        if (held)
                            cellHolds << held->textLabel()->text();
                    },
                    200);
            }
        }
        cell->textLabel()->setText(sections[ip.section][ip.row]);
        return cell;
    }
    QString titleForHeaderInSection(TableView*, int section) override
    {
        return QStringLiteral("第%1组").arg(section + 1);
    }
    bool canEditRowAtIndexPath(TableView*, const IndexPath&) override { return editable; }
    void commitEditingStyle(TableView* table, plat::TableViewCellEditingStyle, const IndexPath& ip) override
    {
        calls << "commit " + ip.toString();
        if (removeOnDelete) {
            sections[ip.section].removeAt(ip.row);
            table->deleteRowsAtIndexPaths({ip});
        }
    }
    IndexPath willSelectRowAtIndexPath(TableView*, const IndexPath& ip) override
    {
        calls << "willSelect " + ip.toString();
        return ip == vetoSelection ? IndexPath{} : ip;
    }
    void didSelectRowAtIndexPath(TableView*, const IndexPath& ip) override { calls << "didSelect " + ip.toString(); }
    void didDeselectRowAtIndexPath(TableView*, const IndexPath& ip) override
    {
        calls << "didDeselect " + ip.toString();
    }
};

QStringList rows(int count, const QString& prefix = QStringLiteral("行"))
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << prefix + QString::number(i);
    return list;
}

} // namespace

class TableViewTest : public testsupport::AppTest {
protected:
    void TearDown() override
    {
        plat::DelayClock::setManual(false);
        AppTest::TearDown();
    }
    void show()
    {
        window = std::make_unique<plat::Window>();
        table = new TableView(window->rect(), plat::TableViewStyle::Plain);
        window->addSubview(table);
        table->setDataSource(&source);
        table->setDelegate(&source);
        window->makeKeyAndVisible();
    }

    ListSource source;
    std::unique_ptr<plat::Window> window;
    TableView* table = nullptr;
};

TEST_F(TableViewTest, OnlyRowsInViewHaveCellsAndCellsAreReusedWhileScrolling)
{
    source.sections = {rows(10000)};
    show();
    EXPECT_EQ(table->numberOfSections(), 1);
    EXPECT_EQ(table->numberOfRowsInSection(0), 10000);
    // 568 points of 44-point rows under a 22-point header.
    EXPECT_EQ(table->indexPathsForVisibleRows().size(), 13);
    EXPECT_EQ(table->contentSize().height(), 22 + 10000 * 44);

    for (int y = 0; y < 5000; y += 200)
        table->setContentOffset(QPoint(0, y));
    table->scrollToRowAtIndexPath(IndexPath{0, 9999}, plat::TableViewScrollPosition::Bottom, false);
    EXPECT_LE(source.madeCells.size(), 16);
    ASSERT_NE(table->cellForRowAtIndexPath(IndexPath{0, 9999}), nullptr);
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath{0, 9999})->textLabel()->text(), QStringLiteral("行9999"));
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath{0, 0}), nullptr);
    EXPECT_EQ(table->indexPathForRowAtPoint(QPoint(10, 22 + 44 * 5000 + 3)), (IndexPath{0, 5000}));

    source.sections = {rows(3, "新")};
    table->reloadData();
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);
    EXPECT_EQ(table->contentOffset().y(), 0); // the offset came back within the shorter list
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath{0, 2})->textLabel()->text(), QStringLiteral("新2"));
}

// A data source that makes a new cell for every row it is asked for (with a
// reuse identifier it never dequeues) scrolled through 100,000 rows: the
// cells that went out of view do not pile up.
TEST_F(TableViewTest, CellsNeverDequeuedDoNotPileUpWhileScrolling)
{
    source.sections = {rows(100000)};
    source.neverDequeues = true;
    show();
    for (int y = 0; y < 44 * 3000; y += 44 * 6)
        table->setContentOffset(QPoint(0, y));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_GT(source.madeCells.size(), 1000);
    // A screenful in view (13 or 14 rows) and the pool.
    EXPECT_LE(table->findChildren<TableViewCell*>().size(), 14 + plat::ReusableCells<TableViewCell>::MaxPooled);
}

TEST_F(TableViewTest, TapsSelectThroughTheDelegateAndCodeSelectionTellsNothing)
{
    source.sections = {rows(5), rows(5)};
    show();
    EXPECT_TRUE(table->tapRowAtIndexPath(IndexPath{0, 1}));
    EXPECT_TRUE(table->tapRowAtIndexPath(IndexPath{1, 3}));
    EXPECT_EQ(source.calls, (QStringList{"willSelect [0, 1]", "didSelect [0, 1]", "willSelect [1, 3]",
                                         "didDeselect [0, 1]", "didSelect [1, 3]"}));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{1, 3}));
    EXPECT_TRUE(table->cellForRowAtIndexPath(IndexPath{1, 3})->isSelected());
    EXPECT_FALSE(table->cellForRowAtIndexPath(IndexPath{0, 1})->isSelected());

    source.calls.clear();
    source.vetoSelection = IndexPath{0, 0};
    EXPECT_TRUE(table->tapRowAtIndexPath(IndexPath{0, 0}));
    EXPECT_EQ(source.calls, QStringList{"willSelect [0, 0]"});
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{1, 3}));

    source.calls.clear();
    table->deselectRowAtIndexPath(IndexPath{1, 3}, true);
    table->selectRowAtIndexPath(IndexPath{0, 4}, false, plat::TableViewScrollPosition::None);
    EXPECT_TRUE(source.calls.isEmpty());
    EXPECT_EQ(table->indexPathsForSelectedRows(), QList<IndexPath>{(IndexPath{0, 4})});

    // With several selectable rows a second tap deselects.
    table->setAllowsMultipleSelection(true);
    table->tapRowAtIndexPath(IndexPath{0, 2});
    table->tapRowAtIndexPath(IndexPath{0, 2});
    EXPECT_EQ(source.calls.last(), "didDeselect [0, 2]");
    EXPECT_EQ(table->indexPathsForSelectedRows(), QList<IndexPath>{(IndexPath{0, 4})});

    // Rows that do not exist are not tapped.
    EXPECT_FALSE(table->tapRowAtIndexPath(IndexPath{0, 5}));
    EXPECT_FALSE(table->tapRowAtIndexPath(IndexPath{2, 0}));
}

TEST_F(TableViewTest, SwipeOffersTheDeleteAndItsButtonCommitsIt)
{
    source.sections = {rows(5)};
    show();
    table->selectRowAtIndexPath(IndexPath{0, 4}, false, plat::TableViewScrollPosition::None);

    EXPECT_TRUE(table->swipeToDeleteRowAtIndexPath(IndexPath{0, 1}));
    TableViewCell* cell = table->cellForRowAtIndexPath(IndexPath{0, 1});
    ASSERT_NE(cell->deleteConfirmationButton(), nullptr);
    EXPECT_EQ(cell->deleteConfirmationButton()->currentTitle(), QStringLiteral("删除"));
    EXPECT_TRUE(table->tapDeleteConfirmationButton());

    EXPECT_EQ(source.calls, QStringList{"commit [0, 1]"});
    EXPECT_EQ(table->numberOfRowsInSection(0), 4);
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath{0, 1})->textLabel()->text(), QStringLiteral("行2"));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 3})); // the selection followed its row

    // A data source whose counts do not match the update does not break the
    // table: it reloads.
    source.removeOnDelete = false;
    source.sections[0].removeLast();
    table->deleteRowsAtIndexPaths({IndexPath{0, 0}, IndexPath{0, 1}});
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);

    // Rows the data source does not let edit offer nothing.
    source.editable = false;
    EXPECT_FALSE(table->swipeToDeleteRowAtIndexPath(IndexPath{0, 0}));
}

TEST_F(TableViewTest, EditingModeShowsDeleteButtonsOnEditableRows)
{
    source.sections = {rows(3)};
    show();
    table->setEditing(true);
    TableViewCell* cell = table->cellForRowAtIndexPath(IndexPath{0, 2});
    ASSERT_NE(cell->deleteConfirmationButton(), nullptr);
    EXPECT_FALSE(cell->deleteConfirmationButton()->isHidden());
    EXPECT_TRUE(table->tapRowAtIndexPath(IndexPath{0, 0}));
    EXPECT_TRUE(table->indexPathsForSelectedRows().isEmpty()); // no selection while editing
    EXPECT_TRUE(cell->deleteConfirmationButton()->tap());
    EXPECT_EQ(source.calls, QStringList{"commit [0, 2]"});
    table->setEditing(false);
    EXPECT_TRUE(table->cellForRowAtIndexPath(IndexPath{0, 0})->deleteConfirmationButton()->isHidden());
}

TEST_F(TableViewTest, HeadersAndTableHeaderViewPlaceTheRows)
{
    source.sections = {rows(2), rows(2)};
    show();
    auto* header = new plat::View(QRect(0, 0, 320, 100));
    table->setTableHeaderView(header);
    EXPECT_EQ(table->rectForHeaderInSection(0), QRect(0, 100, 320, 22));
    EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath{0, 0}), QRect(0, 122, 320, 44));
    EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath{1, 0}), QRect(0, 122 + 88 + 22, 320, 44));
    auto* title = table->headerViewForSection(1) ? table->headerViewForSection(1)->findChild<plat::Label*>() : nullptr;
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("第2组"));
    // Cells lie where their rows are once the content scrolls.
    table->setContentOffset(QPoint(0, 50));
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath{0, 0})->frame(), QRect(0, 122, 320, 44));
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath{0, 0})->geometry().top(), 72);
}

TEST(UiTableViewCellTest, AValue1CellKeepsItsTitleWholeAndCutsALongDetail)
{
    struct Case {
        const char* name;
        QString detail;
        bool detailWhole;
    };
    const QList<Case> cases = {
        {"short detail", QStringLiteral("5人"), true},
        {"long detail", QStringLiteral("三年级二班家长委员会春季活动筹备小组的群"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TableViewCell cell(plat::TableViewCellStyle::Value1);
        cell.resize(320, 44);
        cell.textLabel()->setText(QStringLiteral("群组名称"));
        cell.detailTextLabel()->setText(c.detail);
        cell.layoutIfNeeded();
        const QRect title = cell.textLabel()->geometry();
        const QRect detail = cell.detailTextLabel()->geometry();
        EXPECT_GE(title.width(), cell.textLabel()->sizeThatFits(QSize()).width());
        EXPECT_LT(title.right(), detail.left());
        EXPECT_EQ(detail.width() >= cell.detailTextLabel()->sizeThatFits(QSize()).width(), c.detailWhole);
    }
}

TEST_F(TableViewTest, ALongPressOnAScrolledRowReachesTheTablesHandlerAndIsNoTap)
{
    // The finger lands on a row's cell; the long press belongs to the table,
    // which gets it with where it was in its own coordinates. The holds are
    // on the test's clock: a loaded machine lengthens no touch.
    plat::DelayClock::setManual(true);
    source.sections = {rows(40)};
    show();
    table->setContentOffset(QPoint(0, 44 * 10));
    QList<IndexPath> held;
    table->setLongPressHandler(
        [&](const QPoint& at) { held << table->indexPathForRowAtPoint(at + table->contentOffset()); }, 200);
    const QPoint onRow12 = table->rectForRowAtIndexPath(IndexPath{0, 12}).center() - table->contentOffset();
    source.calls.clear();
    ASSERT_TRUE(plat::pressAt(table, onRow12, 200));
    EXPECT_EQ(held, QList<IndexPath>{(IndexPath{0, 12})});
    EXPECT_TRUE(source.calls.isEmpty()); // no selection
    EXPECT_FALSE(table->cellForRowAtIndexPath(IndexPath{0, 12})->isHighlighted());

    // A touch just short of the minimum is still a tap of the row.
    ASSERT_TRUE(plat::pressAt(table, onRow12, 199));
    EXPECT_EQ(held.size(), 1);
    EXPECT_EQ(source.calls, (QStringList{"willSelect [0, 12]", "didSelect [0, 12]"}));
}

TEST_F(TableViewTest, ARowWhoseCellTakesLongPressesIsTappedHeldAndScrolledThroughTheCell)
{
    // The cell watches the touch for its long press; a short one is still the
    // row's tap and a drag still scrolls the table, whether the touch comes
    // from the test hook or from the display through the window. The holds
    // are on the test's clock: a loaded machine lengthens no touch.
    plat::DelayClock::setManual(true);
    source.sections = {rows(40)};
    source.cellsTakeLongPresses = true;
    show();
    const QPoint onRow3 = table->rectForRowAtIndexPath(IndexPath{0, 3}).center();
    struct Way {
        const char* name;
        std::function<bool(int holdMs)> touch;
    };
    const QList<Way> ways = {
        {"test hook", [&](int holdMs) { return plat::pressAt(table, onRow3, holdMs); }},
        {"display", [&](int holdMs) { return testsupport::clickThroughWindow(table, onRow3, holdMs); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        source.calls.clear();
        source.cellHolds.clear();
        ASSERT_TRUE(way.touch(199));
        EXPECT_EQ(source.calls, (QStringList{"willSelect [0, 3]", "didSelect [0, 3]"}));
        EXPECT_TRUE(source.cellHolds.isEmpty());
        table->deselectRowAtIndexPath(IndexPath{0, 3}, false);

        source.calls.clear();
        ASSERT_TRUE(way.touch(200));
        EXPECT_EQ(source.cellHolds, QStringList{QStringLiteral("行3")});
        EXPECT_TRUE(source.calls.isEmpty()); // a long press is no tap
        EXPECT_FALSE(table->cellForRowAtIndexPath(IndexPath{0, 3})->isHighlighted());

        // A quick touch ends the watch at once: no long press comes later.
        source.cellHolds.clear();
        ASSERT_TRUE(way.touch(0));
        plat::DelayClock::advance(300);
        ASSERT_TRUE(testsupport::drainMainQueue());
        EXPECT_TRUE(source.cellHolds.isEmpty());
        table->deselectRowAtIndexPath(IndexPath{0, 3}, false);
    }

    source.calls.clear();
    ASSERT_TRUE(testsupport::dragThroughWindow(table, onRow3 + QPoint(0, 200), QPoint(0, -200)));
    EXPECT_GT(table->contentOffset().y(), 100);
    EXPECT_TRUE(source.calls.isEmpty());
}

#include "albums/YeltGridView.h"
#include "albums/YeltGridViewDefaultCell.h"

#include "tests/support/AppTest.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/Waits.h"
#include "tests/support/WindowClicks.h"

#include "platform/ui/RemoteImageView.h"
#include "platform/ui/Window.h"

#include <memory>

namespace {

// A data source and delegate that count what the grid asks of them.
class Source : public QObject, public YeltGridViewDataSource, public YeltGridViewDelegate {
public:
    qint64 count = 0;
    int refreshes = 0;
    int loadMores = 0;
    QList<qint64> selected;
    QList<qint64> doubleTapped;
    bool reusing = false; // takes the cells the grid gives back
    int made = 0;
    QString pictures; // when set, each cell shows <pictures><index>.png

    qint64 numberOfCellsInGridView(YeltGridView*) override { return count; }
    YeltGridViewCell* cellAtIndex(YeltGridView* grid, qint64 index) override
    {
        YeltGridViewCell* cell = reusing ? grid->dequeueReusableCell() : nullptr;
        if (!cell) {
            ++made;
            cell = new YeltGridViewDefaultCell();
        }
        if (!pictures.isEmpty())
            static_cast<YeltGridViewDefaultCell*>(cell)->setImageURL(QUrl(pictures + QString("%1.png").arg(index)),
                                                                     QPixmap());
        return cell;
    }
    void loadMoreForGrid() override { ++loadMores; }
    void RefreshGrid() override { ++refreshes; }
    bool canLoadMoreForGrid() override { return true; }
    void didSelectCell(YeltGridView*, YeltGridViewCell*, qint64 index) override { selected << index; }
    void didDoubleTapCell(YeltGridView*, YeltGridViewCell*, qint64 index) override { doubleTapped << index; }
};

class YeltGridViewTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        window = std::make_unique<plat::Window>();
        grid = new YeltGridView(QRect(0, 0, 300, 450), window.get());
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        window.reset();
        AppTest::TearDown();
    }
    void lay(qint64 count, int style, quint64 columns, quint64 rows = 3)
    {
        source.count = count;
        grid->setLayoutStyle(style);
        grid->setNumberOfColumns(columns);
        grid->setNumberOfRows(rows);
        grid->setCellMargin(0);
        grid->setDataSource(&source);
        grid->setDelegate(&source);
        grid->layoutIfDirty();
    }

    Source source;
    std::unique_ptr<plat::Window> window;
    YeltGridView* grid = nullptr;
};

TEST_F(YeltGridViewTest, CellsFillRowsOrPagesAndTheContentFitsThem)
{
    struct Case {
        const char* name;
        qint64 count;
        int style;
        quint64 columns;
        quint64 rows;
        quint64 pages;
        quint64 totalRows;
        QSize content;
        QRect lastCell;
    };
    // 300 x 450: three rows of 150.
    const QList<Case> cases{
        {"rows, 3 columns, 7 cells", 7, 0, 3, 3, 1, 3, QSize(300, 450), QRect(0, 300, 100, 150)},
        {"pages, 2 x 3, 7 cells", 7, 1, 2, 3, 2, 3, QSize(600, 450), QRect(300, 0, 150, 150)},
        {"rows, 3 columns, 6 cells", 6, 0, 3, 3, 1, 2, QSize(300, 300), QRect(200, 150, 100, 150)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lay(c.count, c.style, c.columns, c.rows);
        EXPECT_EQ(grid->numberOfPages(), c.pages);
        EXPECT_EQ(grid->numberOfTatalRows(), c.totalRows);
        EXPECT_EQ(grid->scrollView()->contentSize(), c.content);
        ASSERT_EQ(grid->cells().size(), c.count);
        EXPECT_EQ(grid->cells().last()->frame(), c.lastCell);
        EXPECT_EQ(grid->cells().last()->index(), c.count - 1);
    }
    // The margin insets every cell within its slot.
    grid->setCellMargin(10);
    grid->layoutIfDirty();
    EXPECT_EQ(grid->cells().first()->frame(), QRect(10, 10, 80, 130));
    // An empty source clears the cells; no source keeps them.
    lay(0, 0, 3);
    EXPECT_TRUE(grid->cells().isEmpty());
}

TEST_F(YeltGridViewTest, PullsAndScrollsAskOnceUntilTheWorkIsReportedFinished)
{
    lay(30, 0, 3);
    ASSERT_GT(grid->scrollView()->contentSize().height(), 450);
    plat::ScrollView* scroll = grid->scrollView();

    // Exactly 70 asks for nothing.
    ASSERT_TRUE(scroll->drag(QPoint(0, 70)));
    scroll->setContentOffset(QPoint(0, 0));
    EXPECT_EQ(source.refreshes, 0);

    ASSERT_TRUE(scroll->drag(QPoint(0, 71)));
    EXPECT_EQ(source.refreshes, 1);
    EXPECT_TRUE(grid->isRefresh());
    ASSERT_TRUE(scroll->drag(QPoint(0, 90)));
    EXPECT_EQ(source.refreshes, 1) << "a second pull while refreshing";
    grid->isRefreshFinished();
    ASSERT_TRUE(scroll->drag(QPoint(0, 90)));
    EXPECT_EQ(source.refreshes, 2);

    scroll->setContentOffset(QPoint(0, 0));
    ASSERT_TRUE(scroll->drag(QPoint(0, -71), true));
    EXPECT_EQ(source.loadMores, 1);
    ASSERT_TRUE(scroll->drag(QPoint(0, -200), true));
    EXPECT_EQ(source.loadMores, 1) << "scrolling on while loading more";
    grid->loadMoreFinished();
    ASSERT_TRUE(scroll->drag(QPoint(0, -200), true));
    EXPECT_EQ(source.loadMores, 2);
}

TEST_F(YeltGridViewTest, ATapSelectsLaterAndADoubleTapOnlyDoubleTaps)
{
    lay(6, 0, 3);
    YeltGridViewCell* second = grid->cells().at(1);
    ASSERT_TRUE(second->tap());
    ASSERT_TRUE(second->tap());
    YeltGridViewCell* fifth = grid->cells().at(4);
    ASSERT_TRUE(fifth->tap());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !source.selected.isEmpty(); }));
    EXPECT_EQ(source.doubleTapped, QList<qint64>{1});
    EXPECT_EQ(source.selected, QList<qint64>{4});
}

// Only the cells near the visible part exist (the screen and one screen
// beyond each edge): scrolling hands the cells that leave back to the data
// source for the rows that come near, each at its own index and frame.
TEST_F(YeltGridViewTest, OnlyCellsNearTheVisiblePartExistAndScrollingReusesThem)
{
    source.reusing = true;
    lay(300, 0, 3);
    auto indexes = [&] {
        QList<qint64> shown;
        for (YeltGridViewCell* cell : grid->cells()) {
            EXPECT_TRUE(cell->isNearVisible());
            EXPECT_EQ(cell->frame(), QRect(cell->index() % 3 * 100, cell->index() / 3 * 150, 100, 150));
            shown << cell->index();
        }
        return shown;
    };
    auto range = [](qint64 first, qint64 last) {
        QList<qint64> all;
        for (qint64 i = first; i <= last; ++i)
            all << i;
        return all;
    };
    // The screen (3 rows) and one screen below it.
    EXPECT_EQ(indexes(), range(0, 17));
    EXPECT_EQ(source.made, 18);

    // Row 66 at the top: rows 63 to 71 are near.
    grid->scrollView()->setContentOffset(QPoint(0, 150 * 66));
    EXPECT_EQ(indexes(), range(189, 215));
    // Back to the top: no cell is made for the rows that come back.
    grid->scrollView()->setContentOffset(QPoint(0, 0));
    EXPECT_EQ(indexes(), range(0, 17));
    EXPECT_EQ(source.made, 27) << "at most the cells near at once";
    // Step by step through the whole grid and back.
    for (int y = 0; y <= 150 * 97; y += 75)
        grid->scrollView()->setContentOffset(QPoint(0, y));
    for (int y = 150 * 97; y >= 0; y -= 75)
        grid->scrollView()->setContentOffset(QPoint(0, y));
    EXPECT_EQ(indexes(), range(0, 17));
    EXPECT_LE(source.made, 30);
    EXPECT_EQ(grid->scrollView()->findChildren<YeltGridViewCell*>().size(), source.made) << "every cell kept is reused";
}

// While a finger drags the grid only the cells in view fetch their pictures;
// those near it wait until it comes to rest, so the pictures a fling stops on
// are not queued behind the ones it passed.
TEST_F(YeltGridViewTest, WhileTheGridMovesOnlyTheCellsInViewFetchTheirPictures)
{
    testsupport::HttpStandIn server;
    server.setFallback(testsupport::StandInReply::text("", "image/png").heldBack());
    source.reusing = true;
    source.pictures = server.baseUrl();
    lay(300, 0, 3);
    const auto fetching = [&](bool inView) {
        const QRect seen(grid->scrollView()->contentOffset(), grid->scrollView()->size());
        QList<qint64> cells;
        for (YeltGridViewCell* cell : grid->cells()) {
            if (static_cast<YeltGridViewDefaultCell*>(cell)->backgroundView()->isLoading()
                && seen.intersects(cell->frame()) == inView)
                cells << cell->index();
        }
        std::sort(cells.begin(), cells.end());
        return cells;
    };
    // At rest the screen and the one below it are on their way.
    EXPECT_EQ(fetching(true).size(), 9);
    EXPECT_EQ(fetching(false).size(), 9);

    {
        testsupport::WindowDrag drag(grid, QPoint(150, 420));
        drag.moveBy(QPoint(0, -400), 10, 5);
        // Rows 2 to 5 in view: their cells fetch, none of the rows near them.
        ASSERT_EQ(grid->scrollView()->contentOffset().y(), 400);
        EXPECT_EQ(fetching(true).size(), 12);
        EXPECT_EQ(fetching(false), QList<qint64>{});
    }
    // Come to rest: the near rows follow.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !fetching(false).isEmpty(); }));
    server.releaseHeld();
}

} // namespace

/*
 * Checks where a flow layout puts items, which items get cells, how cells are reused, and what
 * taps and deletions do. Items acts as both data source and delegate: the grid asks it for counts
 * and cells, and it dequeues tiles that come from the factory registered in SetUp. Tests change
 * the item list first and then tell the grid, by showing it, reloading it or naming the deleted
 * paths. Frames and offsets are in content coordinates.
 */
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Label.h"
#include "tests/support/AppTest.h"

#include <QSet>

using plat::CollectionView;
using plat::CollectionViewCell;
using plat::IndexPath;

namespace {

// A tile with a label and a button of its own.
class Tile : public CollectionViewCell {
public:
    Tile()
    {
        label = new plat::Label(QRect(0, 0, 60, 20), contentView());
        button = new plat::Button(QRect(0, 30, 40, 20), contentView());
        // The tile counts its own button's taps, so a test can tell a tap that reached the button
        // from one that selected the item.
        button->addTarget([this] { ++buttonTaps; });
    }
    void prepareForReuse() override { ++reuses; }
    plat::Label* label;
    plat::Button* button;
    int buttonTaps = 0;
    int reuses = 0;
};

class Items : public plat::CollectionViewDataSource, public plat::CollectionViewDelegate {
public:
    QStringList items;
    QList<IndexPath> selected;
    // A set of distinct tiles: a reused tile adds nothing, so its size is the number of tiles
    // really created.
    QSet<Tile*> made;
    int numberOfItemsInSection(CollectionView*, int) override { return int(items.size()); }
    CollectionViewCell* cellForItemAtIndexPath(CollectionView* grid, const IndexPath& ip) override
    {
        // The cast holds because the factory registered under "tile" makes nothing but Tile
        // objects.
        auto* tile = static_cast<Tile*>(grid->dequeueReusableCellWithReuseIdentifier("tile", ip));
        made.insert(tile);
        // Set on every request, since a reused tile still carries the text of the item it showed
        // before.
        tile->label->setText(items.at(ip.row));
        return tile;
    }
    void didSelectItemAtIndexPath(CollectionView*, const IndexPath& ip) override { selected << ip; }
};

// In a grid 320 wide this gives exactly three columns: 10 + 3 * 100 + 10 = 320.
plat::CollectionViewFlowLayout grid100()
{
    plat::CollectionViewFlowLayout layout;
    layout.itemSize = QSize(100, 100);
    layout.minimumLineSpacing = 0;
    layout.minimumInteritemSpacing = 0;
    layout.sectionInset = {10, 10, 10, 10};
    return layout;
}

QStringList names(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QStringLiteral("成员%1").arg(i);
    return list;
}

class UiCollectionViewTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        grid = std::make_unique<CollectionView>(QRect(0, 0, 320, 300), grid100());
        grid->registerCellFactory("tile", [] { return new Tile; });
        grid->setDataSource(&source);
        grid->setDelegate(&source);
    }
    // Declared before the grid, which is given a pointer to it, so it is destroyed after the grid.
    Items source;
    std::unique_ptr<CollectionView> grid;
};

} // namespace

TEST_F(UiCollectionViewTest, AFlowLayoutFillsLinesInsideTheInsetAndSpreadsTheirSpareRoom)
{
    struct Case {
        const char* name;
        int width;
        plat::CollectionViewFlowLayout layout;
        int count;
        QList<QRect> frames;
        int contentHeight;
    };
    plat::CollectionViewFlowLayout spaced;
    spaced.itemSize = QSize(60, 40);
    spaced.minimumLineSpacing = 8;
    spaced.minimumInteritemSpacing = 10;
    spaced.sectionInset = {5, 0, 5, 0};
    const QList<Case> cases = {
        // Three tiles fill 300 points exactly; the fourth starts a new line.
        {"exact",
         320,
         grid100(),
         4,
         {QRect(10, 10, 100, 100), QRect(110, 10, 100, 100), QRect(210, 10, 100, 100), QRect(10, 110, 100, 100)},
         220},
        // 100 points hold one 60-point item with 10 between: one a line.
        {"one a line", 100, spaced, 2, {QRect(0, 5, 60, 40), QRect(0, 53, 60, 40)}, 98},
        // 210 points hold three items (60 + 10 + 60 + 10 + 60), the 10 left
        // over spread as 5 more between; the short last line keeps that.
        {"spread",
         210,
         spaced,
         5,
         {QRect(0, 5, 60, 40), QRect(75, 5, 60, 40), QRect(150, 5, 60, 40), QRect(0, 53, 60, 40),
          QRect(75, 53, 60, 40)},
         98},
        {"empty", 320, grid100(), 0, {}, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid->resize(c.width, 300);
        grid->setLayout(c.layout);
        source.items = names(c.count);
        grid->reloadData();
        ASSERT_EQ(grid->numberOfItemsInSection(0), c.count);
        for (int i = 0; i < c.count; ++i)
            EXPECT_EQ(grid->rectForItemAtIndexPath({0, i}), c.frames.at(i)) << i;
        // The height is both insets plus the lines and the gaps between them: 5 + 40 + 8 + 40 + 5
        // = 98 for two spaced lines, and 10 + 10 = 20 with no items at all.
        EXPECT_EQ(grid->contentSize().height(), c.contentHeight);
    }
}

TEST_F(UiCollectionViewTest, OnlyItemsInViewHaveCellsAndScrolledOutCellsAreReused)
{
    source.items = names(30); // ten lines of 100 points, 300 in view
    grid->show();
    EXPECT_EQ(grid->visibleCells().size(), 9); // lines at 10, 110, 210
    const int made = int(source.made.size());
    grid->setContentOffset(QPoint(0, 500));
    // Lines from 410 to 810 are in view; the ones that left were reused.
    EXPECT_EQ(grid->indexPathsForVisibleItems().first(), (IndexPath{0, 12}));
    // The view now spans 500 to 800 and touches four lines, those starting at 410, 510, 610 and
    // 710. That needs 12 cells; the 9 existing ones are reused and 3 are made. Four lines of three
    // items lie above, so the first visible item is 12.
    EXPECT_EQ(int(source.made.size()), made + 3);
    auto* tile = static_cast<Tile*>(grid->cellForItemAtIndexPath({0, 12}));
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->label->text(), QStringLiteral("成员12"));
    EXPECT_EQ(grid->indexPathForCell(tile), (IndexPath{0, 12}));
    EXPECT_EQ(grid->indexPathForItemAtPoint(QPoint(150, 450)), (IndexPath{0, 13}));
    EXPECT_FALSE(grid->indexPathForItemAtPoint(QPoint(5, 450)).isValid()); // in the inset
}

TEST_F(UiCollectionViewTest, ATapSelectsAnItemButATapOnAButtonInsideStaysWithTheButton)
{
    source.items = names(4);
    grid->show();
    ASSERT_TRUE(grid->tapItemAtIndexPath({0, 1}));
    EXPECT_EQ(source.selected, QList<IndexPath>{(IndexPath{0, 1})});
    EXPECT_TRUE(grid->cellForItemAtIndexPath({0, 1})->isSelected());
    // There are only four items, so this tap is refused and selects nothing.
    EXPECT_FALSE(grid->tapItemAtIndexPath({0, 9}));

    auto* tile = static_cast<Tile*>(grid->cellForItemAtIndexPath({0, 2}));
    ASSERT_TRUE(tile->button->tap());
    EXPECT_EQ(tile->buttonTaps, 1);
    // Still just the first selection: neither the refused tap nor the tap on the button added one.
    EXPECT_EQ(source.selected.size(), 1);
}

TEST_F(UiCollectionViewTest, DeletingAnItemMovesTheRestUpAndCountsThatDoNotAddUpReload)
{
    source.items = names(4);
    grid->show();
    source.items.removeAt(1);
    // The list has already shrunk from 4 to 3, which matches one deletion.
    grid->deleteItemsAtIndexPaths({{0, 1}});
    EXPECT_EQ(grid->numberOfItemsInSection(0), 3);
    auto* moved = static_cast<Tile*>(grid->cellForItemAtIndexPath({0, 1}));
    ASSERT_NE(moved, nullptr);
    // 成员2 stood at index 2 and has moved up into the gap; the old last index no longer has a cell.
    EXPECT_EQ(moved->label->text(), QStringLiteral("成员2"));
    EXPECT_EQ(grid->cellForItemAtIndexPath({0, 3}), nullptr);

    // The data source lost two items but the grid is told of one.
    source.items = names(1);
    // The grid held 3 items and is told of one deletion, which would leave 2, but the source now
    // has 1. The source's count wins.
    grid->deleteItemsAtIndexPaths({{0, 0}});
    EXPECT_EQ(grid->numberOfItemsInSection(0), 1);
    EXPECT_EQ(grid->visibleCells().size(), 1);
}

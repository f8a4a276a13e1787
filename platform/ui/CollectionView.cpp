/*
 * Lays the items of a data source out in lines that scroll vertically, with cells only for the
 * items in sight. reloadData() has computeLayout() ask for counts and sizes and fill frames_, in
 * content coordinates; layoutVisibleCells() then compares frames_ with the scrolled area and lets
 * cells_ keep, drop or request cells. Scrolling repeats only the second step, a new layout of the
 * view both. Loading waits for the first show or the first query that needs it. Mouse events and
 * tapItemAtIndexPath() meet in performTap(), which keeps at most one item in selected_.
 */
#include "platform/ui/CollectionView.h"

#include "platform/ui/UiLog.h"

#include <QMouseEvent>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace plat {

CollectionViewCell::CollectionViewCell(QWidget* parent) : View(parent)
{
    contentView_ = new View(this);
}

void CollectionViewCell::layoutSubviews()
{
    setFrameOf(contentView_, rect());
}

CollectionView::CollectionView(const QRect& frame, const CollectionViewFlowLayout& layout, QWidget* parent)
    : ScrollView(frame, parent)
    , layout_(layout)
{
    setAlwaysBounceVertical(true);
}

CollectionView::~CollectionView() = default;

void CollectionView::setLayout(const CollectionViewFlowLayout& layout)
{
    layout_ = layout;
    // Before the first load there is nothing to redo; that load will read the new layout.
    if (loaded_)
        reloadData();
}

void CollectionView::setDataSource(CollectionViewDataSource* dataSource)
{
    dataSource_ = dataSource;
    // The next show or query loads from the new source, at once if the view is visible.
    loaded_ = false;
    if (isVisible())
        ensureLoaded();
}

void CollectionView::setDelegate(CollectionViewDelegate* delegate)
{
    gridDelegate_ = delegate;
    ScrollView::setDelegate(delegate);
    // The delegate answers for sizes and spacings, so a new one can move every item.
    if (loaded_)
        reloadData();
}

void CollectionView::registerCellFactory(const QString& identifier, std::function<CollectionViewCell*()> factory)
{
    cells_.registerFactory(identifier, std::move(factory));
}

CollectionViewCell* CollectionView::dequeueReusableCellWithReuseIdentifier(const QString& identifier, const IndexPath&)
{
    // A used cell is preferred, then a new one from the factory, then an empty one, so the caller
    // never gets null.
    if (CollectionViewCell* cell = cells_.dequeue(identifier))
        return cell;
    auto factory = cells_.factory(identifier);
    CollectionViewCell* cell = factory ? factory() : nullptr;
    if (!cell) {
        qCWarning(lcUi) << "no cell factory is registered under" << identifier;
        cell = new CollectionViewCell();
    }
    cell->reuseIdentifier_ = identifier;
    return cell;
}

// Loading and layout ---------------------------------------------------------

void CollectionView::ensureLoaded()
{
    if (!loaded_ && dataSource_)
        reloadData();
}

void CollectionView::reloadData()
{
    if (reloading_) {
        // Asked from inside a data-source call: reload once that is over.
        QTimer::singleShot(0, this, [this] { reloadData(); });
        return;
    }
    reloading_ = true;
    // Set before the data source is asked: a query it makes from inside its answer then finds the
    // grid loaded and does not start another load.
    loaded_ = true;
    selected_.clear();
    // After a reload a path may stand for another item, so no cell keeps its place; those in sight
    // are asked for again below.
    cells_.recycleAll();
    computeLayout();
    const QPoint max = maximumContentOffset();
    // Shorter content can leave the offset past its end: at 500 with a new maximum of 300 it goes
    // back to 300. During a drag the offset is left to the finger.
    if (!isDragging() && contentOffset().y() > max.y())
        setContentOffset(QPoint(contentOffset().x(), max.y()));
    layoutVisibleCells();
    reloading_ = false;
}

void CollectionView::computeLayout()
{
    CollectionViewDataSource* ds = dataSource_.get();
    CollectionViewDelegate* d = gridDelegate_.get();
    frames_.clear();
    // Without a data source there are no sections, so the loop below never touches the null
    // pointer.
    const int sections = ds ? std::max(0, ds->numberOfSectionsInCollectionView(this)) : 0;
    frames_.resize(sections);
    const EdgeInsets& inset = layout_.sectionInset;
    const int available = std::max(0, width() - inset.left - inset.right);
    qreal y = 0;
    for (int s = 0; s < sections; ++s) {
        const qreal lineAnswer = d ? d->minimumLineSpacingForSectionAtIndex(this, s) : -1;
        const qreal interAnswer = d ? d->minimumInteritemSpacingForSectionAtIndex(this, s) : -1;
        // A negative answer, or no delegate, means the layout's own spacing; 0 is a real answer
        // and packs the items.
        const qreal lineSpacing = lineAnswer >= 0 ? lineAnswer : layout_.minimumLineSpacing;
        const qreal interSpacing = interAnswer >= 0 ? interAnswer : layout_.minimumInteritemSpacing;
        const int count = std::max(0, ds->numberOfItemsInSection(this, s));
        QVector<QSize> sizes(count);
        for (int i = 0; i < count; ++i) {
            const QSize asked = d ? d->sizeForItemAtIndexPath(this, IndexPath{s, i}) : QSize();
            // QSize() is invalid and falls back to itemSize, but 0 by 0 counts as valid and is
            // kept.
            sizes[i] = asked.isValid() ? asked : layout_.itemSize;
        }
        QVector<QRect>& frames = frames_[s];
        frames.resize(count);
        // y runs on through all sections, and an empty section still takes up its top and bottom
        // insets.
        y += inset.top;
        int first = 0;
        bool firstLine = true;
        // Negative while the section has no line above, so a section of a single line spreads over
        // the full width.
        qreal previousGap = -1;
        while (first < count) {
            // As many items as fit the line, at least one.
            int end = first + 1;
            qreal used = sizes[first].width();
            // With 350 available, items 100 wide and a spacing of 10, three items use 320 and a
            // fourth would need 430, so the line ends at three. An item wider than the room gets a
            // line to itself.
            while (end < count && used + interSpacing + sizes[end].width() <= available) {
                used += interSpacing + sizes[end].width();
                ++end;
            }
            if (!firstLine)
                y += lineSpacing;
            firstLine = false;
            const int n = end - first;
            qreal itemsWidth = 0;
            int lineHeight = 0;
            for (int i = first; i < end; ++i) {
                itemsWidth += sizes[i].width();
                lineHeight = std::max(lineHeight, sizes[i].height());
            }
            // A full line spreads its spare room between its items; the last
            // line, when shorter, keeps the spacing of the line above it.
            qreal gap = n > 1 ? (available - itemsWidth) / (n - 1) : 0;
            // In that example the full line has a gap of (350 - 300) / 2 = 25. Two items left over
            // would get 150 and be pushed to the edges; the cap gives them 25, so they stand under
            // the columns above.
            if (end == count && previousGap >= 0)
                gap = std::min(gap, previousGap);
            // A line of one item has no gap of its own; passing on its 0 would make a last line of
            // several items stick together.
            previousGap = n > 1 ? gap : interSpacing;
            qreal x = inset.left;
            for (int i = first; i < end; ++i) {
                // Items of a line share its middle.
                const int top = int(std::lround(y + (lineHeight - sizes[i].height()) / 2.0));
                // x keeps its fraction and is rounded only here, so errors do not add up: with no
                // inset and a gap of 12.5, items 100 wide start at 0, 113 and 225.
                frames[i] = QRect(QPoint(int(std::lround(x)), top), sizes[i]);
                x += sizes[i].width() + gap;
            }
            y += lineHeight;
            first = end;
        }
        y += inset.bottom;
    }
    // As wide as the view, so the items give no reason to scroll sideways; the height is rounded
    // up to hold a fraction at the end.
    setContentSize(QSize(width(), int(std::ceil(y))));
}

CollectionViewCell* CollectionView::makeCell(const IndexPath& indexPath)
{
    CollectionViewDataSource* ds = dataSource_.get();
    CollectionViewCell* cell = ds ? ds->cellForItemAtIndexPath(this, indexPath) : nullptr;
    // An empty cell stands in, so that each item in sight has one and the code below needs no null
    // checks.
    if (!cell) {
        qCWarning(lcUi) << "the data source gave no cell for item" << indexPath.toString();
        cell = new CollectionViewCell();
    }
    cells_.show(indexPath, cell);
    // A reused cell may still be a child of this view and is then not added again.
    if (cell->parentWidget() != this)
        addSubview(cell);
    setFrameOf(cell, rectForItemAtIndexPath(indexPath));
    cell->show();
    cell->raise();
    // A reused cell may carry the mark of the item it showed before, so the state is set either
    // way.
    cell->setSelected(selected_.contains(indexPath));
    cell->layoutIfNeeded();
    return cell;
}

void CollectionView::layoutVisibleCells()
{
    if (!loaded_)
        return;
    // The part of the content in sight: at offset 300 with a height of 400 it covers 300 to 699,
    // so an item whose last row is 299 gets no cell.
    const QRect shown(contentOffset(), size());
    QSet<IndexPath> needed;
    for (int s = 0; s < frames_.size(); ++s)
        for (int i = 0; i < frames_[s].size(); ++i)
            if (frames_[s][i].intersects(shown))
                needed.insert(IndexPath{s, i});
    // Cells that stay are placed again, because the layout may have moved their items since.
    cells_.keepOnly(
        needed, [this](const IndexPath& ip, CollectionViewCell* cell) { setFrameOf(cell, rectForItemAtIndexPath(ip)); },
        [this](const IndexPath& ip) { makeCell(ip); });
}

void CollectionView::contentOffsetDidChange()
{
    // Scrolling moves no item within the content, so frames_ is used as it is.
    layoutVisibleCells();
}

void CollectionView::layoutSubviews()
{
    ScrollView::layoutSubviews();
    if (!loaded_)
        return;
    // A new width changes how many items fit a line. Cells and selection survive this, unlike a
    // reload.
    computeLayout();
    layoutVisibleCells();
}

void CollectionView::showEvent(QShowEvent* event)
{
    ScrollView::showEvent(event);
    ensureLoaded();
}

// Updates ----------------------------------------------------------------

void CollectionView::insertItemsAtIndexPaths(const QList<IndexPath>& indexPaths)
{
    applyItemChanges(indexPaths, {});
}

void CollectionView::deleteItemsAtIndexPaths(const QList<IndexPath>& indexPaths)
{
    applyItemChanges({}, indexPaths);
}

void CollectionView::applyItemChanges(const QList<IndexPath>& inserted, const QList<IndexPath>& deleted)
{
    if (!loaded_) {
        // The first load reads the data source as it is after the change, so there is nothing to
        // apply.
        ensureLoaded();
        return;
    }
    CollectionViewDataSource* ds = dataSource_.get();
    const int sectionCount = ds ? std::max(0, ds->numberOfSectionsInCollectionView(this)) : 0;
    QList<int> countsBefore;
    for (const auto& frames : std::as_const(frames_))
        countsBefore << int(frames.size());
    // The check decides only on the warning; matching or not, the change is shown by a full
    // reload.
    const bool consistent = updatesMatchCounts(
        countsBefore, sectionCount, [&](int s) { return ds->numberOfItemsInSection(this, s); }, inserted, deleted);
    if (!consistent)
        qCWarning(lcUi) << "item updates do not match the data source's counts; reloading the grid";
    // Selections refer to items that moved: they are dropped with the change.
    reloadData();
}

// Queries ----------------------------------------------------------------

int CollectionView::numberOfSections()
{
    // Lets the question be asked before the view was ever shown.
    ensureLoaded();
    return int(frames_.size());
}

int CollectionView::numberOfItemsInSection(int section)
{
    ensureLoaded();
    return section >= 0 && section < frames_.size() ? int(frames_[section].size()) : 0;
}

bool CollectionView::isValid(const IndexPath& ip) const
{
    // Checked against the last layout, not against what the data source would say now.
    return ip.section >= 0 && ip.section < frames_.size() && ip.row >= 0 && ip.row < frames_[ip.section].size();
}

CollectionViewCell* CollectionView::cellForItemAtIndexPath(const IndexPath& indexPath) const
{
    // Finds only cells on show; an item scrolled out of sight gives null.
    return cells_.cellAt(indexPath);
}

IndexPath CollectionView::indexPathForCell(const CollectionViewCell* cell) const
{
    return cells_.indexPathOf(cell);
}

IndexPath CollectionView::indexPathForItemAtPoint(const QPoint& point)
{
    ensureLoaded();
    // The point is in content coordinates. One in an inset or between items hits nothing and gives
    // an invalid path.
    for (int s = 0; s < frames_.size(); ++s)
        for (int i = 0; i < frames_[s].size(); ++i)
            if (frames_[s][i].contains(point))
                return IndexPath{s, i};
    return {};
}

QList<IndexPath> CollectionView::indexPathsForVisibleItems() const
{
    return cells_.indexPaths();
}

QList<CollectionViewCell*> CollectionView::visibleCells() const
{
    return cells_.cells();
}

QRect CollectionView::rectForItemAtIndexPath(const IndexPath& indexPath)
{
    ensureLoaded();
    return isValid(indexPath) ? frames_[indexPath.section][indexPath.row] : QRect();
}

void CollectionView::scrollToItemAtIndexPath(const IndexPath& indexPath, bool animated)
{
    const QRect r = rectForItemAtIndexPath(indexPath);
    // A path out of range gives an empty rectangle, and the grid stays where it is.
    if (r.isValid())
        scrollRectToVisible(r, animated);
}

// Selection ----------------------------------------------------------------

void CollectionView::deselectItemAtIndexPath(const IndexPath& indexPath, bool)
{
    // Done even when the item has no cell, or it would come back marked when scrolled into sight.
    // The delegate is not told.
    selected_.removeAll(indexPath);
    if (CollectionViewCell* cell = cells_.cellAt(indexPath)) {
        cell->setHighlighted(false);
        cell->setSelected(false);
    }
}

void CollectionView::performTap(const IndexPath& indexPath)
{
    for (const IndexPath& old : std::as_const(selected_))
        if (CollectionViewCell* cell = cells_.cellAt(old))
            cell->setSelected(false);
    // Selection and marks are settled before the delegate hears of the tap, so it can deselect the
    // item or reload from inside the call.
    selected_ = {indexPath};
    if (CollectionViewCell* cell = cells_.cellAt(indexPath)) {
        cell->setHighlighted(false);
        cell->setSelected(true);
    }
    if (CollectionViewDelegate* d = gridDelegate_.get())
        d->didSelectItemAtIndexPath(this, indexPath);
}

bool CollectionView::tapItemAtIndexPath(const IndexPath& indexPath)
{
    ensureLoaded();
    if (!isValid(indexPath) || !isReachableByTouch(this))
        return false;
    // Without animation, so that the item is in place and has its cell when looked up next.
    scrollToItemAtIndexPath(indexPath, false);
    CollectionViewCell* cell = cells_.cellAt(indexPath);
    if (!cell || !isReachableByTouch(cell))
        return false;
    // With selection off the tap still counts as delivered and gives true, though nothing is
    // selected.
    if (allowsSelection_)
        performTap(indexPath);
    return true;
}

void CollectionView::mousePressEvent(QMouseEvent* event)
{
    ScrollView::mousePressEvent(event);
    // The event is in view coordinates: a press at y 50 with an offset of 300 means y 350 of the
    // content.
    pressedItem_ = indexPathForItemAtPoint(event->position().toPoint() + contentOffset());
    if (CollectionViewCell* cell = cells_.cellAt(pressedItem_); cell && allowsSelection_)
        cell->setHighlighted(true);
}

void CollectionView::touchesCancelled()
{
    // A long press on a cell is no tap of its item.
    if (CollectionViewCell* cell = cells_.cellAt(pressedItem_))
        cell->setHighlighted(false);
    // Forgotten here, so that the release which follows finds no item and selects nothing.
    pressedItem_ = IndexPath{};
    ScrollView::touchesCancelled();
}

void CollectionView::mouseReleaseEvent(QMouseEvent* event)
{
    // Read before the base class handles the release, which may end the drag.
    const bool dragged = isDragging();
    const IndexPath item = std::exchange(pressedItem_, IndexPath{});
    ScrollView::mouseReleaseEvent(event);
    if (CollectionViewCell* cell = cells_.cellAt(item))
        cell->setHighlighted(false);
    // The item pressed is the one that counts, wherever the finger lifts within the slop. It must
    // still be on show, since a reload or a scroll may have removed it during the press.
    if (!dragged && !touchMovedPastSlop() && item.isValid() && allowsSelection_ && cells_.isShown(item))
        performTap(item);
}

} // namespace plat

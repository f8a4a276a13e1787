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
    if (loaded_)
        reloadData();
}

void CollectionView::setDataSource(CollectionViewDataSource* dataSource)
{
    dataSource_ = dataSource;
    loaded_ = false;
    if (isVisible())
        ensureLoaded();
}

void CollectionView::setDelegate(CollectionViewDelegate* delegate)
{
    gridDelegate_ = delegate;
    ScrollView::setDelegate(delegate);
    if (loaded_)
        reloadData();
}

void CollectionView::registerCellFactory(const QString& identifier, std::function<CollectionViewCell*()> factory)
{
    factories_[identifier] = std::move(factory);
}

CollectionViewCell* CollectionView::dequeueReusableCellWithReuseIdentifier(const QString& identifier, const IndexPath&)
{
    auto it = reusable_.find(identifier);
    if (it != reusable_.end()) {
        CollectionViewCell* cell = it.value();
        reusable_.erase(it);
        cell->setSelected(false);
        cell->setHighlighted(false);
        cell->prepareForReuse();
        return cell;
    }
    auto factory = factories_.value(identifier);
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
    loaded_ = true;
    selected_.clear();
    enqueueAllCells();
    computeLayout();
    const QPoint max = maximumContentOffset();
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
    const int sections = ds ? std::max(0, ds->numberOfSectionsInCollectionView(this)) : 0;
    frames_.resize(sections);
    const EdgeInsets& inset = layout_.sectionInset;
    const int available = std::max(0, width() - inset.left - inset.right);
    qreal y = 0;
    for (int s = 0; s < sections; ++s) {
        const qreal lineAnswer = d ? d->minimumLineSpacingForSectionAtIndex(this, s) : -1;
        const qreal interAnswer = d ? d->minimumInteritemSpacingForSectionAtIndex(this, s) : -1;
        const qreal lineSpacing = lineAnswer >= 0 ? lineAnswer : layout_.minimumLineSpacing;
        const qreal interSpacing = interAnswer >= 0 ? interAnswer : layout_.minimumInteritemSpacing;
        const int count = std::max(0, ds->numberOfItemsInSection(this, s));
        QVector<QSize> sizes(count);
        for (int i = 0; i < count; ++i) {
            const QSize asked = d ? d->sizeForItemAtIndexPath(this, IndexPath{s, i}) : QSize();
            sizes[i] = asked.isValid() ? asked : layout_.itemSize;
        }
        QVector<QRect>& frames = frames_[s];
        frames.resize(count);
        y += inset.top;
        int first = 0;
        bool firstLine = true;
        qreal previousGap = -1;
        while (first < count) {
            // As many items as fit the line, at least one.
            int end = first + 1;
            qreal used = sizes[first].width();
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
            if (end == count && previousGap >= 0)
                gap = std::min(gap, previousGap);
            previousGap = n > 1 ? gap : interSpacing;
            qreal x = inset.left;
            for (int i = first; i < end; ++i) {
                // Items of a line share its middle.
                const int top = int(std::lround(y + (lineHeight - sizes[i].height()) / 2.0));
                frames[i] = QRect(QPoint(int(std::lround(x)), top), sizes[i]);
                x += sizes[i].width() + gap;
            }
            y += lineHeight;
            first = end;
        }
        y += inset.bottom;
    }
    setContentSize(QSize(width(), int(std::ceil(y))));
}

void CollectionView::enqueue(CollectionViewCell* cell)
{
    cell->hide();
    cell->setHighlighted(false);
    if (cell->reuseIdentifier().isEmpty())
        cell->deleteLater();
    else
        reusable_.insert(cell->reuseIdentifier(), cell);
}

void CollectionView::enqueueAllCells()
{
    const auto cells = visible_.values();
    visible_.clear();
    for (CollectionViewCell* cell : cells)
        enqueue(cell);
}

CollectionViewCell* CollectionView::makeCell(const IndexPath& indexPath)
{
    CollectionViewDataSource* ds = dataSource_.get();
    CollectionViewCell* cell = ds ? ds->cellForItemAtIndexPath(this, indexPath) : nullptr;
    if (!cell) {
        qCWarning(lcUi) << "the data source gave no cell for item" << indexPath.toString();
        cell = new CollectionViewCell();
    }
    reusable_.remove(cell->reuseIdentifier(), cell);
    if (cell->parentWidget() != this)
        addSubview(cell);
    setFrameOf(cell, rectForItemAtIndexPath(indexPath));
    cell->show();
    cell->raise();
    cell->setSelected(selected_.contains(indexPath));
    visible_[indexPath] = cell;
    cell->layoutIfNeeded();
    return cell;
}

void CollectionView::layoutVisibleCells()
{
    if (!loaded_)
        return;
    const QRect shown(contentOffset(), size());
    QSet<IndexPath> needed;
    for (int s = 0; s < frames_.size(); ++s)
        for (int i = 0; i < frames_[s].size(); ++i)
            if (frames_[s][i].intersects(shown))
                needed.insert(IndexPath{s, i});
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (!needed.contains(it.key())) {
            enqueue(it.value());
            it = visible_.erase(it);
        } else {
            ++it;
        }
    }
    QList<IndexPath> ordered(needed.begin(), needed.end());
    std::sort(ordered.begin(), ordered.end());
    for (const IndexPath& ip : ordered) {
        if (CollectionViewCell* cell = visible_.value(ip))
            setFrameOf(cell, rectForItemAtIndexPath(ip));
        else
            makeCell(ip);
    }
}

void CollectionView::contentOffsetDidChange()
{
    layoutVisibleCells();
}

void CollectionView::layoutSubviews()
{
    ScrollView::layoutSubviews();
    if (!loaded_)
        return;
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
        ensureLoaded();
        return;
    }
    CollectionViewDataSource* ds = dataSource_.get();
    const int sectionCount = ds ? std::max(0, ds->numberOfSectionsInCollectionView(this)) : 0;
    bool consistent = sectionCount == frames_.size();
    for (int s = 0; consistent && s < sectionCount; ++s) {
        const int before = int(frames_[s].size());
        const auto in =
            std::count_if(inserted.begin(), inserted.end(), [s](const IndexPath& p) { return p.section == s; });
        const auto out =
            std::count_if(deleted.begin(), deleted.end(), [s](const IndexPath& p) { return p.section == s; });
        consistent = std::max(0, ds->numberOfItemsInSection(this, s)) == before + in - out;
        for (const IndexPath& p : deleted)
            consistent = consistent && (p.section != s || (p.row >= 0 && p.row < before));
    }
    if (!consistent)
        qCWarning(lcUi) << "item updates do not match the data source's counts; reloading the grid";
    // Selections refer to items that moved: they are dropped with the change.
    reloadData();
}

// Queries ----------------------------------------------------------------

int CollectionView::numberOfSections()
{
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
    return ip.section >= 0 && ip.section < frames_.size() && ip.row >= 0 && ip.row < frames_[ip.section].size();
}

CollectionViewCell* CollectionView::cellForItemAtIndexPath(const IndexPath& indexPath) const
{
    return visible_.value(indexPath);
}

IndexPath CollectionView::indexPathForCell(const CollectionViewCell* cell) const
{
    for (auto it = visible_.cbegin(); it != visible_.cend(); ++it)
        if (it.value() == cell)
            return it.key();
    return {};
}

IndexPath CollectionView::indexPathForItemAtPoint(const QPoint& point)
{
    ensureLoaded();
    for (int s = 0; s < frames_.size(); ++s)
        for (int i = 0; i < frames_[s].size(); ++i)
            if (frames_[s][i].contains(point))
                return IndexPath{s, i};
    return {};
}

QList<IndexPath> CollectionView::indexPathsForVisibleItems() const
{
    return visible_.keys();
}

QList<CollectionViewCell*> CollectionView::visibleCells() const
{
    return visible_.values();
}

QRect CollectionView::rectForItemAtIndexPath(const IndexPath& indexPath)
{
    ensureLoaded();
    return isValid(indexPath) ? frames_[indexPath.section][indexPath.row] : QRect();
}

void CollectionView::scrollToItemAtIndexPath(const IndexPath& indexPath, bool animated)
{
    const QRect r = rectForItemAtIndexPath(indexPath);
    if (r.isValid())
        scrollRectToVisible(r, animated);
}

// Selection ----------------------------------------------------------------

void CollectionView::deselectItemAtIndexPath(const IndexPath& indexPath, bool)
{
    selected_.removeAll(indexPath);
    if (CollectionViewCell* cell = visible_.value(indexPath)) {
        cell->setHighlighted(false);
        cell->setSelected(false);
    }
}

void CollectionView::performTap(const IndexPath& indexPath)
{
    for (const IndexPath& old : std::as_const(selected_))
        if (CollectionViewCell* cell = visible_.value(old))
            cell->setSelected(false);
    selected_ = {indexPath};
    if (CollectionViewCell* cell = visible_.value(indexPath)) {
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
    scrollToItemAtIndexPath(indexPath, false);
    CollectionViewCell* cell = visible_.value(indexPath);
    if (!cell || !isReachableByTouch(cell))
        return false;
    if (allowsSelection_)
        performTap(indexPath);
    return true;
}

void CollectionView::mousePressEvent(QMouseEvent* event)
{
    ScrollView::mousePressEvent(event);
    pressedItem_ = indexPathForItemAtPoint(event->position().toPoint() + contentOffset());
    if (CollectionViewCell* cell = visible_.value(pressedItem_); cell && allowsSelection_)
        cell->setHighlighted(true);
}

void CollectionView::touchTakenBySubview()
{
    // A long press on a cell is no tap of its item.
    if (CollectionViewCell* cell = visible_.value(pressedItem_))
        cell->setHighlighted(false);
    pressedItem_ = IndexPath{};
    ScrollView::touchTakenBySubview();
}

void CollectionView::mouseReleaseEvent(QMouseEvent* event)
{
    const bool dragged = isDragging();
    const IndexPath item = std::exchange(pressedItem_, IndexPath{});
    ScrollView::mouseReleaseEvent(event);
    if (CollectionViewCell* cell = visible_.value(item))
        cell->setHighlighted(false);
    if (!dragged && item.isValid() && allowsSelection_ && visible_.contains(item))
        performTap(item);
}

} // namespace plat

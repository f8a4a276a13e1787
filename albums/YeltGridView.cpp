/*
 * Keeps widgets only for the cells within one screen of the visible part and recycles the rest. A
 * new data source, row count, column count, margin or size marks the layout dirty; the next layout
 * pass drops the old cells, stores the new count and lets updateNearVisibleCells fill the near
 * area, which is done again on each scroll. Scrolling also raises flags that
 * scrollViewDidEndDecelerating turns into load-more or refresh requests. Without a data source, or
 * with zero rows or columns, no cells are made.
 */
#include "YeltGridView.h"

#include "YeltGridViewCell.h"

#include "platform/ui/Color.h"

#include <cmath>

YeltGridView::YeltGridView(const QRect& frame, QWidget* parent) : plat::View(frame, parent)
{
    setBackgroundColor(plat::Color::clear());
    scrollView_ = new plat::ScrollView(bounds(), this);
    scrollView_->setDelegate(this);
    restTimer_.setSingleShot(true);
    restTimer_.setInterval(120);
    // Each scroll restarts this timer, so it fires only after 120 ms without movement; from then
    // on the cells near but out of view may fetch too.
    connect(&restTimer_, &QTimer::timeout, this, [this] {
        atRest_ = true;
        updateNearVisibleCells();
    });
    connect(scrollView_, &plat::ScrollView::tappedAt, this, [this](const QPoint& point) {
        // Frames leave out the cell margin, so a tap in a gap reaches no cell. The return matters:
        // a double tap calls the delegate at once, and the delegate may change the cells this loop
        // walks.
        for (YeltGridViewCell* cell : std::as_const(cells_)) {
            if (cell->frame().contains(point)) {
                cell->tapped();
                return;
            }
        }
    });
    scrollView_->setBackgroundColor(backgroundColor());
    scrollView_->setAlwaysBounceHorizontal(false);
    scrollView_->setShowsHorizontalScrollIndicator(false);
    if (layoutStyle_ == 1) {
        scrollView_->setPagingEnabled(true);
        scrollView_->setShowsVerticalScrollIndicator(false);
        scrollView_->setAlwaysBounceVertical(false);
    } else {
        scrollView_->setPagingEnabled(false);
        scrollView_->setShowsVerticalScrollIndicator(true);
        scrollView_->setAlwaysBounceVertical(true);
    }
    reloadData();
}

YeltGridView::~YeltGridView() = default;

void YeltGridView::setDataSource(YeltGridViewDataSource* dataSource)
{
    dataSource_ = dataSource;
    reloadData();
}

quint64 YeltGridView::numberOfRows() const
{
    return numberOfRows_;
}

void YeltGridView::setNumberOfRows(quint64 rows)
{
    numberOfRows_ = rows;
    reloadData();
}

quint64 YeltGridView::numberOfColumns() const
{
    return numberOfColumns_;
}

void YeltGridView::setNumberOfColumns(quint64 columns)
{
    numberOfColumns_ = columns;
    reloadData();
}

void YeltGridView::setCellMargin(quint64 margin)
{
    cellMargin_ = margin;
    reloadData();
}

quint64 YeltGridView::numberOfPages() const
{
    if (layoutStyle_ != 1 || !dataSource_.get())
        return 1;
    const quint64 perPage = numberOfColumns() * numberOfRows();
    const qint64 count = dataSource_.get()->numberOfCellsInGridView(const_cast<YeltGridView*>(this));
    if (perPage == 0 || count <= 0)
        return 0;
    // Rounds up so that a part-filled page counts: with 3 rows and 2 columns, 13 cells give (13 +
    // 5) / 6 = 3 pages.
    return (quint64(count) + perPage - 1) / perPage;
}

quint64 YeltGridView::numberOfTatalRows() const
{
    if (layoutStyle_ != 0)
        return numberOfRows();
    const quint64 cols = numberOfColumns();
    if (cols == 0 || !dataSource_.get())
        return 0;
    const qint64 count = dataSource_.get()->numberOfCellsInGridView(const_cast<YeltGridView*>(this));
    if (count <= 0)
        return 0;
    // 7 cells in 2 columns give 3 full rows plus 1 for the odd cell, so 4.
    return quint64(count) / cols + (quint64(count) % cols ? 1 : 0);
}

void YeltGridView::reloadData()
{
    dirty_ = true;
    setNeedsLayout();
}

void YeltGridView::layoutSubviews()
{
    scrollView_->setFrame(QRect(QPoint(0, 0), size()));
    // Cell frames are computed from the scroll view's size, so a new size makes them stale.
    if (size() != laidOutSize_)
        dirty_ = true;
    layoutIfDirty();
}

void YeltGridView::layoutIfDirty()
{
    if (!dirty_)
        return;
    YeltGridViewDataSource* source = dataSource_.get();
    // dirty_ stays set here, so the rebuild still happens once there is a source and neither count
    // is zero. The check also keeps layoutCells from dividing by zero rows.
    if (!source || numberOfRows() == 0 || numberOfColumns() == 0)
        return;
    // Cleared before the work, so that a reload the data source asks for during layoutCells stays
    // pending.
    dirty_ = false;
    laidOutSize_ = size();
    layoutCells();
}

void YeltGridView::layoutCells()
{
    YeltGridViewDataSource* source = dataSource_.get();
    const int W = scrollView_->width();
    const int H = scrollView_->height();
    const double cellHeight = double(H) / double(numberOfRows());
    if (layoutStyle_ == 1)
        scrollView_->setContentSize(QSize(W * int(numberOfPages()), H));
    else
        scrollView_->setContentSize(QSize(W, int(std::lround(cellHeight * double(numberOfTatalRows())))));

    // A reload asks for every cell anew: the data behind them may have changed.
    for (YeltGridViewCell* cell : std::as_const(cells_))
        delete cell;
    cells_.clear();
    // The spare cells go as well, so dequeueReusableCell gives null after a reload until a cell
    // leaves the near area again.
    qDeleteAll(reusable_);
    reusable_.clear();
    cellCount_ = std::max<qint64>(0, source->numberOfCellsInGridView(this));
    updateNearVisibleCells();
}

QRect YeltGridView::frameOfCell(qint64 i) const
{
    const qint64 cols = qint64(numberOfColumns());
    const qint64 rows = qint64(numberOfRows());
    const qint64 perPage = cols * rows;
    const int W = scrollView_->width();
    const double cellHeight = double(scrollView_->height()) / double(rows);
    const double cellWidth = double(W) / double(cols);
    double x = 0;
    double y = 0;
    if (layoutStyle_ == 1) {
        // With 2 columns and 3 rows on a 320 x 460 screen, index 9 is on page 9 / 6 = 1, in row 9
        // / 2 - 1 * 3 = 1 and column 1, so its slot starts at x 480, y 153. Rows and columns must
        // not be zero.
        const qint64 page = i / perPage;
        const qint64 row = i / cols - page * rows;
        x = double(page) * W + double(i % cols) * cellWidth;
        y = double(row) * cellHeight;
    } else {
        x = double(i % cols) * cellWidth;
        y = double(i / cols) * cellHeight;
    }
    // Each position is rounded from its exact value, so rounding errors don't add up from row to
    // row.
    const QRect slot(int(std::lround(x)), int(std::lround(y)), int(std::lround(cellWidth)),
                     int(std::lround(cellHeight)));
    const int margin = int(cellMargin_);
    return slot.adjusted(margin, margin, -margin, -margin);
}

void YeltGridView::updateNearVisibleCells()
{
    YeltGridViewDataSource* source = dataSource_.get();
    if (!source || numberOfRows() == 0 || numberOfColumns() == 0)
        return;
    // A screen's height (or width) beyond each edge counts as near, so the
    // next row's pictures are on their way before it scrolls in.
    const QRect seen(scrollView_->contentOffset(), scrollView_->size());
    const QRect near = seen.adjusted(-seen.width(), -seen.height(), seen.width(), seen.height());
    // Cells that left go first, so the data source can dequeue them for the indexes that come near
    // in the loop below.
    for (auto it = cells_.begin(); it != cells_.end();) {
        if (near.intersects(it.value()->frame())) {
            it.value()->setMayFetch(atRest_ || seen.intersects(it.value()->frame()));
            ++it;
            continue;
        }
        keepForReuse(it.value());
        it = cells_.erase(it);
    }
    for (qint64 i = 0; i < cellCount_; ++i) {
        if (cells_.contains(i))
            continue;
        const QRect frame = frameOfCell(i);
        if (!near.intersects(frame))
            continue;
        // Null leaves the index empty, and it is asked for again at the next update.
        YeltGridViewCell* cell = source->cellAtIndex(this, i);
        if (!cell)
            continue;
        // A data source may return a cell that is still in the spare list; taking it out keeps it
        // from being handed out twice.
        reusable_.removeOne(cell);
        cell->setGridView(this);
        cell->setIndex(i);
        if (cell->parentWidget() != scrollView_)
            scrollView_->addSubview(cell);
        cell->setFrame(frame);
        cell->show();
        // Set before setNearVisible, so that a cell out of view doesn't start a fetch during a
        // fling on the strength of an old mayFetch value.
        cell->setMayFetch(atRest_ || seen.intersects(frame));
        cell->setNearVisible(true);
        cells_.insert(i, cell);
    }
}

YeltGridViewCell* YeltGridView::dequeueReusableCell()
{
    return reusable_.isEmpty() ? nullptr : reusable_.takeLast();
}

void YeltGridView::keepForReuse(YeltGridViewCell* cell)
{
    // Three screens of cells are the most the grid shows at once; a data
    // source that makes new cells instead of reusing them leaves the rest.
    const qsizetype most = qsizetype(numberOfColumns() * numberOfRows() * 3);
    if (reusable_.size() >= most) {
        delete cell;
        return;
    }
    // The cell stays a hidden child of the scroll view, which is why updateNearVisibleCells checks
    // the parent and calls show(). The caller takes it out of cells_.
    cell->setNearVisible(false);
    cell->hide();
    reusable_.append(cell);
}

void YeltGridView::cellWasSelected(YeltGridViewCell* cell)
{
    if (YeltGridViewDelegate* d = delegate_.get())
        d->didSelectCell(this, cell, cell->index());
}

void YeltGridView::cellWasDoubleTapped(YeltGridViewCell* cell)
{
    if (YeltGridViewDelegate* d = delegate_.get())
        d->didDoubleTapCell(this, cell, cell->index());
}

void YeltGridView::updateCurrentPageIndex()
{
    const double w = scrollView_->width();
    if (w > 0) {
        // The page changes at the halfway point: with a width of 320, offset 159 gives page 0 and
        // offset 160 gives page 1. A pull before the first page comes out negative and becomes 0
        // below.
        const double page = std::floor((scrollView_->contentOffset().x() - w / 2) / w) + 1;
        currentPageIndex_ = page < 0 ? 0 : quint64(page);
    }
    if (YeltGridViewDelegate* d = delegate_.get())
        d->changedPageToIndex(this, currentPageIndex_);
}

void YeltGridView::scrollViewDidScroll(plat::ScrollView* scrollView)
{
    const int y = scrollView->contentOffset().y();
    // The flags remember how far the scroll went, since a pulled list has sprung back by the time
    // it rests: a pull to -80 still asks for a refresh at offset 0. Each direction clears the
    // other's flag, so the two are not set together.
    if (!isLoadingMore_ && y > TriggerOffset) {
        more_flag_ = true;
        refresh_flag_ = false;
    }
    if (!isRefresh_) {
        if (y < 0)
            more_flag_ = false;
        if (y < -TriggerOffset)
            refresh_flag_ = true;
    }
    atRest_ = false;
    restTimer_.start();
    updateNearVisibleCells();
}

void YeltGridView::scrollViewDidEndDecelerating(plat::ScrollView*)
{
    updateCurrentPageIndex();
    YeltGridViewDataSource* source = dataSource_.get();
    if (more_flag_) {
        more_flag_ = false;
        // Set before the call, so a data source that finishes at once and calls loadMoreFinished()
        // inside it isn't marked busy again afterwards. The refresh below keeps the same order.
        isLoadingMore_ = true;
        if (source)
            source->loadMoreForGrid();
    }
    if (refresh_flag_) {
        refresh_flag_ = false;
        isRefresh_ = true;
        if (source)
            source->RefreshGrid();
    }
    more_flag_ = false;
    refresh_flag_ = false;
}

void YeltGridView::scrollViewDidEndScrollingAnimation(plat::ScrollView*)
{
    updateCurrentPageIndex();
}

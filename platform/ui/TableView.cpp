/*
 * Lays out sections of rows from a data source in a scroll view and keeps cells just for the rows
 * in view. computeLayout() asks for counts, titles and heights and stores the edges in sections_;
 * layoutVisibleCells() compares them with the content offset and makes, moves or drops cells,
 * headers and footers. Loading is lazy: the first show or query runs reloadData(). Scrolling
 * repeats just the second step, while a resize or a change of rows repeats both. Calls out to the
 * delegate may destroy the table or change its rows, so the touch code checks itself and looks
 * cells up again after them.
 */
#include "platform/ui/TableView.h"

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/SectionIndexBar.h"
#include "platform/ui/UiLog.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace plat {

namespace {
// Rectangles are built from rounded edges, not rounded heights, so neighbours meet without a gap:
// edges 0, 44.5 and 89 become 0, 45 and 89, giving heights of 45 and 44.
int px(qreal value)
{
    return int(std::lround(value));
}
} // namespace

TableView::TableView(TableViewStyle style, QWidget* parent) : ScrollView(parent), style_(style)
{
    separatorColor_ = Color::separator();
    setBackgroundColor(style == TableViewStyle::Grouped ? Color::groupTableViewBackground() : Color::white());
    setAlwaysBounceVertical(true);
    resize(kScreenWidth, kScreenHeight);
}

TableView::TableView(const QRect& frame, TableViewStyle style, QWidget* parent) : TableView(style, parent)
{
    setFrame(frame);
}

TableView::~TableView() = default;

void TableView::setDataSource(TableViewDataSource* dataSource)
{
    dataSource_ = dataSource;
    // A table not on screen waits: showEvent() or the first query loads the new data. Until then
    // layoutVisibleCells() does nothing.
    loaded_ = false;
    if (isVisible())
        ensureLoaded();
}

void TableView::setDelegate(TableViewDelegate* delegate)
{
    tableDelegate_ = delegate;
    // The scroll view keeps its own pointer to the same delegate. The reload below is needed
    // because heights, header views and cell display depend on the delegate too.
    ScrollView::setDelegate(delegate);
    if (loaded_)
        reloadData();
}

void TableView::setRowHeight(qreal height)
{
    // Used for rows whose delegate height is negative or where there is no delegate. A height of 0
    // is allowed and leaves such rows without cells.
    rowHeight_ = std::max<qreal>(0, height);
    if (loaded_)
        reloadData();
}

void TableView::setSeparatorStyle(TableViewCellSeparatorStyle style)
{
    separatorStyle_ = style;
    // Restyles the cells on screen; makeCell() gives later ones the same style.
    // setSeparatorColor() comes through here as well.
    for (TableViewCell* cell : cells_.shown())
        cell->setSeparator(style == TableViewCellSeparatorStyle::SingleLine, separatorColor_);
}

void TableView::setSeparatorColor(const QColor& color)
{
    separatorColor_ = color;
    setSeparatorStyle(separatorStyle_);
}

void TableView::setTableHeaderView(QWidget* view)
{
    if (tableHeader_ == view)
        return;
    // The table owns its header view and deletes the one it replaces. The test above keeps it from
    // deleting the view that is being set again, and null just removes the old one.
    delete tableHeader_.data();
    tableHeader_ = view;
    if (view)
        addSubview(view);
    if (loaded_) {
        computeLayout();
        layoutVisibleCells();
    }
}

void TableView::setTableFooterView(QWidget* view)
{
    if (tableFooter_ == view)
        return;
    // Owned and replaced like the header view. computeLayout() places it after the last section,
    // so it moves when rows come or go.
    delete tableFooter_.data();
    tableFooter_ = view;
    if (view)
        addSubview(view);
    if (loaded_) {
        computeLayout();
        layoutVisibleCells();
    }
}

// Loading and layout ---------------------------------------------------------

void TableView::ensureLoaded()
{
    // With no data source the table stays unloaded and the queries answer from an empty sections_.
    if (!loaded_ && dataSource_)
        reloadData();
}

void TableView::reloadData()
{
    if (reloading_) {
        // Asked from inside a data-source call: reload once that is over.
        QTimer::singleShot(0, this, [this] { reloadData(); });
        return;
    }
    // Both flags are set before the data source is called: a query it makes on this table finds
    // loaded_ set and does not start another load, and a nested reloadData() is put off by
    // reloading_.
    reloading_ = true;
    loaded_ = true;
    clearDeleteOffer();
    // A reload forgets the selection, unlike applyRowChanges(), which moves it along with its
    // rows.
    selected_.clear();
    cells_.recycleAll();
    // Deleted so that placeSupplementary() asks for fresh ones. The QPointers are null for views
    // destroyed elsewhere, and deleting null does nothing.
    for (const auto& view : std::as_const(headerViews_))
        delete view.data();
    for (const auto& view : std::as_const(footerViews_))
        delete view.data();
    headerViews_.clear();
    footerViews_.clear();
    computeLayout();
    // Shorter content can leave the old offset past its end, so it is pulled back before the
    // visible rows are worked out, except while a finger is dragging.
    const QPoint max = maximumContentOffset();
    if (!isDragging() && contentOffset().y() > max.y())
        setContentOffset(QPoint(contentOffset().x(), max.y()));
    layoutVisibleCells();
    refreshSectionIndex();
    reloading_ = false;
}

qreal TableView::defaultHeaderHeight(int section, bool hasTitle) const
{
    // A height set on the table wins over the style's. In the grouped style without titles the
    // first header takes 35, and between later sections a footer of 17 and a header of 18 add up
    // to the same 35.
    if (sectionHeaderHeight_ >= 0)
        return sectionHeaderHeight_;
    if (style_ == TableViewStyle::Plain)
        return hasTitle ? 22 : 0;
    return hasTitle ? 38 : (section == 0 ? 35 : 18);
}

qreal TableView::defaultFooterHeight(bool hasTitle) const
{
    if (sectionFooterHeight_ >= 0)
        return sectionFooterHeight_;
    if (style_ == TableViewStyle::Plain)
        return hasTitle ? 22 : 0;
    return hasTitle ? 38 : 17;
}

// Walks down the table once, adding heights to y. With a 50 high header view and one plain section
// with a header title, no footer title, three rows of 44 and default heights, top is 50, the
// section header takes 22, rowTops becomes 72, 116, 160, 204 and bottom is 204. Cells are not
// touched here, so callers follow it with layoutVisibleCells().
void TableView::computeLayout()
{
    TableViewDataSource* ds = dataSource_.get();
    TableViewDelegate* d = tableDelegate_.get();
    sections_.clear();
    qreal y = tableHeader_ ? tableHeader_->height() : 0;
    const int count = ds ? std::max(0, ds->numberOfSectionsInTableView(this)) : 0;
    sections_.resize(count);
    for (int s = 0; s < count; ++s) {
        SectionLayout& section = sections_[s];
        section.top = y;
        section.headerTitle = ds->titleForHeaderInSection(this, s);
        // A negative answer from the delegate means no opinion and falls back to the default; 0 is
        // a real height and hides the header. Rows and footers follow the same rule.
        qreal header = d ? d->heightForHeaderInSection(this, s) : -1;
        section.headerHeight = header >= 0 ? header : defaultHeaderHeight(s, !section.headerTitle.isEmpty());
        y += section.headerHeight;
        const int rows = std::max(0, ds->numberOfRowsInSection(this, s));
        // One entry more than there are rows: the last is the bottom of the last row and the top
        // of the footer. An empty section still has one entry, which is why counts elsewhere are
        // size() - 1.
        section.rowTops.resize(rows + 1);
        for (int r = 0; r < rows; ++r) {
            section.rowTops[r] = y;
            const qreal h = d ? d->heightForRowAtIndexPath(this, IndexPath{s, r}) : -1;
            y += h >= 0 ? h : rowHeight_;
        }
        section.rowTops[rows] = y;
        section.footerTitle = ds->titleForFooterInSection(this, s);
        const qreal footer = d ? d->heightForFooterInSection(this, s) : -1;
        section.footerHeight = footer >= 0 ? footer : defaultFooterHeight(!section.footerTitle.isEmpty());
        y += section.footerHeight;
        section.bottom = y;
    }
    if (tableHeader_)
        setFrameOf(tableHeader_, QRect(0, 0, width(), tableHeader_->height()));
    if (tableFooter_) {
        setFrameOf(tableFooter_, QRect(0, px(y), width(), tableFooter_->height()));
        y += tableFooter_->height();
    }
    // Rounded up, so that a fraction at the end stays within the scrollable height.
    setContentSize(QSize(width(), int(std::ceil(y))));
}

TableViewCell* TableView::dequeueReusableCellWithIdentifier(const QString& identifier)
{
    return cells_.dequeue(identifier);
}

void TableView::registerCellFactory(const QString& identifier, std::function<TableViewCell*()> factory)
{
    cells_.registerFactory(identifier, std::move(factory));
}

TableViewCell* TableView::dequeueReusableCellWithIdentifier(const QString& identifier, const IndexPath&)
{
    // Tries a used cell first, then the registered factory, then a plain default cell, so the
    // caller gets a cell in each case.
    if (TableViewCell* cell = dequeueReusableCellWithIdentifier(identifier))
        return cell;
    auto factory = cells_.factory(identifier);
    TableViewCell* cell = factory ? factory() : nullptr;
    if (!cell)
        cell = new TableViewCell(TableViewCellStyle::Default, identifier);
    return cell;
}

TableViewCell* TableView::makeCell(const IndexPath& indexPath)
{
    TableViewDataSource* ds = dataSource_.get();
    TableViewCell* cell = ds ? ds->cellForRowAtIndexPath(this, indexPath) : nullptr;
    if (!cell) {
        qCWarning(lcUi) << "the data source gave no cell for row" << indexPath.toString();
        // A blank cell keeps the row's place, so the rest of the layout holds.
        cell = new TableViewCell();
    }
    // Recorded under its row before the delegate hears of it, so that cellForRowAtIndexPath()
    // finds the cell from within willDisplayCell().
    cells_.show(indexPath, cell);
    if (cell->parentWidget() != this)
        addSubview(cell);
    setFrameOf(cell, rectForRowAtIndexPath(indexPath));
    cell->show();
    cell->raise();
    // A reused cell still carries the state of its former row, so highlight, selection and
    // separator are set afresh from the table's own state.
    cell->setHighlighted(false);
    cell->setSelected(selected_.contains(indexPath));
    cell->setSeparator(separatorStyle_ == TableViewCellSeparatorStyle::SingleLine, separatorColor_);
    if (editing_ && isEditable(indexPath))
        showDeleteButton(indexPath, cell);
    // Comes after the table's own settings, so what the delegate changes on the cell is not
    // overwritten by them.
    if (auto* d = tableDelegate_.get())
        d->willDisplayCell(this, cell, indexPath);
    // The cell was filled in after its last layout.
    cell->layoutIfNeeded();
    return cell;
}

QWidget* TableView::makeDefaultSupplementary(const QString& title, bool header, int height)
{
    auto* view = new View(QRect(0, 0, width(), height));
    auto* label = new Label(view);
    if (style_ == TableViewStyle::Plain) {
        view->setBackgroundColor(QColor(247, 247, 247));
        label->setFont(Font::boldSystemFont(14));
        label->setTextColor(Color::darkGray());
        label->setFrame(QRect(15, 0, width() - 30, height));
    } else {
        label->setFont(Font::systemFont(13));
        label->setTextColor(Color::hex(0x6d6d72));
        label->setNumberOfLines(0);
        // The grouped label is at most 22 high and keeps 6 from the rows: in a height of 38 a
        // header's label starts at 38 - 22 - 6 = 10, a footer's at 6.
        const int h = std::min(height, 22);
        label->setFrame(QRect(15, header ? height - h - 6 : 6, width() - 30, h));
    }
    label->setText(title);
    return view;
}

void TableView::placeSupplementary(bool header, int section, const QRect& rect)
{
    auto& views = header ? headerViews_ : footerViews_;
    // Views are kept per section and reused while in view. A view from the delegate wins over the
    // title; with neither, nothing is stored and the delegate is asked again at the next layout.
    QPointer<QWidget> view = views.value(section);
    if (!view) {
        TableViewDelegate* d = tableDelegate_.get();
        QWidget* made =
            d ? (header ? d->viewForHeaderInSection(this, section) : d->viewForFooterInSection(this, section))
              : nullptr;
        const QString title = header ? sections_[section].headerTitle : sections_[section].footerTitle;
        if (!made && !title.isEmpty())
            made = makeDefaultSupplementary(title, header, rect.height());
        if (!made)
            return;
        addSubview(made);
        view = made;
        views[section] = view;
    }
    setFrameOf(view, rect);
    view->show();
    view->raise();
}

// Works out which rows, headers and footers touch the visible band from top to bottom, then brings
// the existing views in line with that. It depends on sections_ being current.
void TableView::layoutVisibleCells()
{
    if (!loaded_)
        return;
    const qreal top = contentOffset().y();
    const qreal bottom = top + height();
    QSet<IndexPath> needed;
    QSet<int> headersShown;
    QSet<int> footersShown;
    for (int s = 0; s < sections_.size(); ++s) {
        const SectionLayout& section = sections_[s];
        // Edges that merely touch the band do not count as in view. Past this test the section
        // overlaps the band, so the header and the footer need one further comparison each.
        if (section.bottom <= top || section.top >= bottom)
            continue;
        const int rows = int(section.rowTops.size()) - 1;
        if (section.headerHeight > 0 && section.top + section.headerHeight > top)
            headersShown.insert(s);
        if (section.footerHeight > 0 && section.rowTops[rows] < bottom)
            footersShown.insert(s);
        // First row whose bottom lies below the top of the view.
        auto first = std::upper_bound(section.rowTops.begin() + 1, section.rowTops.end(), top);
        // The search runs over the row bottoms, so its index less one is the row. With rowTops 72,
        // 116, 160, 204 and top 120 it finds 160 at index 2 and starts at row 1, which spans 116
        // to 160. An empty section starts at 0 and ends at once.
        for (int r = int(first - section.rowTops.begin()) - 1; r < rows && section.rowTops[r] < bottom; ++r) {
            // Rows of no height get no cell.
            if (section.rowTops[r + 1] > section.rowTops[r])
                needed.insert(IndexPath{s, r});
        }
    }
    // The first callback moves a cell that is still needed to its current rectangle; the second
    // makes one for a row that has none.
    cells_.keepOnly(
        needed, [this](const IndexPath& ip, TableViewCell* cell) { setFrameOf(cell, rectForRowAtIndexPath(ip)); },
        [this](const IndexPath& ip) { makeCell(ip); });
    for (bool header : {true, false}) {
        auto& views = header ? headerViews_ : footerViews_;
        const QSet<int>& shown = header ? headersShown : footersShown;
        for (auto it = views.begin(); it != views.end();) {
            // A view destroyed by someone else leaves a null entry, which is dropped too so that
            // the loop below can make a new one. erase() returns the next entry, so the loop steps
            // on only in the other branch.
            if (!shown.contains(it.key()) || !it.value()) {
                delete it.value().data();
                it = views.erase(it);
            } else {
                ++it;
            }
        }
        for (int s : shown) {
            const SectionLayout& section = sections_[s];
            // Headers start at the section's top and footers at the end of its last row, so both
            // scroll along with the rows.
            const qreal y = header ? section.top : section.rowTops.last();
            const qreal h = header ? section.headerHeight : section.footerHeight;
            placeSupplementary(header, s, QRect(0, px(y), width(), px(y + h) - px(y)));
        }
    }
}

void TableView::setBackgroundView(QWidget* view)
{
    if (backgroundView_ == view)
        return;
    // The former background is hidden and stays a child, where a replaced header or footer view is
    // deleted.
    if (backgroundView_)
        backgroundView_->hide();
    backgroundView_ = view;
    if (!view)
        return;
    if (view->parentWidget() != this)
        view->setParent(this);
    view->show();
    placeBackgroundView();
}

void TableView::placeBackgroundView()
{
    if (!backgroundView_)
        return;
    // Run again at each change of offset, so the background stays in view while the rows move over
    // it.
    setFrameOf(backgroundView_, bounds());
    backgroundView_->lower();
}

void TableView::contentOffsetDidChange()
{
    placeBackgroundView();
    layoutVisibleCells();
    placeSectionIndex();
}

void TableView::layoutSubviews()
{
    ScrollView::layoutSubviews();
    placeBackgroundView();
    if (!loaded_)
        return;
    // The heights are asked again, not just the frames, because a delegate may work them out from
    // the table's width.
    computeLayout();
    layoutVisibleCells();
    placeSectionIndex();
}

// Section index ------------------------------------------------------------

SectionIndexBar* TableView::sectionIndexBar() const
{
    // After the titles are gone the bar object lives on, emptied and hidden; callers get null for
    // it.
    return indexBar_ && !indexBar_->titles().isEmpty() ? indexBar_.data() : nullptr;
}

void TableView::refreshSectionIndex()
{
    const QStringList titles = dataSource_ ? dataSource_->sectionIndexTitlesForTableView(this) : QStringList();
    if (titles.isEmpty()) {
        if (indexBar_) {
            indexBar_->setTitles({});
            indexBar_->hide();
        }
        return;
    }
    if (!indexBar_) {
        indexBar_ = new SectionIndexBar();
        addSubview(indexBar_);
        // The data source is asked at the moment of choice, since titles and sections need not
        // match one to one. scrollToSection() ignores an answer out of range.
        indexBar_->setOnChoose([this](int index) {
            if (!dataSource_ || !indexBar_)
                return;
            scrollToSection(dataSource_->sectionForSectionIndexTitle(this, indexBar_->titles().value(index), index));
        });
    }
    indexBar_->setTitles(titles);
    indexBar_->show();
    placeSectionIndex();
}

void TableView::placeSectionIndex()
{
    if (!indexBar_ || indexBar_->isHidden())
        return;
    // Fixed at the right edge of what is in view, above the rows.
    const int barWidth = indexBar_->preferredWidth();
    indexBar_->setFrame(QRect(width() - barWidth, contentOffset().y(), barWidth, height()));
    indexBar_->raise();
}

void TableView::scrollToSection(int section)
{
    if (section < 0 || section >= numberOfSections())
        return;
    const int top = rectForHeaderInSection(section).top();
    // The inner max keeps the upper bound from falling below 0, as std::clamp needs its bounds in
    // order. A section near the end stops at the last full screen.
    setContentOffset(QPoint(contentOffset().x(), std::clamp(top, 0, std::max(0, maximumContentOffset().y()))));
}

void TableView::showEvent(QShowEvent* event)
{
    ScrollView::showEvent(event);
    ensureLoaded();
}

// Updates ----------------------------------------------------------------

void TableView::reloadRowsAtIndexPaths(const QList<IndexPath>& indexPaths, TableViewRowAnimation)
{
    // A first load fetches everything, so the named rows need no further step.
    if (!loaded_) {
        ensureLoaded();
        return;
    }
    // Heights may have changed along with the content, so the layout is redone first. Recycled
    // rows that are in view then get a fresh cell from the data source, and their selection is
    // restored by makeCell().
    computeLayout();
    for (const IndexPath& ip : indexPaths)
        cells_.recycleAt(ip);
    layoutVisibleCells();
}

void TableView::reloadSections(const QList<int>& sections, TableViewRowAnimation)
{
    QList<IndexPath> rows;
    // Just the rows that have cells need recycling; the others ask the data source when they
    // scroll into view. Taking the headers and footers out makes the next layout build them anew.
    for (const IndexPath& ip : cells_.indexPaths())
        if (sections.contains(ip.section))
            rows << ip;
    for (int s : sections) {
        delete headerViews_.take(s).data();
        delete footerViews_.take(s).data();
    }
    reloadRowsAtIndexPaths(rows);
}

void TableView::insertRowsAtIndexPaths(const QList<IndexPath>& indexPaths, TableViewRowAnimation)
{
    applyRowChanges(indexPaths, {});
}

void TableView::deleteRowsAtIndexPaths(const QList<IndexPath>& indexPaths, TableViewRowAnimation)
{
    applyRowChanges({}, indexPaths);
}

void TableView::beginUpdates()
{
    ++updateDepth_;
}

void TableView::endUpdates()
{
    // An end without a begin is ignored, and in nested pairs the outermost end applies the
    // changes. The pending lists are emptied first, so the next batch starts from nothing.
    if (updateDepth_ == 0)
        return;
    if (--updateDepth_ > 0)
        return;
    const auto inserted = std::exchange(pendingInserted_, {});
    const auto deleted = std::exchange(pendingDeleted_, {});
    applyRowChanges(inserted, deleted);
}

void TableView::applyRowChanges(const QList<IndexPath>& inserted, const QList<IndexPath>& deleted)
{
    if (updateDepth_ > 0) {
        pendingInserted_ += inserted;
        pendingDeleted_ += deleted;
        return;
    }
    if (!loaded_) {
        ensureLoaded();
        return;
    }
    TableViewDataSource* ds = dataSource_.get();
    const int sectionCount = ds ? std::max(0, ds->numberOfSectionsInTableView(this)) : 0;
    // sections_ still holds the counts of the last layout while the data source already gives the
    // new ones, so callers must change their data before they report the rows.
    QList<int> countsBefore;
    for (const SectionLayout& section : std::as_const(sections_))
        countsBefore << int(section.rowTops.size()) - 1;
    const bool consistent = updatesMatchCounts(
        countsBefore, sectionCount, [&](int s) { return ds->numberOfRowsInSection(this, s); }, inserted, deleted);
    if (!consistent) {
        qCWarning(lcUi) << "row updates do not match the data source's counts; reloading the table";
        reloadData();
        return;
    }
    // The selection follows its rows.
    QList<IndexPath> kept;
    for (IndexPath sp : std::as_const(selected_)) {
        if (deleted.contains(sp))
            continue;
        // Deleted paths count in the old numbering, inserted ones in the new. With row 5 selected,
        // deleting 1 and 3 gives 3, and inserting 0 then gives 4.
        sp.row -= int(std::count_if(deleted.begin(), deleted.end(),
                                    [&](const IndexPath& p) { return p.section == sp.section && p.row < sp.row; }));
        QList<IndexPath> ins = inserted;
        // Each insert is compared with the row as already moved, so they must come in ascending
        // order. For row 2 with inserts at 3 and 2, sorted order gives 3 and then 4; unsorted, 3
        // would be passed over and the result would be 3.
        std::sort(ins.begin(), ins.end());
        for (const IndexPath& p : ins)
            if (p.section == sp.section && p.row <= sp.row)
                ++sp.row;
        kept << sp;
    }
    selected_ = kept;
    clearDeleteOffer();
    // Cells are filed by index path, and those have shifted, so the visible rows are asked for
    // again.
    cells_.recycleAll();
    computeLayout();
    const QPoint max = maximumContentOffset();
    if (contentOffset().y() > max.y())
        setContentOffset(QPoint(contentOffset().x(), max.y()));
    layoutVisibleCells();
}

// Queries ----------------------------------------------------------------

int TableView::numberOfSections()
{
    ensureLoaded();
    return int(sections_.size());
}

int TableView::numberOfRowsInSection(int section)
{
    ensureLoaded();
    if (section < 0 || section >= sections_.size())
        return 0;
    return int(sections_[section].rowTops.size()) - 1;
}

bool TableView::isValid(const IndexPath& ip) const
{
    // Checks against the last layout and does not load, so callers that may come first run
    // ensureLoaded() before it.
    return ip.section >= 0 && ip.section < sections_.size() && ip.row >= 0
           && ip.row < sections_[ip.section].rowTops.size() - 1;
}

TableViewCell* TableView::cellForRowAtIndexPath(const IndexPath& indexPath) const
{
    // Null for a row that has no cell at the moment, such as one scrolled out of view.
    return cells_.cellAt(indexPath);
}

IndexPath TableView::indexPathForCell(const TableViewCell* cell) const
{
    return cells_.indexPathOf(cell);
}

// Takes a point in content coordinates and looks at its y alone; over a header, a footer or empty
// space the result is an invalid path.
IndexPath TableView::indexPathForRowAtPoint(const QPoint& point)
{
    ensureLoaded();
    for (int s = 0; s < sections_.size(); ++s) {
        const auto& tops = sections_[s].rowTops;
        if (tops.size() < 2 || point.y() < tops.first() || point.y() >= tops.last())
            continue;
        // Finds the first edge below the point and steps back one. With 72, 116, 160, 204 a y of
        // 116 finds 160 at index 2 and gives row 1, so a shared edge belongs to the lower row.
        auto it = std::upper_bound(tops.begin(), tops.end(), qreal(point.y()));
        return IndexPath{s, int(it - tops.begin()) - 1};
    }
    return {};
}

QList<IndexPath> TableView::indexPathsForVisibleRows() const
{
    return cells_.indexPaths();
}

QList<TableViewCell*> TableView::visibleCells() const
{
    return cells_.cells();
}

QRect TableView::rectForRowAtIndexPath(const IndexPath& indexPath)
{
    ensureLoaded();
    // An invalid path gives a null rectangle, which scrollToRowAtIndexPath() takes as the sign to
    // do nothing.
    if (!isValid(indexPath))
        return {};
    const auto& tops = sections_[indexPath.section].rowTops;
    const int top = px(tops[indexPath.row]);
    return QRect(0, top, width(), px(tops[indexPath.row + 1]) - top);
}

QRect TableView::rectForHeaderInSection(int section)
{
    ensureLoaded();
    if (section < 0 || section >= sections_.size())
        return {};
    const SectionLayout& s = sections_[section];
    return QRect(0, px(s.top), width(), px(s.top + s.headerHeight) - px(s.top));
}

void TableView::scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position, bool animated)
{
    const QRect r = rectForRowAtIndexPath(indexPath);
    if (r.isNull())
        return;
    int y = contentOffset().y();
    switch (position) {
    case TableViewScrollPosition::Top:
        y = r.top();
        break;
    case TableViewScrollPosition::Middle:
        y = r.center().y() - height() / 2;
        break;
    case TableViewScrollPosition::Bottom:
        y = r.bottom() + 1 - height();
        break;
    case TableViewScrollPosition::None:
        // Moves no further than needed, and not at all for a row in full view. At offset 0 in a
        // table 480 high, a row from 500 to 544 gives 544 - 480 = 64. The + 1 is there because
        // QRect::bottom() is top + height - 1.
        if (r.top() < y)
            y = r.top();
        else if (r.bottom() + 1 > y + height())
            y = r.bottom() + 1 - height();
        break;
    }
    // Rows near either end cannot reach the asked position, so the offset stops at the limit.
    y = std::clamp(y, minimumContentOffset().y(), maximumContentOffset().y());
    setContentOffset(QPoint(contentOffset().x(), y), animated);
}

// Selection --------------------------------------------------------------

IndexPath TableView::indexPathForSelectedRow() const
{
    // With several rows selected this is the one at the front of the list, which follows the order
    // of selection and not the position in the table.
    return selected_.isEmpty() ? IndexPath{} : selected_.first();
}

QList<IndexPath> TableView::indexPathsForSelectedRows() const
{
    return selected_;
}

// Selection by code: the delegate's selection methods are not called, as they are in performTap().
// A row without a cell is just noted in selected_, and makeCell() marks it later.
void TableView::selectRowAtIndexPath(const IndexPath& indexPath, bool animated, TableViewScrollPosition position)
{
    ensureLoaded();
    if (!isValid(indexPath))
        return;
    if (!allowsMultipleSelection_) {
        for (const IndexPath& old : std::as_const(selected_))
            if (TableViewCell* cell = cells_.cellAt(old))
                cell->setSelected(false, animated);
        selected_.clear();
    }
    if (!selected_.contains(indexPath))
        selected_ << indexPath;
    // Scrolls first, since that may bring the row into view and give it the cell that is marked
    // below.
    if (position != TableViewScrollPosition::None)
        scrollToRowAtIndexPath(indexPath, position, animated);
    if (TableViewCell* cell = cells_.cellAt(indexPath))
        cell->setSelected(true, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath& indexPath, bool animated)
{
    // Tells the delegate nothing; performTap() does so itself around this call.
    selected_.removeAll(indexPath);
    if (TableViewCell* cell = cells_.cellAt(indexPath)) {
        cell->setHighlighted(false, animated);
        cell->setSelected(false, animated);
    }
}

void TableView::performTap(const IndexPath& indexPath)
{
    // Each delegate call below may delete the table, so self is checked before members are used
    // again. Cells are looked up anew by path, as the delegate may also have reloaded the rows.
    QPointer<TableView> self(this);
    auto unhighlight = [&] {
        if (self)
            if (TableViewCell* cell = cells_.cellAt(indexPath))
                cell->setHighlighted(false);
    };
    if (allowsMultipleSelection_ && selected_.contains(indexPath)) {
        // With multiple selection a second tap takes the row out again. The delegate may name
        // another row or refuse with an invalid path.
        const IndexPath target =
            tableDelegate_ ? tableDelegate_->willDeselectRowAtIndexPath(this, indexPath) : indexPath;
        if (!self)
            return;
        unhighlight();
        if (target.isValid()) {
            deselectRowAtIndexPath(target, false);
            if (tableDelegate_)
                tableDelegate_->didDeselectRowAtIndexPath(this, target);
        }
        return;
    }
    const IndexPath target = tableDelegate_ ? tableDelegate_->willSelectRowAtIndexPath(this, indexPath) : indexPath;
    if (!self)
        return;
    // The first test catches a refusal, the second a path outside the table, for instance after
    // the delegate changed the rows.
    if (!target.isValid() || !isValid(target)) {
        unhighlight();
        return;
    }
    if (!allowsMultipleSelection_) {
        // A copy, because deselectRowAtIndexPath() removes entries from selected_ during the loop.
        const QList<IndexPath> previous = selected_;
        for (const IndexPath& old : previous) {
            // Tapping the selected row again keeps it selected, and the delegate still hears
            // didSelectRowAtIndexPath().
            if (old == target)
                continue;
            const IndexPath leaving = tableDelegate_ ? tableDelegate_->willDeselectRowAtIndexPath(this, old) : old;
            if (!self)
                return;
            if (!leaving.isValid())
                continue;
            deselectRowAtIndexPath(leaving, false);
            if (tableDelegate_)
                tableDelegate_->didDeselectRowAtIndexPath(this, leaving);
            if (!self)
                return;
        }
    }
    if (!selected_.contains(target))
        selected_ << target;
    if (TableViewCell* cell = cells_.cellAt(target)) {
        cell->setSelected(true);
        cell->setHighlighted(false);
    }
    // The delegate may have sent the selection to another row, so the tapped one loses its
    // highlight separately.
    unhighlight();
    if (tableDelegate_)
        tableDelegate_->didSelectRowAtIndexPath(this, target);
}

bool TableView::tapRowAtIndexPath(const IndexPath& indexPath)
{
    // Returns whether the touch reached the row, not whether it selected: a tap that takes back a
    // delete offer or falls into editing mode gives true as well.
    ensureLoaded();
    if (!isValid(indexPath) || !isReachableByTouch(this))
        return false;
    const QRect r = rectForRowAtIndexPath(indexPath);
    // A row partly or wholly out of view is scrolled in first, since without a cell it cannot be
    // touched.
    if (r.top() < contentOffset().y() || r.bottom() >= contentOffset().y() + height())
        scrollToRowAtIndexPath(indexPath, TableViewScrollPosition::None, false);
    TableViewCell* cell = cells_.cellAt(indexPath);
    if (!cell || !isReachableByTouch(cell))
        return false;
    if (deleteOffered_.isValid()) {
        clearDeleteOffer(); // a touch elsewhere takes the offered delete back
        return true;
    }
    if (!allowsSelection_ || editing_)
        return true;
    if (cell->selectionStyle() != TableViewCellSelectionStyle::None)
        cell->setHighlighted(true);
    performTap(indexPath);
    return true;
}

// Editing ----------------------------------------------------------------

bool TableView::isEditable(const IndexPath& indexPath)
{
    TableViewDataSource* ds = dataSource_.get();
    // The data source must allow editing and the delegate's style must be Delete; without a
    // delegate the style counts as Delete.
    if (!ds || !isValid(indexPath) || !ds->canEditRowAtIndexPath(this, indexPath))
        return false;
    const TableViewCellEditingStyle style = tableDelegate_
                                                ? tableDelegate_->editingStyleForRowAtIndexPath(this, indexPath)
                                                : TableViewCellEditingStyle::Delete;
    return style == TableViewCellEditingStyle::Delete;
}

void TableView::setEditing(bool editing, bool)
{
    if (editing_ == editing)
        return;
    // Set before clearDeleteOffer(), which hides the offered button only outside editing. On
    // entering, the offered row's button is left to the refresh below.
    editing_ = editing;
    clearDeleteOffer();
    refreshEditingControls();
}

void TableView::refreshEditingControls()
{
    const auto& shown = cells_.shown();
    // Reaches the cells on screen; rows that scroll in during editing get their button from
    // makeCell().
    for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
        if (editing_ && isEditable(it.key()))
            showDeleteButton(it.key(), it.value());
        else
            it.value()->hideDeleteConfirmation();
    }
}

void TableView::showDeleteButton(const IndexPath& indexPath, TableViewCell* cell)
{
    const QString title = tableDelegate_
                              ? tableDelegate_->titleForDeleteConfirmationButtonForRowAtIndexPath(this, indexPath)
                              : QStringLiteral("删除");
    // Remembers the cell and not the path, as the row's number may change before the button is
    // pressed; commitDelete() looks up where the cell is then.
    cell->showDeleteConfirmation(title, [this, cell] { commitDelete(cell); });
}

void TableView::offerDelete(const IndexPath& indexPath)
{
    // One row at a time carries an offer, so the previous one is withdrawn first.
    clearDeleteOffer();
    TableViewCell* cell = cells_.cellAt(indexPath);
    if (!cell)
        return;
    deleteOffered_ = indexPath;
    showDeleteButton(indexPath, cell);
}

void TableView::clearDeleteOffer()
{
    if (!deleteOffered_.isValid())
        return;
    // In editing mode the button belongs to the mode and stays; just the note of the offer is
    // dropped.
    if (TableViewCell* cell = cells_.cellAt(deleteOffered_); cell && !editing_)
        cell->hideDeleteConfirmation();
    deleteOffered_ = {};
}

void TableView::commitDelete(const TableViewCell* cell)
{
    const IndexPath indexPath = indexPathForCell(cell);
    // A cell that no longer stands for a row deletes nothing.
    if (!indexPath.isValid())
        return;
    clearDeleteOffer();
    if (auto* c = cells_.cellAt(indexPath); c && !editing_)
        c->hideDeleteConfirmation();
    // Comes last, since the data source will usually change the rows here. The table removes
    // nothing itself and waits for deleteRowsAtIndexPaths() or a reload.
    if (TableViewDataSource* ds = dataSource_.get())
        ds->commitEditingStyle(this, TableViewCellEditingStyle::Delete, indexPath);
}

bool TableView::swipeToDeleteRowAtIndexPath(const IndexPath& indexPath)
{
    ensureLoaded();
    if (editing_ || !isEditable(indexPath) || !isReachableByTouch(this))
        return false;
    // Brings the row into view so that it has a cell to carry the button.
    scrollToRowAtIndexPath(indexPath, TableViewScrollPosition::None, false);
    TableViewCell* cell = cells_.cellAt(indexPath);
    if (!cell || !isReachableByTouch(cell))
        return false;
    offerDelete(indexPath);
    return true;
}

bool TableView::tapDeleteConfirmationButton()
{
    // Acts on the row offered by a swipe or right click; buttons shown by editing mode do not set
    // deleteOffered_.
    TableViewCell* cell = cells_.cellAt(deleteOffered_);
    return cell && cell->deleteConfirmationButton() && cell->deleteConfirmationButton()->tap();
}

// Touches ----------------------------------------------------------------

void TableView::mousePressEvent(QMouseEvent* event)
{
    ScrollView::mousePressEvent(event);
    swiping_ = false;
    pressPos_ = event->position().toPoint();
    // The event counts from the visible corner and rows from the top of the content, so the offset
    // is added.
    pressedRow_ = indexPathForRowAtPoint(pressPos_ + contentOffset());
    if (TableViewCell* cell = cells_.cellAt(pressedRow_);
        cell && allowsSelection_ && !editing_ && !deleteOffered_.isValid()
        && cell->selectionStyle() != TableViewCellSelectionStyle::None)
        cell->setHighlighted(true);
}

void TableView::touchesCancelled()
{
    // A long press on a cell is no tap of its row.
    if (TableViewCell* cell = cells_.cellAt(pressedRow_))
        cell->setHighlighted(false);
    pressedRow_ = IndexPath{};
    swiping_ = false;
    ScrollView::touchesCancelled();
}

void TableView::mouseMoveEvent(QMouseEvent* event)
{
    ScrollView::mouseMoveEvent(event);
    const QPoint moved = event->position().toPoint() - pressPos_;
    if (pressedRow_.isValid() && isBeyondTouchSlop(moved)) {
        if (TableViewCell* cell = cells_.cellAt(pressedRow_))
            cell->setHighlighted(false);
        // Judged anew at each move past the slop, so a finger can still leave the swipe: (-40, 5)
        // counts as one, (-40, 25) does not.
        swiping_ = moved.x() < -30 && std::abs(moved.y()) < 20;
    }
}

void TableView::mouseReleaseEvent(QMouseEvent* event)
{
    // Read before the scroll view handles the release, which may end the drag. pressedRow_ is
    // emptied at the same time, so no later event finds an old row.
    const bool dragged = isDragging();
    const IndexPath row = std::exchange(pressedRow_, IndexPath{});
    QPointer<TableView> self(this);
    ScrollView::mouseReleaseEvent(event);
    if (!self)
        return;
    if (longPressRecognized()) {
        // A long press is no tap of the row.
        swiping_ = false;
        if (TableViewCell* cell = cells_.cellAt(row))
            cell->setHighlighted(false);
        return;
    }
    // Checked ahead of the movement test below, which would otherwise discard each swipe as a
    // moved finger.
    if (swiping_ && row.isValid()) {
        swiping_ = false;
        if (isEditable(row) && !editing_)
            offerDelete(row);
        return;
    }
    // A finger that moved is no tap of the row, whether or not it scrolled.
    if (dragged || touchMovedPastSlop() || !row.isValid())
        return;
    // While a delete is offered, a tap on a row withdraws it and selects nothing.
    if (deleteOffered_.isValid()) {
        clearDeleteOffer();
        return;
    }
    // The rows may have changed between press and release, so the row must still have a cell.
    if (allowsSelection_ && !editing_ && cells_.isShown(row))
        performTap(row);
}

void TableView::contextMenuEvent(QContextMenuEvent* event)
{
    // A right click offers the row's delete, as a swipe does.
    const IndexPath row = indexPathForRowAtPoint(event->pos() + contentOffset());
    if (row.isValid() && !editing_ && isEditable(row))
        offerDelete(row);
}

} // namespace plat

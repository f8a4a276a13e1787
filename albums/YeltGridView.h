#pragma once

#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "platform/ui/WeakDelegate.h"

#include <QMap>
#include <QTimer>

class YeltGridView;
class YeltGridViewCell;

class YeltGridViewDataSource {
public:
    virtual ~YeltGridViewDataSource() = default;
    virtual qint64 numberOfCellsInGridView(YeltGridView* gridView) = 0;
    // A cell for the index: one the grid gives back for reuse
    // (dequeueReusableCell) or a new one; the grid owns it.
    virtual YeltGridViewCell* cellAtIndex(YeltGridView* gridView, qint64 index) = 0;
    virtual void loadMoreForGrid() = 0;
    virtual void RefreshGrid() = 0;
};

class YeltGridViewDelegate {
public:
    virtual ~YeltGridViewDelegate() = default;
    virtual bool canLoadMoreForGrid() = 0;
    virtual void didSelectCell(YeltGridView* gridView, YeltGridViewCell* cell, qint64 index) {}
    virtual void didDoubleTapCell(YeltGridView* gridView, YeltGridViewCell* cell, qint64 index) {}
    virtual void changedPageToIndex(YeltGridView* gridView, quint64 index) {}
};

// Cells from a data source in a fixed number of columns and rows per screen,
// in one vertical list of rows (layout style 0) or in horizontal pages
// (style 1), inside the grid's own scroll view. Pulling the content below
// -70 asks the data source to refresh, scrolling past +70 to load more;
// each asks once when the scrolling comes to rest and again only after the
// data source reports that work finished. Only the cells near the visible
// part exist: the grid asks for them as they come near while it scrolls and
// keeps those that leave for the data source to reuse, so a long grid costs
// what a few screens of it cost. The cells are asked for anew at each reload.
class YeltGridView : public plat::View, public plat::ScrollViewDelegate {
    Q_OBJECT
public:
    static constexpr int TriggerOffset = 70;

    explicit YeltGridView(const QRect& frame, QWidget* parent = nullptr);
    ~YeltGridView() override;

    plat::ScrollView* scrollView() const { return scrollView_; }

    YeltGridViewDataSource* dataSource() const { return dataSource_.get(); }
    void setDataSource(YeltGridViewDataSource* dataSource);
    YeltGridViewDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(YeltGridViewDelegate* delegate) { delegate_ = delegate; }

    // Rows per screen and columns (the phone stays upright here, so they
    // are never swapped for landscape).
    quint64 numberOfRows() const;
    void setNumberOfRows(quint64 rows);
    quint64 numberOfColumns() const;
    void setNumberOfColumns(quint64 columns);
    quint64 cellMargin() const { return cellMargin_; }
    void setCellMargin(quint64 margin);
    int layoutStyle() const { return layoutStyle_; }
    void setLayoutStyle(int style) { layoutStyle_ = style; }

    quint64 numberOfPages() const;
    quint64 numberOfTatalRows() const;
    quint64 currentPageIndex() const { return currentPageIndex_; }

    bool isRefresh() const { return isRefresh_; }
    bool isLoadingMore() const { return isLoadingMore_; }

    // Rebuilds the cells at the next layout pass.
    void reloadData();
    void isRefreshFinished() { isRefresh_ = false; }
    void loadMoreFinished() { isLoadingMore_ = false; }

    void cellWasSelected(YeltGridViewCell* cell);
    void cellWasDoubleTapped(YeltGridViewCell* cell);
    void updateCurrentPageIndex();

    // How many cells the grid laid out, near its visible part or not.
    qint64 numberOfCells() const { return cellCount_; }
    // The cells now in the grid (those near its visible part), by index.
    QList<YeltGridViewCell*> cells() const { return cells_.values(); }
    // A cell that left the grid's visible part, for the data source to fill
    // anew; null when none is kept.
    YeltGridViewCell* dequeueReusableCell();
    // Lays the cells out now when a reload is pending.
    void layoutIfDirty();

    void scrollViewDidScroll(plat::ScrollView* scrollView) override;
    void scrollViewDidEndDecelerating(plat::ScrollView* scrollView) override;
    void scrollViewDidEndScrollingAnimation(plat::ScrollView* scrollView) override;

protected:
    void layoutSubviews() override;

private:
    void layoutCells();
    void updateNearVisibleCells();
    // The frame of the cell at the index, in the scroll view's content.
    QRect frameOfCell(qint64 index) const;
    // The cell leaves the grid and waits to be reused.
    void keepForReuse(YeltGridViewCell* cell);

    plat::ScrollView* scrollView_ = nullptr;
    plat::WeakDelegate<YeltGridViewDataSource> dataSource_;
    plat::WeakDelegate<YeltGridViewDelegate> delegate_;
    quint64 numberOfRows_ = 3;
    quint64 numberOfColumns_ = 2;
    quint64 cellMargin_ = 5;
    int layoutStyle_ = 0;
    bool refresh_flag_ = false;
    bool more_flag_ = false;
    bool isLoadingMore_ = false;
    bool isRefresh_ = false;
    quint64 currentPageIndex_ = 0;
    bool dirty_ = true;
    QSize laidOutSize_;
    qint64 cellCount_ = 0;
    QMap<qint64, YeltGridViewCell*> cells_;
    QList<YeltGridViewCell*> reusable_;
    // Set a moment after the last scroll: the cells out of view may fetch.
    bool atRest_ = true;
    QTimer restTimer_;
};

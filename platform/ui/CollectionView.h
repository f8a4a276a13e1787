#pragma once

#include "platform/ui/ReusableCells.h"
#include "platform/ui/ScrollView.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QVector>

#include <functional>

namespace plat {

class CollectionView;

// One item of a grid: a content view for the item's own views, and the
// highlighted and selected states. Subclasses reset their views in
// prepareForReuse().
class CollectionViewCell : public View {
    Q_OBJECT
public:
    explicit CollectionViewCell(QWidget* parent = nullptr);

    QString reuseIdentifier() const { return reuseIdentifier_; }
    View* contentView() const { return contentView_; }

    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected) { selected_ = selected; }
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted) { highlighted_ = highlighted; }

    // Called before the grid hands out the cell again.
    virtual void prepareForReuse() {}

protected:
    void layoutSubviews() override;

private:
    friend class CollectionView;
    QString reuseIdentifier_;
    View* contentView_ = nullptr;
    bool selected_ = false;
    bool highlighted_ = false;
};

// Where a grid's items come from.
class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual int numberOfSectionsInCollectionView(CollectionView* collectionView) { return 1; }
    virtual int numberOfItemsInSection(CollectionView* collectionView, int section) = 0;
    // Usually dequeueReusableCellWithReuseIdentifier(); answering none shows
    // an empty item and logs a warning.
    virtual CollectionViewCell* cellForItemAtIndexPath(CollectionView* collectionView, const IndexPath& indexPath) = 0;
};

// What a grid tells and asks about its items (and its scrolling). The sizes
// answered here win over the layout's; an invalid size or a negative value
// means the layout's own.
class CollectionViewDelegate : public ScrollViewDelegate {
public:
    virtual void didSelectItemAtIndexPath(CollectionView* collectionView, const IndexPath& indexPath) {}
    virtual QSize sizeForItemAtIndexPath(CollectionView* collectionView, const IndexPath& indexPath) { return {}; }
    virtual qreal minimumLineSpacingForSectionAtIndex(CollectionView* collectionView, int section) { return -1; }
    virtual qreal minimumInteritemSpacingForSectionAtIndex(CollectionView* collectionView, int section) { return -1; }
};

// How a vertical flow layout places items: row by row, each row as many
// items as fit the width inside the section's inset, the room left over
// spread evenly between the items of a row; rows are at least the line
// spacing apart and as high as their highest item.
struct CollectionViewFlowLayout {
    QSize itemSize = QSize(50, 50);
    qreal minimumLineSpacing = 10;
    qreal minimumInteritemSpacing = 10;
    EdgeInsets sectionInset;
};

// A grid of items in sections, laid out by a vertical flow layout. Only the
// items in view have cells: they are asked of the data source as they
// scroll in and go back to the reuse queue as they scroll out.
//
// The grid loads its data on first use (first shown, laid out or asked);
// reloadData() asks again. Taps select items (tapItemAtIndexPath() is the
// test hook that goes through the same steps). Views inside a cell that take
// touches themselves (a button) get them, and the item is not selected.
class CollectionView : public ScrollView {
    Q_OBJECT
public:
    CollectionView(const QRect& frame, const CollectionViewFlowLayout& layout, QWidget* parent = nullptr);
    ~CollectionView() override;

    const CollectionViewFlowLayout& layout() const { return layout_; }
    void setLayout(const CollectionViewFlowLayout& layout);
    void setDataSource(CollectionViewDataSource* dataSource);
    CollectionViewDataSource* dataSource() const { return dataSource_.get(); }
    void setDelegate(CollectionViewDelegate* delegate);
    CollectionViewDelegate* delegate() const { return gridDelegate_.get(); }

    // Cells: registering a factory under an identifier makes dequeuing with
    // it always give a cell, a reused one when one went out of view.
    void registerCellFactory(const QString& identifier, std::function<CollectionViewCell*()> factory);
    CollectionViewCell* dequeueReusableCellWithReuseIdentifier(const QString& identifier, const IndexPath& indexPath);

    void reloadData();
    // Tell the grid items came or went (the data source answers the new
    // counts already). Counts that do not add up are logged and the grid
    // reloads everything instead.
    void insertItemsAtIndexPaths(const QList<IndexPath>& indexPaths);
    void deleteItemsAtIndexPaths(const QList<IndexPath>& indexPaths);

    int numberOfSections();
    int numberOfItemsInSection(int section);
    // The cell of an item in view (none otherwise).
    CollectionViewCell* cellForItemAtIndexPath(const IndexPath& indexPath) const;
    IndexPath indexPathForCell(const CollectionViewCell* cell) const;
    // A point in content coordinates; invalid between items.
    IndexPath indexPathForItemAtPoint(const QPoint& point);
    QList<IndexPath> indexPathsForVisibleItems() const;
    QList<CollectionViewCell*> visibleCells() const;
    // The item's frame in content coordinates.
    QRect rectForItemAtIndexPath(const IndexPath& indexPath);
    void scrollToItemAtIndexPath(const IndexPath& indexPath, bool animated);

    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool allows) { allowsSelection_ = allows; }
    QList<IndexPath> indexPathsForSelectedItems() const { return selected_; }
    void deselectItemAtIndexPath(const IndexPath& indexPath, bool animated);

    // Test hook: a tap on an item (scrolled into view first), through the
    // steps a finger takes.
    bool tapItemAtIndexPath(const IndexPath& indexPath);

protected:
    void contentOffsetDidChange() override;
    void layoutSubviews() override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void touchesCancelled() override;

private:
    void ensureLoaded();
    void computeLayout();
    void layoutVisibleCells();
    CollectionViewCell* makeCell(const IndexPath& indexPath);
    bool isValid(const IndexPath& indexPath) const;
    void applyItemChanges(const QList<IndexPath>& inserted, const QList<IndexPath>& deleted);
    void performTap(const IndexPath& indexPath);

    CollectionViewFlowLayout layout_;
    WeakDelegate<CollectionViewDataSource> dataSource_;
    WeakDelegate<CollectionViewDelegate> gridDelegate_;
    bool loaded_ = false;
    bool reloading_ = false;
    QVector<QVector<QRect>> frames_; // per section, per item
    ReusableCells<CollectionViewCell> cells_;
    QList<IndexPath> selected_;
    bool allowsSelection_ = true;
    IndexPath pressedItem_;
};

} // namespace plat

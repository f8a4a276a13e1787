#pragma once

#include "platform/ui/ReusableCells.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableViewCell.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVector>

#include <functional>

namespace plat {

class SectionIndexBar;
class TableView;

enum class TableViewStyle { Plain, Grouped };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };
enum class TableViewCellSeparatorStyle { None, SingleLine };
enum class TableViewRowAnimation { None, Fade, Automatic };

// Where a table's rows come from.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView* tableView) { return 1; }
    virtual int numberOfRowsInSection(TableView* tableView, int section) = 0;
    // Usually dequeueReusableCellWithIdentifier(), else a new cell (the table
    // takes it). Answering none shows an empty row and logs a warning.
    virtual TableViewCell* cellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) = 0;
    virtual QString titleForHeaderInSection(TableView* tableView, int section) { return {}; }
    virtual QString titleForFooterInSection(TableView* tableView, int section) { return {}; }
    // The titles of the index strip at the table's right edge (none: no strip).
    virtual QStringList sectionIndexTitlesForTableView(TableView* tableView) { return {}; }
    // The section that index title `index` leads to.
    virtual int sectionForSectionIndexTitle(TableView* tableView, const QString& title, int index) { return index; }
    // Rows offer their delete only when this answers true.
    virtual bool canEditRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) { return false; }
    virtual void commitEditingStyle(TableView* tableView, TableViewCellEditingStyle style, const IndexPath& indexPath)
    {
    }
};

// What a table tells and asks about its rows (and its scrolling).
class TableViewDelegate : public ScrollViewDelegate {
public:
    // Heights in points; an answer below 0 means the table's default.
    virtual qreal heightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) { return -1; }
    virtual qreal heightForHeaderInSection(TableView* tableView, int section) { return -1; }
    virtual qreal heightForFooterInSection(TableView* tableView, int section) { return -1; }
    // Views above and below a section (the table takes them).
    virtual QWidget* viewForHeaderInSection(TableView* tableView, int section) { return nullptr; }
    virtual QWidget* viewForFooterInSection(TableView* tableView, int section) { return nullptr; }
    virtual void willDisplayCell(TableView* tableView, TableViewCell* cell, const IndexPath& indexPath) {}
    // Answer another row to select that one instead, an invalid one to select none.
    virtual IndexPath willSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) { return indexPath; }
    virtual void didSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) {}
    virtual IndexPath willDeselectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) { return indexPath; }
    virtual void didDeselectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) {}
    virtual TableViewCellEditingStyle editingStyleForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath)
    {
        return TableViewCellEditingStyle::Delete;
    }
    virtual QString titleForDeleteConfirmationButtonForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath)
    {
        return QStringLiteral("删除");
    }
};

// A list of rows in sections, plain or grouped. Only the rows in view have
// cells: they are asked of the data source as they scroll in and go back to
// the reuse queue as they scroll out, so long lists stay fast.
//
// The table loads its data on first use (first shown, laid out or asked);
// reloadData() asks again. Taps select rows (tapRowAtIndexPath() is the
// test hook that goes through the same steps); selectRowAtIndexPath() and
// deselectRowAtIndexPath() in code tell the delegate nothing.
class TableView : public ScrollView {
    Q_OBJECT
public:
    explicit TableView(TableViewStyle style = TableViewStyle::Plain, QWidget* parent = nullptr);
    TableView(const QRect& frame, TableViewStyle style, QWidget* parent = nullptr);
    ~TableView() override;

    TableViewStyle style() const { return style_; }
    void setDataSource(TableViewDataSource* dataSource);
    TableViewDataSource* dataSource() const { return dataSource_.get(); }
    void setDelegate(TableViewDelegate* delegate);
    TableViewDelegate* delegate() const { return tableDelegate_.get(); }

    qreal rowHeight() const { return rowHeight_; }
    void setRowHeight(qreal height);
    void setSectionHeaderHeight(qreal height) { sectionHeaderHeight_ = height; }
    void setSectionFooterHeight(qreal height) { sectionFooterHeight_ = height; }
    TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(TableViewCellSeparatorStyle style);
    void setSeparatorColor(const QColor& color);
    // Views above the first and below the last section (the table owns them).
    QWidget* tableHeaderView() const { return tableHeader_; }
    void setTableHeaderView(QWidget* view);
    QWidget* tableFooterView() const { return tableFooter_; }
    void setTableFooterView(QWidget* view);
    // A view behind the rows that fills the table and stays put while the
    // rows scroll (an empty list's text). The table owns it; a view that is
    // replaced is hidden and kept until the table goes, so its maker may
    // show it again later.
    QWidget* backgroundView() const { return backgroundView_; }
    void setBackgroundView(QWidget* view);

    void reloadData();
    void reloadRowsAtIndexPaths(const QList<IndexPath>& indexPaths,
                                TableViewRowAnimation animation = TableViewRowAnimation::None);
    void reloadSections(const QList<int>& sections, TableViewRowAnimation animation = TableViewRowAnimation::None);
    // Tell the table rows came or went (the data source answers the new
    // counts already). Counts that do not add up are logged and the table
    // reloads everything instead.
    void insertRowsAtIndexPaths(const QList<IndexPath>& indexPaths,
                                TableViewRowAnimation animation = TableViewRowAnimation::None);
    void deleteRowsAtIndexPaths(const QList<IndexPath>& indexPaths,
                                TableViewRowAnimation animation = TableViewRowAnimation::None);
    void beginUpdates();
    void endUpdates();

    // Cells. Reuse returns a cell that went out of view with that identifier
    // (none when there is none); with a registered factory it always gives one.
    TableViewCell* dequeueReusableCellWithIdentifier(const QString& identifier);
    void registerCellFactory(const QString& identifier, std::function<TableViewCell*()> factory);
    TableViewCell* dequeueReusableCellWithIdentifier(const QString& identifier, const IndexPath& indexPath);

    int numberOfSections();
    int numberOfRowsInSection(int section);
    // The cell of a row in view (none otherwise).
    TableViewCell* cellForRowAtIndexPath(const IndexPath& indexPath) const;
    IndexPath indexPathForCell(const TableViewCell* cell) const;
    // A point in content coordinates.
    IndexPath indexPathForRowAtPoint(const QPoint& point);
    QList<IndexPath> indexPathsForVisibleRows() const;
    QList<TableViewCell*> visibleCells() const;
    QRect rectForRowAtIndexPath(const IndexPath& indexPath);
    QRect rectForHeaderInSection(int section);
    QWidget* headerViewForSection(int section) const { return headerViews_.value(section); }
    QWidget* footerViewForSection(int section) const { return footerViews_.value(section); }
    void scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position, bool animated);
    // Scrolls the section's header to the top (as far as the content allows).
    void scrollToSection(int section);
    // The index strip, while the data source gives titles (none otherwise).
    SectionIndexBar* sectionIndexBar() const;

    // Selection.
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool allows) { allowsSelection_ = allows; }
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool allows) { allowsMultipleSelection_ = allows; }
    IndexPath indexPathForSelectedRow() const;
    QList<IndexPath> indexPathsForSelectedRows() const;
    void selectRowAtIndexPath(const IndexPath& indexPath, bool animated, TableViewScrollPosition position);
    void deselectRowAtIndexPath(const IndexPath& indexPath, bool animated);

    // Editing: the delete button of rows the data source lets edit.
    bool isEditing() const { return editing_; }
    void setEditing(bool editing, bool animated = false);

    // Test hooks, through the same steps a finger takes: a tap on a row
    // (scrolled into view first), a swipe that offers a row's delete, and a
    // tap on the offered delete button.
    bool tapRowAtIndexPath(const IndexPath& indexPath);
    bool swipeToDeleteRowAtIndexPath(const IndexPath& indexPath);
    bool tapDeleteConfirmationButton();

protected:
    void contentOffsetDidChange() override;
    void placeBackgroundView();
    void layoutSubviews() override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void touchesCancelled() override;

private:
    struct SectionLayout {
        qreal top = 0;
        qreal headerHeight = 0;
        QString headerTitle;
        QVector<qreal> rowTops; // n + 1 entries: the last is where the rows end
        qreal footerHeight = 0;
        QString footerTitle;
        qreal bottom = 0;
    };

    void ensureLoaded();
    void computeLayout();
    void layoutVisibleCells();
    TableViewCell* makeCell(const IndexPath& indexPath);
    void placeSupplementary(bool header, int section, const QRect& rect);
    QWidget* makeDefaultSupplementary(const QString& title, bool header, int height);
    bool isValid(const IndexPath& indexPath) const;
    bool isEditable(const IndexPath& indexPath);
    void performTap(const IndexPath& indexPath);
    void offerDelete(const IndexPath& indexPath);
    void showDeleteButton(const IndexPath& indexPath, TableViewCell* cell);
    void clearDeleteOffer();
    void commitDelete(const TableViewCell* cell);
    void applyRowChanges(const QList<IndexPath>& inserted, const QList<IndexPath>& deleted);
    void refreshEditingControls();
    void refreshSectionIndex();
    void placeSectionIndex();
    qreal defaultHeaderHeight(int section, bool hasTitle) const;
    qreal defaultFooterHeight(bool hasTitle) const;

    TableViewStyle style_;
    WeakDelegate<TableViewDataSource> dataSource_;
    WeakDelegate<TableViewDelegate> tableDelegate_;
    qreal rowHeight_ = 44;
    qreal sectionHeaderHeight_ = -1;
    qreal sectionFooterHeight_ = -1;
    TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
    QColor separatorColor_;
    QPointer<QWidget> tableHeader_;
    QPointer<QWidget> tableFooter_;
    QPointer<QWidget> backgroundView_;
    QPointer<SectionIndexBar> indexBar_;

    bool loaded_ = false;
    bool reloading_ = false;
    int updateDepth_ = 0;
    QList<IndexPath> pendingInserted_;
    QList<IndexPath> pendingDeleted_;
    QVector<SectionLayout> sections_;
    // A cell going out of view takes back its offered delete.
    ReusableCells<TableViewCell> cells_{[](TableViewCell* cell) { cell->hideDeleteConfirmation(); }};
    QMap<int, QPointer<QWidget>> headerViews_;
    QMap<int, QPointer<QWidget>> footerViews_;
    QList<IndexPath> selected_;
    bool allowsSelection_ = true;
    bool allowsMultipleSelection_ = false;
    bool editing_ = false;
    IndexPath deleteOffered_;
    // Mouse tracking of a row touch.
    IndexPath pressedRow_;
    QPoint pressPos_;
    bool swiping_ = false;
};

} // namespace plat

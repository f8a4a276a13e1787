#pragma once

#include "platform/ui/TableView.h"
#include "platform/ui/View.h"
#include "platform/ui/WeakDelegate.h"

#include <QPointer>

namespace plat {

class Button;
class Label;
class TableAlertView;

class TableAlertViewDelegate {
public:
    virtual ~TableAlertViewDelegate() = default;
    // A row was chosen; the list closes right after.
    virtual void didSelectRowAtIndexPath(TableAlertView* alert, const IndexPath& indexPath) {}
    // The list was closed by its cancel button (not after a choice, nor by
    // dismissWithChoice()).
    virtual void tableAlertCancel(TableAlertView* alert) {}
};

// A modal box over the key window holding a title, a one-column list and a
// cancel button: a choice from a list. The rows come from a data source;
// choosing one tells the delegate and closes the box.
//
// Ownership: once shown the box belongs to the window and is deleted after
// it closes.
class TableAlertView : public View, private TableViewDelegate {
    Q_OBJECT
public:
    static constexpr int RowHeight = 44;
    static constexpr int VisibleRows = 5;

    TableAlertView(const QString& title, const QString& cancelButtonTitle, TableViewDataSource* dataSource,
                   TableAlertViewDelegate* delegate);
    ~TableAlertView() override;

    QString title() const;
    TableView* tableView() const { return table_; }
    Button* cancelButton() const { return cancel_; }
    void setDelegate(TableAlertViewDelegate* delegate) { delegate_ = delegate; }

    void show();
    bool isShown() const { return shown_; }
    // Closes the box as after a choice: the delegate hears nothing.
    void dismissWithChoice();

    // Test hooks, through the same steps as a finger.
    bool tapRowAtIndexPath(const IndexPath& indexPath);
    bool clickCancelButton();

    // The box on screen (the newest when several are).
    static TableAlertView* current();

protected:
    void layoutSubviews() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void didSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    void close();

    Label* titleLabel_ = nullptr;
    TableView* table_ = nullptr;
    Button* cancel_ = nullptr;
    WeakDelegate<TableAlertViewDelegate> delegate_;
    QRect panel_;
    bool shown_ = false;
    bool closing_ = false;
};

} // namespace plat

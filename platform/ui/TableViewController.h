#pragma once

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace plat {

// A screen that is one table, serving as its data source and delegate.
// Subclasses answer the data-source and delegate calls they need.
class TableViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    explicit TableViewController(TableViewStyle style = TableViewStyle::Plain);

    TableView* tableView();
    TableViewStyle tableViewStyle() const { return style_; }
    // Clears the selection each time the screen appears (on by default).
    void setClearsSelectionOnViewWillAppear(bool clears) { clearsSelectionOnViewWillAppear_ = clears; }

    int numberOfRowsInSection(TableView* tableView, int section) override { return 0; }
    TableViewCell* cellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

protected:
    void loadView() override;
    void viewWillAppear(bool animated) override;

private:
    TableViewStyle style_;
    bool clearsSelectionOnViewWillAppear_ = true;
};

} // namespace plat

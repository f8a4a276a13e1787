/*
 * Builds a table as the screen's view, with the controller as its data source and delegate, and
 * clears the table's selection when the screen is about to appear.
 */
#include "platform/ui/TableViewController.h"

namespace plat {

TableViewController::TableViewController(TableViewStyle style) : style_(style) {}

TableView* TableViewController::tableView()
{
    // The cast gives null when view() is some other kind of widget, so callers have to check the
    // result.
    return qobject_cast<TableView*>(view());
}

void TableViewController::loadView()
{
    auto* table = new TableView(screenBounds(), style_);
    table->setDataSource(this);
    table->setDelegate(this);
    setView(table);
}

void TableViewController::viewWillAppear(bool animated)
{
    TableView* table = tableView();
    if (!table)
        return;
    if (clearsSelectionOnViewWillAppear_) {
        for (const IndexPath& ip : table->indexPathsForSelectedRows())
            table->deselectRowAtIndexPath(ip, animated);
    }
}

TableViewCell* TableViewController::cellForRowAtIndexPath(TableView* tableView, const IndexPath&)
{
    return tableView->dequeueReusableCellWithIdentifier(QStringLiteral("Cell"), IndexPath{});
}

} // namespace plat

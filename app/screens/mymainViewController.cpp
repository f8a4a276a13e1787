/*
 * Fills a two-row table with the signed-in user's name and id, read from the shared globinfo each
 * time a cell is built. Row 0 is the name and any other row the id.
 */
#include "app/screens/mymainViewController.h"

#include "app/base/globinfo.h"

#include "platform/ui/Label.h"

mymainViewController::mymainViewController(plat::TableViewStyle style) : TableViewController(style)
{
    setTitle(QStringLiteral("我"));
}

plat::TableViewCell* mymainViewController::cellForRowAtIndexPath(plat::TableView*, const plat::IndexPath& indexPath)
{
    auto* cell = new plat::TableViewCell(plat::TableViewCellStyle::Value1);
    const globinfo& state = globinfo::getInstance();
    cell->textLabel()->setText(indexPath.row == 0 ? QStringLiteral("姓名") : QStringLiteral("账号"));
    // The detail label is checked because it is a separate part of the cell that may be absent.
    if (cell->detailTextLabel())
        cell->detailTextLabel()->setText(indexPath.row == 0 ? state.name() : state.imuser_id());
    return cell;
}

#include "im/TavoContactDetailTableViewController.h"

#include "platform/ui/Label.h"

TavoContactDetailTableViewController::TavoContactDetailTableViewController(const TavoContact& contact)
    : TableViewController(plat::TableViewStyle::Grouped)
    , contact_(contact)
{
    setTitle(contact.contactName);
}

plat::TableViewCell* TavoContactDetailTableViewController::cellForRowAtIndexPath(plat::TableView*,
                                                                                 const plat::IndexPath& indexPath)
{
    auto* cell = new plat::TableViewCell(plat::TableViewCellStyle::Value1);
    const QStringList titles{QStringLiteral("姓名"), QStringLiteral("账号"), QStringLiteral("备注")};
    const QStringList values{contact_.contactName, contact_.contactUserId, contact_.contactIntroduction};
    cell->textLabel()->setText(titles.value(indexPath.row));
    if (cell->detailTextLabel())
        cell->detailTextLabel()->setText(values.value(indexPath.row));
    return cell;
}

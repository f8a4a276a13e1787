#include "EditMyViewTableViewController.h"

#include "TabRootItem.h"

EditMyViewTableViewController::EditMyViewTableViewController(plat::TableViewStyle style)
    : plat::TableViewController(style)
{
    setTitle(QStringLiteral("我的"));
    TabRootItem::apply(this, QStringLiteral("我的"), QStringLiteral("chat-index_mine.png"),
                       QStringLiteral("chat-index_mine-click.png"));
}

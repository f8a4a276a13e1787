#include "news/AppViewController.h"

#include "app/screens/TabRootItem.h"

AppViewController::AppViewController()
{
    setTitle(QStringLiteral("学习"));
    TabRootItem::apply(this, QStringLiteral("学习"), QStringLiteral("tab-apy"), QStringLiteral("tab-apy-h"));
}

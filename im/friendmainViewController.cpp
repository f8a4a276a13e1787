#include "im/friendmainViewController.h"

#include "app/screens/TabRootItem.h"

friendmainViewController::friendmainViewController()
{
    setTitle(QStringLiteral("联系人"));
    TabRootItem::apply(this, QStringLiteral("联系人"), QStringLiteral("chat-index_contacts.png"),
                       QStringLiteral("chat-index_contacts-click.png"));
}

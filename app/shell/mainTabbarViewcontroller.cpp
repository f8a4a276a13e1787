#include "mainTabbarViewcontroller.h"

#include "platform/ui/TabBarItem.h"

mainTabbarViewcontroller::mainTabbarViewcontroller()
{
    QList<plat::ViewController*> tabs;
    for (const QString& title : {QStringLiteral("消息"), QStringLiteral("联系人"), QStringLiteral("家校"),
                                 QStringLiteral("学习"), QStringLiteral("我")}) {
        auto* tab = new plat::ViewController();
        tab->setTitle(title);
        tabs << tab;
    }
    setViewControllers(tabs);
}

#include "feed/dongtaiTableViewController.h"

#include "app/screens/PushOpenedScreen.h"
#include "app/screens/ViewUtil.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"

dongtaiTableViewController::dongtaiTableViewController()
{
    setTitle(QStringLiteral("班级动态"));
    navigationItem()->setLeftBarButtonItem(ViewUtil::backButtonItemWithTarget([this] { backPage(); }));
}

void dongtaiTableViewController::backPage()
{
    if (PushOpenedScreen::flagsSet() && restorationIdentifier() == QLatin1String("RootController")) {
        PushOpenedScreen::dismissAndClearFlags(this);
        return;
    }
    if (plat::NavigationController* nav = navigationController())
        nav->popViewControllerAnimated(true);
}

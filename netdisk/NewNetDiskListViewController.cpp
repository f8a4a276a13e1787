#include "netdisk/NewNetDiskListViewController.h"

#include "app/screens/ViewUtil.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"

NewNetDiskListViewController::NewNetDiskListViewController()
{
    setTitle(QStringLiteral("个人网盘"));
    navigationItem()->setLeftBarButtonItem(ViewUtil::backButtonItemWithTarget([this] {
        if (plat::NavigationController* nav = navigationController())
            nav->popViewControllerAnimated(true);
    }));
}

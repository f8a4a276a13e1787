#include "appYunPanViewController.h"

#include "app/screens/ViewUtil.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"

appYunPanViewController::appYunPanViewController()
{
    setTitle(QStringLiteral("云盘"));
    navigationItem()->setLeftBarButtonItem(ViewUtil::backButtonItemWithTarget([this] {
        if (plat::NavigationController* nav = navigationController())
            nav->popViewControllerAnimated(true);
    }));
}

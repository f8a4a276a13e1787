#include "news/TServiceViewController.h"

#include "app/screens/ViewUtil.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"

TServiceViewController::TServiceViewController()
{
    setTitle(QStringLiteral("服务通知"));
    navigationItem()->setLeftBarButtonItem(ViewUtil::backButtonItemWithTarget([this] {
        if (plat::NavigationController* nav = navigationController())
            nav->popViewControllerAnimated(true);
    }));
}

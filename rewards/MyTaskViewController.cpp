#include "rewards/MyTaskViewController.h"

#include "app/screens/PushOpenedScreen.h"
#include "app/screens/ViewUtil.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"

MyTaskViewController::MyTaskViewController()
{
    setTitle(QStringLiteral("我的任务"));
    navigationItem()->setLeftBarButtonItem(ViewUtil::backButtonItemWithTarget([this] { backPage(); }));
}

void MyTaskViewController::backPage()
{
    if (PushOpenedScreen::flagsSet()) {
        PushOpenedScreen::dismissAndClearFlags(this);
        return;
    }
    if (plat::NavigationController* nav = navigationController())
        nav->popToRootViewControllerAnimated(true);
}

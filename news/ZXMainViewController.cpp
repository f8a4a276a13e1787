#include "news/ZXMainViewController.h"

#include "platform/ui/NavigationController.h"

ZXMainViewController::ZXMainViewController()
{
    setTitle(QStringLiteral("教育资讯"));
}

void ZXMainViewController::backPage()
{
    plat::NavigationController* nav = navigationController();
    if (nav && nav->viewControllers().size() > 1)
        nav->popViewControllerAnimated(true);
    else
        dismissViewControllerAnimated(true);
}

#include "news/TNewsViewController.h"

#include "app/screens/PushOpenedScreen.h"

#include "platform/ui/NavigationController.h"

TNewsViewController::TNewsViewController()
{
    setTitle(QStringLiteral("新闻资讯"));
}

void TNewsViewController::backBtnClicked()
{
    if (PushOpenedScreen::flagsSet()) {
        PushOpenedScreen::dismissAndClearFlags(this);
        return;
    }
    if (plat::NavigationController* nav = navigationController())
        nav->popToRootViewControllerAnimated(true);
}

/*
 * Colours the navigation bar in two places. The constructor sets the tint in the shared
 * appearance, on the new system only, while loadView() sets the title colour on this controller's
 * own bar.
 */
#include "app/screens/basenavigationViewController.h"

#include "app/screens/SystemVersion.h"

#include "platform/ui/Color.h"
#include "platform/ui/NavigationBar.h"

basenavigationViewController::basenavigationViewController(plat::ViewController* rootViewController)
    : plat::NavigationController(rootViewController)
{
    // The tint is every bar's default, as the platform's appearance setting is.
    if (SystemVersion::isNewSystem())
        plat::NavigationBar::appearance().barTintColor = plat::Color::rgb(96, 205, 246);
}

void basenavigationViewController::loadView()
{
    // The base class loads its view before the bar is touched.
    plat::NavigationController::loadView();
    navigationBar()->setTitleColor(plat::Color::white());
}

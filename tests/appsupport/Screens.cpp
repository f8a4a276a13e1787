/*
 * Puts a screen into a new navigation stack on a window and drains the main queue before handing
 * the stack back.
 */
#include "tests/appsupport/Screens.h"

#include "tests/support/AppTest.h"
#include "tests/support/Waits.h"

namespace appsupport {

basenavigationViewController* showInNavigation(plat::Window& window, plat::ViewController* root)
{
    auto* nav = new basenavigationViewController(root);
    window.setRootViewController(nav);
    window.makeKeyAndVisible();
    testsupport::drainMainQueue();
    return nav;
}

} // namespace appsupport

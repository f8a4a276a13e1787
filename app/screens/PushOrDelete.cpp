/*
 * Gives a new screen to a navigation stack or, failing that, schedules its deletion.
 */
#include "app/screens/PushOrDelete.h"

#include "platform/ui/NavigationController.h"

bool pushOrDelete(plat::ViewController* from, plat::ViewController* screen, bool animated)
{
    if (!screen)
        return false;
    // A null from is treated like one outside a stack.
    if (plat::NavigationController* nav = from ? from->navigationController() : nullptr) {
        nav->pushViewController(screen, animated);
        return true;
    }
    screen->deleteLater();
    return false;
}

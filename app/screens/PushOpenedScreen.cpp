/*
 * Reads and resets the two launch flags in the user defaults and, apart from them, judges from the
 * navigation stack how a screen was shown.
 */
#include "app/screens/PushOpenedScreen.h"

#include "app/base/NotificationKeys.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

bool PushOpenedScreen::flagsSet()
{
    // The flags are stored as text, and a value other than "1" counts as not set.
    const plat::UserDefaults& defaults = plat::UserDefaults::standard();
    return defaults.stringForKey(KEY_LAUNCH_FROM_PUSH) == QLatin1String("1")
           || defaults.stringForKey(KEY_LAUNCH_FROM_PUSH_APPNOTRUNNING) == QLatin1String("1");
}

bool PushOpenedScreen::presentedAlone(const plat::ViewController* screen)
{
    const plat::NavigationController* stack = screen ? screen->navigationController() : nullptr;
    // Being in a presented stack is not enough: a screen pushed later onto that same stack is not
    // its first and gets false.
    return stack && stack->presentingViewController() && !stack->viewControllers().isEmpty()
           && stack->viewControllers().first() == screen;
}

void PushOpenedScreen::dismissAndClearFlags(plat::ViewController* screen)
{
    // The screen must not be null here.
    screen->dismissViewControllerAnimated(true);
    plat::UserDefaults& defaults = plat::UserDefaults::standard();
    defaults.setObject(QStringLiteral("0"), KEY_LAUNCH_FROM_PUSH);
    defaults.setObject(QStringLiteral("0"), KEY_LAUNCH_FROM_PUSH_APPNOTRUNNING);
}

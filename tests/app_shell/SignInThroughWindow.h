#pragma once

#include "app/shell/LoginPageViewController.h"
#include "app/shell/mainTabbarViewcontroller.h"
#include "app/shell/vari_ziduAppDelegate.h"
#include "im/talkmainViewController.h"
#include "tests/support/AppTest.h"
#include "tests/support/WindowClicks.h"

#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace testsupport {

// Launches the app with `delegate` and signs the teacher in through its
// login page, typing and clicking as a user does; answers the messages tab
// of the tab bar that comes, or nullptr when it did not come within
// `timeoutMs`.
inline talkmainViewController* launchAndSignIn(plat::Application* app, vari_ziduAppDelegate& delegate,
                                               int timeoutMs = 5000)
{
    if (!app->launch(&delegate))
        return nullptr;
    auto* navigation = qobject_cast<plat::NavigationController*>(delegate.window()->rootViewController());
    auto* login = navigation ? qobject_cast<LoginPageViewController*>(navigation->topViewController()) : nullptr;
    if (!login)
        return nullptr;
    login->userName->typeText("wanglaoshi");
    login->pwd->typeText("123456");
    if (!clickThroughWindow(login->loginButton, login->loginButton->rect().center()))
        return nullptr;
    mainTabbarViewcontroller* tabs = nullptr;
    if (!waitUntil(
            [&] { return (tabs = qobject_cast<mainTabbarViewcontroller*>(delegate.window()->rootViewController())); },
            timeoutMs))
        return nullptr;
    auto* stack = qobject_cast<plat::NavigationController*>(tabs->viewControllers().value(0));
    return stack ? qobject_cast<talkmainViewController*>(stack->topViewController()) : nullptr;
}

} // namespace testsupport

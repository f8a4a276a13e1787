#pragma once

#include "app/screens/basenavigationViewController.h"

#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace appsupport {

// Shows `root` as the first screen of the app's navigation stack, as the
// window's root, and lets it appear; answers the stack.
basenavigationViewController* showInNavigation(plat::Window& window, plat::ViewController* root);

} // namespace appsupport

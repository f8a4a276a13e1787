#pragma once

#include "platform/ui/TabBarController.h"

// Stand-in of the root tab bar that a successful login presents; its own
// work replaces it.
class mainTabbarViewcontroller : public plat::TabBarController {
    Q_OBJECT
public:
    mainTabbarViewcontroller();
};

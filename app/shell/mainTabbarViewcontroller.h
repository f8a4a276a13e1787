#pragma once

#include "platform/ui/TabBarController.h"

// The frame of the signed-in application: five tabs, each a navigation
// stack (messages, contacts, family-school, app centre, personal page).
class mainTabbarViewcontroller : public plat::TabBarController {
    Q_OBJECT
public:
    mainTabbarViewcontroller();
};

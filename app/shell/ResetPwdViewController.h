#pragma once

#include "platform/ui/ViewController.h"

// Stand-in of the forgotten-password screen that the login page presents;
// the password screens' own work replaces it.
class ResetPwdViewController : public plat::ViewController {
    Q_OBJECT
public:
    ResetPwdViewController();

protected:
    void viewDidLoad() override;
};

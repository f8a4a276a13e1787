#pragma once

#include "app/screens/BaseViewController.h"

// Stand-in of the news home that the login page opens without a sign-in;
// the news subsystem replaces it.
class ZXMainViewController : public BaseViewController {
    Q_OBJECT
public:
    ZXMainViewController();

    // Pops when the stack holds more than this screen, else dismisses the
    // presented stack so the login page shows again.
    void backPage();
    void backBtnClicked() override { backPage(); }
};

#pragma once

#include "platform/ui/ViewController.h"

// Stand-in of the daily sign-in calendar: an empty screen titled "每日签到".
class MySignViewController : public plat::ViewController {
    Q_OBJECT
public:
    MySignViewController();
};

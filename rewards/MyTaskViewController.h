#pragma once

#include "platform/ui/ViewController.h"

// Stand-in of the task list: an empty screen titled "我的任务".
class MyTaskViewController : public plat::ViewController {
    Q_OBJECT
public:
    MyTaskViewController();
};

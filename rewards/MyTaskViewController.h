#pragma once

#include "platform/ui/ViewController.h"

// Stand-in of the task list: an empty screen titled "我的任务" that closes
// the way the task list does.
class MyTaskViewController : public plat::ViewController {
    Q_OBJECT
public:
    MyTaskViewController();

    // The back button: while a launch-from-push flag is set it takes its own
    // stack away and clears the flags; otherwise it goes back to the root of
    // its stack.
    void backPage();
};

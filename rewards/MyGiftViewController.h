#pragma once

#include "platform/ui/ViewController.h"

// Stand-in of the data-traffic gift box: an empty screen titled "流量礼包".
class MyGiftViewController : public plat::ViewController {
    Q_OBJECT
public:
    MyGiftViewController();
};

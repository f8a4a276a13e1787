#pragma once

#include "platform/ui/ViewController.h"

// Stand-in of the own net-disk file list: an empty screen titled "我的网盘".
class MyNetDiskViewController : public plat::ViewController {
    Q_OBJECT
public:
    MyNetDiskViewController();
};

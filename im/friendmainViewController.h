#pragma once

#include "platform/ui/ViewController.h"

// Stand-in of the contacts tab: an empty screen titled "联系人".
class friendmainViewController : public plat::ViewController {
    Q_OBJECT
public:
    friendmainViewController();
};

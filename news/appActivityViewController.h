#pragma once

#include "platform/ui/ViewController.h"

// Stand-in of the activity list: an empty screen titled "活动"; the news
// subsystem replaces it.
class appActivityViewController : public plat::ViewController {
    Q_OBJECT
public:
    appActivityViewController();
};

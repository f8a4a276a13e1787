#pragma once

#include "platform/ui/ViewController.h"

// Stand-in of the shared-files screen: an empty screen titled "云盘"; the
// net-disk subsystem replaces it.
class appYunPanViewController : public plat::ViewController {
    Q_OBJECT
public:
    appYunPanViewController();
};

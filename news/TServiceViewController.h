#pragma once

#include "platform/ui/ViewController.h"

// Stand-in of the service-notice list: an empty screen titled "服务通知"
// that goes back one screen.
class TServiceViewController : public plat::ViewController {
    Q_OBJECT
public:
    TServiceViewController();
};

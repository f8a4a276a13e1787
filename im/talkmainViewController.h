#pragma once

#include "platform/ui/ViewController.h"

// Stand-in of the messages tab: an empty screen titled "消息" that shows a
// waiting pushed notice when the unread counts change after a push.
class talkmainViewController : public plat::ViewController {
    Q_OBJECT
public:
    talkmainViewController();
};

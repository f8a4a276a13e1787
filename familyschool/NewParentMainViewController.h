#pragma once

#include "platform/ui/ViewController.h"

// Stand-in of the family-school tab: an empty screen titled "家校互动" that
// shows a waiting pushed notice when the unread counts change after a push.
class NewParentMainViewController : public plat::ViewController {
    Q_OBJECT
public:
    NewParentMainViewController();
};

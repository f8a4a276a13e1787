#pragma once

#include "platform/ui/ViewController.h"

// Stand-in of the class album list: an empty screen titled "相册"; the
// albums subsystem replaces it.
class AlbumsClassViewController : public plat::ViewController {
    Q_OBJECT
public:
    AlbumsClassViewController();
};

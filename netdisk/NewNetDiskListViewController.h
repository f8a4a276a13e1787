#pragma once

#include "platform/ui/ViewController.h"

// Stand-in of the list of files one person shares: an empty screen titled
// "个人网盘" that keeps whose files it would list and goes back one screen.
class NewNetDiskListViewController : public plat::ViewController {
    Q_OBJECT
public:
    NewNetDiskListViewController();

    // The user whose shared files are listed.
    QString userid() const { return userid_; }
    void setUserid(const QString& userid) { userid_ = userid; }

private:
    QString userid_;
};

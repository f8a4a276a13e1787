#pragma once

#include "platform/ui/ViewController.h"

#include <QPointer>

namespace plat {
class Label;
}

// "积分": the user's score from the terminal ("getscore"), or "获取失败"
// when it cannot be had. No screen of the app opens it.
class jifengViewController : public plat::ViewController {
    Q_OBJECT
public:
    jifengViewController();

    plat::Label* jifenglabel() const { return jifenglabel_; }

protected:
    void viewDidLoad() override;

private:
    QPointer<plat::Label> jifenglabel_;
};

#pragma once

#include "app/screens/BaseViewController.h"

#include <QVariantMap>

namespace plat {
class Label;
}

// Stand-in until the family-school screens land: one received
// family-school message, its kind, sender, time and text.
class DetailParentViewController : public BaseViewController {
    Q_OBJECT
public:
    DetailParentViewController();
    // A chat message whose body is an object: its "msg_type" (2 notice, 3
    // comment, 4 grade, 10 homework), "sendtime", "content" and
    // "senderName"; it shows in the received layout.
    static DetailParentViewController* initWithInfo(const QVariantMap& info);

    QString timestamp;
    QString content;
    QString sendName;
    // "7" notice, "5" comment, "6" grade, "14" homework; anything else has
    // no kind.
    QString msgType;
    // "receive_box" picks the received layout.
    QString commandType;

    plat::Label* contentLabel = nullptr;

protected:
    void viewDidLoad() override;
};

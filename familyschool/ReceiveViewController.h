#pragma once

#include "familyschool/ComposeViewController.h"

// Answers one received message in place (as a notice, type "7"), at most
// 140 units long; back 1 s after the service took it.
class ReceiveViewController : public ComposeViewController {
    Q_OBJECT
public:
    ReceiveViewController();

    QString sendName;  // shown after "回复："
    QString receiveId; // who the answer goes to
    QString msgid;     // the message answered

    plat::Label* nameLabel = nullptr;
    plat::Button* uploadButton = nullptr;

    void onUpload();

protected:
    void viewDidLoad() override;
};

#pragma once

#include "familyschool/ComposeViewController.h"

// Writes a family-school message of one kind ("2" to parents, "1" office)
// to recipients picked with the recipient picker, at most 140 units long,
// and sends it; back 1 s after the service took it.
class SendMessageViewController : public ComposeViewController {
    Q_OBJECT
public:
    SendMessageViewController();

    QString sendType;    // the message kind, also the picker's group kind
    QString queryType;   // handed to the sent box opened from here
    QString commandType; // likewise ("send_box")

    // The picked recipients' ids joined by "," (never shown).
    QString connectLabel;
    plat::Label* receiveLabel = nullptr;
    plat::Button* peopleButton = nullptr;
    plat::Button* sendButton = nullptr;

    void peopleClick();
    void messageList();
    void onUpload();

    // The first part (before its first ",") of each entry joined by ",";
    // a single entry whole.
    static QString joinedPicks(const QStringList& entries);
    // The recipients line: up to three names joined, else the first three
    // followed by "等<count>人"; "无收件人" for none.
    static QString recipientsText(const QStringList& names);

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
};

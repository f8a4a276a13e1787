#pragma once

#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

class PlaceholderTextView;

namespace plat {
class Button;
class Label;
class View;
} // namespace plat

// Writes a family-school message of one kind ("2" to parents, "1" office)
// to recipients picked with the recipient picker, at most 140 units long,
// and sends it; back 1 s after the service took it.
class SendMessageViewController : public plat::ViewController, public plat::TextViewDelegate {
    Q_OBJECT
public:
    SendMessageViewController();

    QString sendType;    // the message kind, also the picker's group kind
    QString queryType;   // handed to the sent box opened from here
    QString commandType; // likewise ("send_box")

    // The picked recipients' ids joined by "," (never shown).
    QString connectLabel;
    plat::Label* receiveLabel = nullptr;
    PlaceholderTextView* pTextView = nullptr;
    plat::Label* numLabel = nullptr;
    plat::View* showView = nullptr;
    plat::Button* peopleButton = nullptr;
    plat::Button* sendButton = nullptr;

    void peopleClick();
    void messageList();
    void onUpload();
    void onBack();
    void showMsg(const QString& text);

    bool shouldChangeTextInRange(plat::TextView* textView, const plat::Range& range,
                                 const QString& replacementText) override;
    void textViewDidChange(plat::TextView* textView) override;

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

private:
    void sendFinished(bool sent, const QString& text);
};

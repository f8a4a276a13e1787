#pragma once

#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

class PlaceholderTextView;

namespace plat {
class Button;
class Label;
class View;
} // namespace plat

// Answers one received message in place (as a notice, type "7"), at most
// 140 units long; back 1 s after the service took it.
class ReceiveViewController : public plat::ViewController, public plat::TextViewDelegate {
    Q_OBJECT
public:
    ReceiveViewController();

    QString sendName;  // shown after "回复："
    QString receiveId; // who the answer goes to
    QString msgid;     // the message answered

    PlaceholderTextView* pTextView = nullptr;
    plat::Label* numLabel = nullptr;
    plat::Label* nameLabel = nullptr;
    plat::View* showView = nullptr;
    plat::Button* uploadButton = nullptr;

    void onUpload();
    void onBack();
    void showMsg(const QString& text);

    bool shouldChangeTextInRange(plat::TextView* textView, const plat::Range& range,
                                 const QString& replacementText) override;
    void textViewDidChange(plat::TextView* textView) override;

protected:
    void viewDidLoad() override;

private:
    void sendFinished(bool sent, const QString& text);
};

#pragma once

#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

#include <functional>

class PlaceholderTextView;

namespace plat {
class Button;
class Label;
class View;
} // namespace plat

// What the family-school compose screens share: the text box of at most 140
// units with its counter, the alerts, and sending. The send button waits for
// the service's answer; the screen goes back 1 s after the service took the
// message.
class ComposeViewController : public plat::ViewController, public plat::TextViewDelegate {
    Q_OBJECT
public:
    PlaceholderTextView* pTextView = nullptr;
    plat::Label* numLabel = nullptr;
    plat::View* showView = nullptr;

    void onBack();
    void showMsg(const QString& text);

    bool shouldChangeTextInRange(plat::TextView* textView, const plat::Range& range,
                                 const QString& replacementText) override;
    void textViewDidChange(plat::TextView* textView) override;

protected:
    // The grey page (a tap on it closes the keyboard) with a back button at
    // the left of the bar and `rightButton` at its right.
    void setUpPage(plat::Button* rightButton);
    // A 25-point bar button showing the picture `image`.
    static plat::Button* barButton(const QString& image, std::function<void()> action);
    // The white box with the text view and its counter, `top` points down.
    plat::View* addTextArea(int top);
    // False (with the alert) while the text is blank.
    bool checkTextFilled();
    // Sends the text as a message of `type` to `recipients` (ids joined by
    // ","), answering the message `answeredId` ("0" for none).
    void send(const QString& type, const QString& recipients, const QString& answeredId, plat::Button* sendButton);

private:
    void sendFinished(bool sent, const QString& text, plat::Button* sendButton);
};

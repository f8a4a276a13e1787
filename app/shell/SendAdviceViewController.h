#pragma once

#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

class PlaceholderTextView;

namespace plat {
class Button;
}

// The feedback form: a free text sent to the service with "feedback". The
// text stays in the form until the service accepted it, so a refused or
// failed send can be tried again.
class SendAdviceViewController : public plat::ViewController, public plat::TextViewDelegate {
    Q_OBJECT
public:
    SendAdviceViewController();

    PlaceholderTextView* pTextView = nullptr;
    plat::Button* sendButton = nullptr;

    void sendButtonClick();
    void showMsg(const QString& text);

protected:
    void viewDidLoad() override;

private:
    void CreatAdviceView();
    void sendFinished(const QString& sentText, const std::optional<QVariantList>& list);
};

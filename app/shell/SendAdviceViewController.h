#pragma once

#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

class PlaceholderTextView;

#include <QPointer>

namespace plat {
class Button;
class ProgressHUD;
} // namespace plat

// The feedback form: a free text sent to the service with "feedback". The
// text stays in the form until the service accepted it, so a refused or
// failed send can be tried again. While a text is on its way a waiting box
// covers the form and the button takes no tap.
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
    void setSending(bool sending);

    bool sending_ = false;
    QPointer<plat::ProgressHUD> waiting_;
};

#pragma once

#include "familyschool/SMSMsg.h"

#include "platform/ui/TableViewController.h"
#include "platform/ui/TextView.h"
#include "platform/ui/WeakDelegate.h"

namespace plat {
class BarButtonItem;
class Button;
class Label;
class TextField;
} // namespace plat

class NewSmsViewController;

class NewSmsViewControllerDelegate {
public:
    virtual ~NewSmsViewControllerDelegate() = default;
    // The message was sent.
    virtual void NewSmsViewControllerDidSend(NewSmsViewController* controller) {}
};

// Writes a family-school message: a new one to recipients from the
// recipient picker, a reply to a received message (the sender is the
// recipient) or a forward of a message's text. The message replied to or
// forwarded comes by SMSReplyNotification / SMSForwardNotification, the
// picks by ShowContactNotification; every compose screen alive takes them.
// At most 140 units; after a send the delegate hears of it and the screen
// goes back 1 s later.
class NewSmsViewController : public plat::TableViewController, public plat::TextViewDelegate {
    Q_OBJECT
public:
    NewSmsViewController();
    ~NewSmsViewController() override;

    static constexpr int MaxLength = 140;

    QString recivID; // recipient ids joined by ","
    QString smstype;
    QString userID; // the key the text is stored under before a send
    QString descText;
    SMSMsg msg;
    int type = 0; // 1 once a reply was handed over
    plat::WeakDelegate<NewSmsViewControllerDelegate> delegate;

    plat::TextField* userTextField = nullptr;
    plat::Button* userBtn = nullptr;
    plat::TextView* descTextView = nullptr;
    plat::Label* textnum = nullptr;
    plat::TextField* textField = nullptr;
    plat::Button* isNeedSignBtn = nullptr;
    plat::Label* signLabel = nullptr;
    plat::BarButtonItem* send_btn = nullptr;

    void getUserList();
    void sendMsg();
    void backPage();
    void isNeedSignBtnClidked();
    // A tap on the screen outside the text: the keyboard goes.
    void tapOnce();
    void showMsg(const QString& text);

    int numberOfSectionsInTableView(plat::TableView*) override { return 0; }
    bool shouldChangeTextInRange(plat::TextView* textView, const plat::Range& range,
                                 const QString& replacementText) override;
    void textViewDidChange(plat::TextView* textView) override;

protected:
    void viewDidLoad() override;

private:
    void showUser(const QVariant& picks);
    void gotoReply(const SMSMsg& message);
    void gotoForward(const SMSMsg& message);
    void setSendEnabled(bool enabled);
    void sent(bool ok, const QString& text);
};

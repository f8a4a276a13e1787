#pragma once

#include "familyschool/NewSmsViewController.h"
#include "familyschool/SMSMsg.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WeakDelegate.h"

namespace plat {
class Button;
class ImageView;
class Label;
class TextView;
} // namespace plat

class SMSDetailViewController;

class SMSDetailViewControllerDelegate {
public:
    virtual ~SMSDetailViewControllerDelegate() = default;
    // The message was taken out of the favourites.
    virtual void SMSDetailViewControllerDidCancelFav(SMSDetailViewController* controller) {}
    // A reply or forward begun here was sent.
    virtual void SMSDetailViewControllerDidSend(SMSDetailViewController* controller) {}
};

// One family-school message of the messages-tab list or the search, with
// reply, forward, favourite (or unfavourite in the favourites box) and
// report. The message comes by SMSDetailNotification, posted by the opener
// between creating and pushing the screen; the screen listens until it
// first disappears.
class SMSDetailViewController : public plat::ViewController,
                                public NewSmsViewControllerDelegate,
                                public plat::AlertViewDelegate {
    Q_OBJECT
public:
    SMSDetailViewController();
    ~SMSDetailViewController() override;

    SMSMsg sms;
    int type = 0; // 1 for a message of the sent box
    // Read once at creation from the user defaults of the same names.
    QString sendType;
    QString smstype;
    QString commandType;
    plat::WeakDelegate<SMSDetailViewControllerDelegate> delegate;

    plat::Label* send_titile = nullptr;
    plat::Label* send_user = nullptr;
    plat::Label* send_time = nullptr;
    plat::TextView* sms_content = nullptr;
    plat::Button* reply = nullptr;
    plat::Button* forward = nullptr;
    plat::Button* fav = nullptr;
    plat::Button* report = nullptr;
    plat::Button* navFav = nullptr; // the favourite button of the navigation bar
    plat::ImageView* inputwindow = nullptr;

    void backPage();
    void replyClicked();
    void forwardClicked();
    void favClicked();
    void reportBtnClicked();
    void showMsg(const QString& text);

    // The text sent by the report.
    QString reportText() const;

    void NewSmsViewControllerDidSend(NewSmsViewController* controller) override;
    void clickedButtonAtIndex(plat::AlertView* alertView, int buttonIndex) override;

protected:
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

private:
    bool isFavouritesBox() const { return commandType == QLatin1String("fav_box"); }
    void unfavourited(bool cancelled, const QString& desc);
};

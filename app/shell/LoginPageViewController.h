#pragma once

#include "services/SUser.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/TableAlertView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <QPointer>
#include <QVariant>

#include <memory>

class SUserDB;

namespace plat {
class Button;
class ImageView;
class ProgressHUD;
} // namespace plat

// The first screen and the only way in: the user types a login name and a
// password and signs in against the terminal server. It also offers the
// users who signed in on this phone before (a pick list with delete), a
// box to remember the password, the forgotten-password screen and the news
// home, which needs no sign-in.
class LoginPageViewController : public plat::ViewController,
                                public plat::TextFieldDelegate,
                                public plat::AlertViewDelegate,
                                public plat::TableViewDataSource,
                                public plat::TableAlertViewDelegate {
    Q_OBJECT
public:
    static constexpr int MaxInputLength = 30;

    LoginPageViewController();
    ~LoginPageViewController() override;

    // Actions of the page's controls.
    void login();
    void changeuser();
    void resetPwd();
    void tapZXButton();
    void rememberClick();
    void backtap();
    void buttonPressedAction(plat::Button* button);

    // Text fields.
    bool shouldChangeCharactersInRange(plat::TextField* textField, const plat::Range& range,
                                       const QString& replacementString) override;
    bool textFieldShouldReturn(plat::TextField* textField) override;
    bool textFieldShouldEndEditing(plat::TextField*) override { return true; }

    // Alerts: only the delete confirmation acts.
    void clickedButtonAtIndex(plat::AlertView* alertView, int buttonIndex) override;

    // The pick list.
    int numberOfRowsInSection(plat::TableView* tableView, int section) override;
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(plat::TableAlertView* alert, const plat::IndexPath& indexPath) override;

    // The controls, for tests and screenshots.
    plat::TextField* userName = nullptr;
    plat::TextField* pwd = nullptr;
    plat::Button* rememberButton = nullptr;
    plat::ImageView* skin_bg = nullptr;
    plat::Button* loginButton = nullptr;
    plat::Button* changeUserButton = nullptr;
    plat::Button* resetPwdButton = nullptr;
    plat::Button* zxButton = nullptr;

    bool isRemember() const { return isRemember_; }
    QList<SUser> tablist() const { return tablist_; }
    plat::TableAlertView* pickList() const { return alert_; }
    // Whether the waiting text covers the page.
    bool isWaiting() const;

protected:
    void viewDidLoad() override;

private:
    void buildInterface();
    void judgeToFillNameAndPwd();
    void processReturned(const QVariant& reply);
    void loginFailed();
    void showMsg(const QString& text);
    void showAlert();
    void hideWaiting();
    static void bindPushChannel();

    bool isRemember_ = true;
    std::unique_ptr<SUserDB> userDB_;
    QList<SUser> tablist_;
    QString nameToDelete_;
    QPointer<plat::TableAlertView> alert_;
    // The "over thirty" alert while it is up: keys beyond the limit go to it
    // rather than opening another.
    QPointer<plat::AlertView> lengthAlert_;
    QPointer<plat::ProgressHUD> hud_;
};

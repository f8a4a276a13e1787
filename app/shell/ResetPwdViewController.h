#pragma once

#include "platform/net/HttpError.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <QPointer>
#include <QVariant>

#include <optional>

namespace plat {
class Button;
class ProgressHUD;
class Switch;
class Label;
} // namespace plat

// The forgotten-password screen, presented by the login page before anyone
// is signed in: the user names the account and its kind, asks for a
// verification code and sets a new password with it.
class ResetPwdViewController : public plat::ViewController, public plat::TextFieldDelegate {
    Q_OBJECT
public:
    ResetPwdViewController();

    plat::TextField* userName = nullptr;
    plat::TextField* dentify = nullptr;
    // The password sent; reNewPwd is its repetition.
    plat::TextField* theNewPwd = nullptr;
    plat::TextField* reNewPwd = nullptr;
    // On: a teacher (user type "1"); off: a parent ("3").
    plat::Switch* isTearch = nullptr;
    plat::Label* kindLabel = nullptr;
    plat::Button* dentifyButton = nullptr;

    void getDentify();
    void resetPwd();
    void keyTap();
    void onBack();
    void backPage() { onBack(); }
    void showMsg(const QString& text);

    // Whether the waiting text covers the screen.
    bool isWaiting() const;

    bool textFieldShouldReturn(plat::TextField* textField) override;
    bool textFieldShouldEndEditing(plat::TextField*) override { return true; }

protected:
    void viewDidLoad() override;

private:
    void buildInterface();
    QString userType() const;
    void showWaiting(const QString& text);
    void requestEnded(const QVariant& reply, const std::optional<plat::HttpError>& error);

    QPointer<plat::ProgressHUD> hud_;
};

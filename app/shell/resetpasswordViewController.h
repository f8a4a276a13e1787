#pragma once

#include "platform/net/HttpError.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <QVariant>

#include <optional>

namespace plat {
class Button;
}

// The change-password screen, pushed from the settings screen: the old
// password and the new one twice. After a change the service accepted, the
// user signs in again on a fresh login page.
class resetpasswordViewController : public plat::ViewController,
                                    public plat::TextFieldDelegate,
                                    public plat::AlertViewDelegate {
    Q_OBJECT
public:
    static constexpr int ChangedAlertTag = 1001;

    resetpasswordViewController();

    plat::TextField* oldpassword = nullptr;
    plat::TextField* newpassword = nullptr;
    plat::TextField* renewpassword = nullptr;
    plat::Button* confirmButton = nullptr;

    void resetpassword();
    void backup();
    void onBack();

    bool textFieldShouldReturn(plat::TextField* textField) override;
    bool textFieldShouldEndEditing(plat::TextField*) override { return true; }
    void didDismissWithButtonIndex(plat::AlertView* alertView, int buttonIndex) override;

protected:
    void viewDidLoad() override;

private:
    void buildInterface();
    void showAlert(const QString& title, const QString& message, int tag = 0);
    void changeEnded(const QVariant& reply, const std::optional<plat::HttpError>& error);
};

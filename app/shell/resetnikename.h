#pragma once

#include "platform/net/HttpError.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <QRect>
#include <QVariant>

#include <optional>

namespace plat {
class Button;
}

// The nickname screen: one field whose text is sent as the new nickname;
// the service decides whether it is acceptable.
class resetnikename : public plat::ViewController, public plat::TextFieldDelegate {
    Q_OBJECT
public:
    resetnikename();

    plat::TextField* oldpassword = nullptr;
    plat::Button* submitButton = nullptr;
    // The view's frame from before the keyboard moved it.
    QRect oldframe;

    void resetpassword();
    void backup();

    void textFieldDidBeginEditing(plat::TextField* textField) override;
    void textFieldDidEndEditing(plat::TextField* textField) override;
    bool textFieldShouldReturn(plat::TextField* textField) override;
    bool textFieldShouldEndEditing(plat::TextField*) override { return true; }

protected:
    void viewDidLoad() override;

private:
    void sendEnded(const QString& sent, const QVariant& reply, const std::optional<plat::HttpError>& error);
};

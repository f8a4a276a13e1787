#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <QPointer>
#include <QRect>

// Where a signed-in user creates a chat group of their own: a name (which
// must not be empty) and an optional description. The server decides
// whether the user may; after it agrees the stored groups are refreshed,
// the contacts tab is told, and one second later chat signs in again and
// the screen closes. Opened as the root of a navigation stack presented
// over the contacts tab.
class creatgroupViewcontrollerViewController : public plat::ViewController, public plat::TextFieldDelegate {
    Q_OBJECT
public:
    creatgroupViewcontrollerViewController();

    // The navigation bar's back button: closes the presented stack.
    void onBack();
    // A tap on the background: the keyboard goes.
    void backdown();
    // Checks the name and sends the creation.
    void createnewgroup();

    bool textFieldShouldReturn(plat::TextField* textField) override;
    bool textFieldShouldEndEditing(plat::TextField* textField) override { return true; }
    void textFieldDidBeginEditing(plat::TextField* textField) override;
    void textFieldDidEndEditing(plat::TextField* textField) override;

    // Whether the screen waits out its second after a creation (input is
    // ignored then).
    bool isClosing() const { return closing_; }

    QPointer<plat::TextField> nametext;
    QPointer<plat::TextField> shuomingtext;
    QPointer<plat::Button> createButton;
    // The view's frame when a field began editing.
    QRect oldframe;

protected:
    void viewDidLoad() override;

private:
    void created(const QVariant& reply);
    void signInAgainAndClose();

    bool closing_ = false;
};

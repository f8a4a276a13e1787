#pragma once

#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

namespace plat {
class Button;
class ImageView;
} // namespace plat

// The form for a new family number ("新建") or for replacing one ("编辑"):
// a name and a number of digits, sent for one position.
class AddNumViewController : public plat::ViewController, public plat::TextFieldDelegate {
    Q_OBJECT
public:
    AddNumViewController();

    QString editBool;  // "1" edits an existing number
    QString editetype; // the edit kind sent ("0" add or replace)
    QString position;  // "1" to "5"
    QString name;      // pre-fill of the name field
    QString tel;       // pre-fill of the number field

    plat::TextField* nameField = nullptr;
    plat::TextField* numField = nullptr;
    plat::ImageView* nameBgView = nullptr;
    plat::ImageView* numBgView = nullptr;
    plat::Button* sendButton = nullptr;

    void sendButtonClick();
    void onBack();
    void backPage();
    void showMsg(const QString& text);

    void textFieldDidBeginEditing(plat::TextField* textField) override;
    bool textFieldShouldReturn(plat::TextField* textField) override;

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

private:
    void CreatNumField();
};

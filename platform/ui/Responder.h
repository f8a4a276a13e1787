#pragma once

#include <QWidget>

namespace plat {

// A view that takes the keyboard: text fields and text views. One of them
// at most is the first responder at a time.
class FirstResponder {
public:
    virtual ~FirstResponder() = default;
    virtual bool becomeFirstResponder() = 0;
    // Asks the view's delegate; answers whether it gave up the keyboard.
    virtual bool resignFirstResponder() = 0;
    virtual bool isFirstResponder() const = 0;

protected:
    friend class Responder;
    // Ends editing without asking the delegate (endEditing with force).
    virtual void forceResignFirstResponder() = 0;
};

// The first responder of the application.
class Responder {
public:
    static QWidget* current();
    // Kept by the text inputs as they begin and end editing.
    static void setCurrent(QWidget* widget);
    static void clearIf(QWidget* widget);
    // Makes `widget` give up the keyboard; with force it does even when its
    // delegate says no.
    static bool resign(QWidget* widget, bool force);
};

} // namespace plat

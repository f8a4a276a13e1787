#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

namespace plat {

// The on-screen keyboard of the phone, as the app sees it: it comes up when
// a text input becomes the first responder and goes down when the input
// gives that up, and it says so through the notification centre before it
// moves ("UIKeyboardWillShowNotification" / "UIKeyboardWillHideNotification",
// with the keyboard's end frame in window coordinates under
// "UIKeyboardFrameEndUserInfoKey" as a QRect).
//
// The system keyboard itself is not drawn here (there is none on this
// machine: keys come from the real keyboard); an input with an input view
// (a panel of the app taking the keyboard's place) shows that view at the
// bottom of its window, and the keyboard takes that view's height.
class Keyboard {
public:
    static constexpr int kSystemHeight = 216;

    static QString willShowNotification() { return QStringLiteral("UIKeyboardWillShowNotification"); }
    static QString willHideNotification() { return QStringLiteral("UIKeyboardWillHideNotification"); }
    static QString frameEndUserInfoKey() { return QStringLiteral("UIKeyboardFrameEndUserInfoKey"); }

    static Keyboard& shared();

    bool isVisible() const { return !input_.isNull(); }
    // The keyboard's frame in the window while it is up.
    QRect frame() const { return frame_; }
    // The input view on display, if any.
    QWidget* shownInputView() const { return shownInputView_; }

    // Called by the text inputs.
    void inputBecameFirstResponder(QWidget* input, QWidget* inputView);
    void inputResigned(QWidget* input);

private:
    Keyboard() = default;
    void hideInputView();

    QPointer<QWidget> input_;
    QPointer<QWidget> shownInputView_;
    QRect frame_;
};

} // namespace plat

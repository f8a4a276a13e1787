#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

namespace plat {

// The on-screen keyboard of the phone. It is up while a text input is the
// first responder: the input's own input view when it has one (a face
// board, a media panel), put at the bottom of the input's window, else the
// system keyboard, 216 points high there. The system keyboard has a place
// but draws nothing and takes no touches: typing comes from the machine's
// own keyboard. Its comings and goings are posted to the default
// notification centre under the platform's names, with the keyboard's final
// frame (window coordinates, a QRect) and the animation's duration in
// seconds; animations are instantaneous here.
class Keyboard {
public:
    static constexpr int kSystemKeyboardHeight = 216;
    static constexpr double kAnimationDuration = 0.25;

    static inline const QString WillShowNotification = QStringLiteral("UIKeyboardWillShowNotification");
    static inline const QString DidShowNotification = QStringLiteral("UIKeyboardDidShowNotification");
    static inline const QString WillHideNotification = QStringLiteral("UIKeyboardWillHideNotification");
    static inline const QString DidHideNotification = QStringLiteral("UIKeyboardDidHideNotification");
    static inline const QString FrameEndUserInfoKey = QStringLiteral("UIKeyboardFrameEndUserInfoKey");
    static inline const QString AnimationDurationUserInfoKey = QStringLiteral("UIKeyboardAnimationDurationUserInfoKey");

    static bool isVisible();
    // Where the keyboard is now, in its window's coordinates (empty when down).
    static QRect frame();
    // The input view shown as the keyboard; none for the system keyboard.
    static QWidget* currentView();
    static bool isSystemKeyboardShown();

    // Kept by the text inputs: an input became first responder, gave it up,
    // or changed its input view while holding it.
    static void inputBegan(QWidget* input, QWidget* inputView);
    static void inputEnded(QWidget* input);
    static void inputViewChanged(QWidget* input, QWidget* inputView);
};

} // namespace plat

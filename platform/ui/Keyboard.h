#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

namespace plat {

// The on-screen keyboard of the phone. It is up while a text input is the
// first responder: the input's own input view when it has one (a face
// board, a media panel), put at the bottom of the input's window, else the
// system keyboard. Typing comes from the machine's own keyboard, so the
// system keyboard draws nothing, takes no touches and is 0 points high:
// screens that move out of its way stay where they are. A test may give it
// a phone's height (kSystemKeyboardHeight) to see them move. Its comings and goings are posted to the default
// notification centre under the platform's names, with the keyboard's final
// frame (window coordinates, a QRect) and the animation's duration in
// seconds; animations are instantaneous here. An input's accessory bar
// stands right above the keyboard and counts in its frame.
class Keyboard {
public:
    // A phone's keyboard, and the panels that stand in its place.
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
    // How high the system keyboard reports itself (0 unless set).
    static int systemKeyboardHeight();
    static void setSystemKeyboardHeight(int height);

    // Kept by the text inputs: an input became first responder, gave it up,
    // or changed its input view while holding it.
    static void inputBegan(QWidget* input, QWidget* inputView, QWidget* accessoryView = nullptr);
    static void inputEnded(QWidget* input);
    static void inputViewChanged(QWidget* input, QWidget* inputView, QWidget* accessoryView = nullptr);
};

} // namespace plat

#include "platform/ui/Keyboard.h"

#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

namespace plat {

namespace {

struct State {
    QPointer<QWidget> input;
    bool up = false;
    QPointer<QWidget> shown; // the input view standing as the keyboard
    QRect frame;
    int systemHeight = 0;
};

State& state()
{
    static State s;
    return s;
}

void post(const QString& name, const QRect& frame)
{
    NotificationCenter::defaultCenter().postNotificationName(
        name, {},
        {{Keyboard::FrameEndUserInfoKey, frame},
         {Keyboard::AnimationDurationUserInfoKey, Keyboard::kAnimationDuration}});
}

// Puts `inputView` (or the system keyboard) at the bottom of the input's
// window and tells of it.
void show(QWidget* input, QWidget* inputView)
{
    State& s = state();
    QWidget* host = input ? input->window() : nullptr;
    if (!host || host == input)
        return;
    const int height = inputView && inputView->height() > 0 ? inputView->height() : s.systemHeight;
    const QRect frame(0, host->height() - height, host->width(), height);
    post(Keyboard::WillShowNotification, frame);
    if (s.input != input)
        return; // a handler took the keyboard away meanwhile
    if (s.shown && s.shown != inputView)
        s.shown->hide();
    if (inputView) {
        if (inputView->parentWidget() != host)
            inputView->setParent(host);
        inputView->setGeometry(frame);
        inputView->show();
        inputView->raise();
    }
    s.shown = inputView;
    s.up = true;
    s.frame = frame;
    post(Keyboard::DidShowNotification, frame);
}

} // namespace

bool Keyboard::isVisible()
{
    return state().up;
}

QRect Keyboard::frame()
{
    return isVisible() ? state().frame : QRect();
}

QWidget* Keyboard::currentView()
{
    return isVisible() ? state().shown : nullptr;
}

bool Keyboard::isSystemKeyboardShown()
{
    return isVisible() && !state().shown;
}

int Keyboard::systemKeyboardHeight()
{
    return state().systemHeight;
}

void Keyboard::setSystemKeyboardHeight(int height)
{
    state().systemHeight = std::max(0, height);
}

void Keyboard::inputBegan(QWidget* input, QWidget* inputView)
{
    state().input = input;
    show(input, inputView);
}

void Keyboard::inputEnded(QWidget* input)
{
    State& s = state();
    if (s.input != input)
        return;
    s.input = nullptr;
    if (!s.up)
        return;
    const QRect gone = s.frame.translated(0, s.frame.height());
    post(WillHideNotification, gone);
    if (s.input)
        return; // another input took the keyboard meanwhile
    if (s.shown)
        s.shown->hide();
    s.shown = nullptr;
    s.up = false;
    s.frame = QRect();
    post(DidHideNotification, gone);
}

void Keyboard::inputViewChanged(QWidget* input, QWidget* inputView)
{
    if (state().input == input)
        show(input, inputView);
}

} // namespace plat

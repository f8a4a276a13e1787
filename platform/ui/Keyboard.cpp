#include "platform/ui/Keyboard.h"

#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

namespace plat {

namespace {

struct State {
    QPointer<QWidget> input;
    bool up = false;
    QPointer<QWidget> shown; // the input view standing as the keyboard
    QPointer<QWidget> accessory;
    QRect frame;
    int systemHeight = 0;
    QMetaObject::Connection inputGone;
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

void place(QWidget* view, QWidget* host, const QRect& frame)
{
    if (view->parentWidget() != host)
        view->setParent(host);
    view->setGeometry(frame);
    view->show();
    view->raise();
}

// Puts `inputView` (or the system keyboard) at the bottom of the input's
// window, `accessory` right above it, and tells of it.
void show(QWidget* input, QWidget* inputView, QWidget* accessory)
{
    State& s = state();
    QWidget* host = input ? input->window() : nullptr;
    if (!host || host == input)
        return;
    const int height = inputView && inputView->height() > 0 ? inputView->height() : s.systemHeight;
    const int bar = accessory ? accessory->height() : 0;
    const QRect frame(0, host->height() - height - bar, host->width(), height + bar);
    post(Keyboard::WillShowNotification, frame);
    if (s.input != input)
        return; // a handler took the keyboard away meanwhile
    if (s.shown && s.shown != inputView)
        s.shown->hide();
    if (s.accessory && s.accessory != accessory)
        s.accessory->hide();
    if (inputView)
        place(inputView, host, QRect(0, host->height() - height, host->width(), height));
    if (accessory)
        place(accessory, host, QRect(0, frame.y(), host->width(), bar));
    s.shown = inputView;
    s.accessory = accessory;
    s.up = true;
    s.frame = frame;
    post(Keyboard::DidShowNotification, frame);
}

// The input went without ending its editing (its window was closed with
// it): the keyboard goes with it. Nothing is announced, since whoever
// listened is likely going along with the input.
// Takes the keyboard's views down and forgets them.
void lower()
{
    State& s = state();
    if (s.shown)
        s.shown->hide();
    if (s.accessory)
        s.accessory->hide();
    s.shown = nullptr;
    s.accessory = nullptr;
    s.up = false;
    s.frame = QRect();
}

void lowerAfterInputWent()
{
    state().input = nullptr;
    lower();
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

void Keyboard::inputBegan(QWidget* input, QWidget* inputView, QWidget* accessoryView)
{
    State& s = state();
    QObject::disconnect(s.inputGone);
    s.input = input;
    if (input)
        s.inputGone = QObject::connect(input, &QObject::destroyed, [] { lowerAfterInputWent(); });
    show(input, inputView, accessoryView);
}

void Keyboard::inputEnded(QWidget* input)
{
    State& s = state();
    if (s.input != input)
        return;
    QObject::disconnect(s.inputGone);
    s.input = nullptr;
    if (!s.up)
        return;
    const QRect gone = s.frame.translated(0, s.frame.height());
    post(WillHideNotification, gone);
    if (s.input)
        return; // another input took the keyboard meanwhile
    lower();
    post(DidHideNotification, gone);
}

void Keyboard::inputViewChanged(QWidget* input, QWidget* inputView, QWidget* accessoryView)
{
    if (state().input == input)
        show(input, inputView, accessoryView);
}

} // namespace plat

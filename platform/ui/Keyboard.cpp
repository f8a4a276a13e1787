#include "platform/ui/Keyboard.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/View.h"

namespace plat {

Keyboard& Keyboard::shared()
{
    static Keyboard* const instance = new Keyboard;
    return *instance;
}

void Keyboard::inputBecameFirstResponder(QWidget* input, QWidget* inputView)
{
    QWidget* window = input->window();
    const int height = inputView ? inputView->height() : kSystemHeight;
    frame_ = QRect(0, window->height() - height, window->width(), height);
    hideInputView();
    input_ = input;
    if (inputView && window != input) {
        // The panel lies over the bottom of the window, where the keys would be.
        inputView->setParent(window);
        View::setFrameOf(inputView, frame_);
        inputView->show();
        inputView->raise();
        shownInputView_ = inputView;
    }
    NotificationCenter::defaultCenter().postNotificationName(willShowNotification(), {},
                                                             {{frameEndUserInfoKey(), frame_}});
}

void Keyboard::inputResigned(QWidget* input)
{
    if (input_ != input)
        return;
    input_ = nullptr;
    hideInputView();
    const QRect end(frame_.x(), frame_.y() + frame_.height(), frame_.width(), frame_.height());
    NotificationCenter::defaultCenter().postNotificationName(willHideNotification(), {},
                                                             {{frameEndUserInfoKey(), end}});
}

void Keyboard::hideInputView()
{
    if (shownInputView_)
        shownInputView_->hide();
    shownInputView_ = nullptr;
}

} // namespace plat

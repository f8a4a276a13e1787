/*
 * Keeps one application-wide record of the widget that has the keyboard, as a weak pointer that
 * reads null once the widget is deleted, and makes inputs give the keyboard up.
 */
#include "platform/ui/Responder.h"

#include <QPointer>

namespace plat {

namespace {
QPointer<QWidget>& currentResponder()
{
    static QPointer<QWidget> widget;
    return widget;
}
} // namespace

QWidget* Responder::current()
{
    return currentResponder().data();
}

void Responder::setCurrent(QWidget* widget)
{
    currentResponder() = widget;
}

void Responder::clearIf(QWidget* widget)
{
    // Another input that has since taken over stays recorded.
    if (currentResponder() == widget)
        currentResponder() = nullptr;
}

bool Responder::resign(QWidget* widget, bool force)
{
    auto* responder = dynamic_cast<FirstResponder*>(widget);
    if (!responder) {
        clearIf(widget);
        return true;
    }
    // The delegate is asked only if the input is still editing.
    if (!responder->isFirstResponder() || responder->resignFirstResponder())
        return true;
    if (!force)
        return false;
    responder->forceResignFirstResponder();
    return true;
}

} // namespace plat

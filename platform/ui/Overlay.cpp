/*
 * Makes the view a child of the key window or, without one, parentless; its size is set once, at
 * the call.
 */
#include "platform/ui/Overlay.h"

#include "platform/ui/Window.h"

namespace plat {

void coverKeyWindow(QWidget* view)
{
    if (Window* window = Window::keyWindow()) {
        window->addSubview(view);
        view->setGeometry(window->rect());
    } else {
        view->setParent(nullptr);
        view->resize(screenBounds().size());
    }
}

} // namespace plat

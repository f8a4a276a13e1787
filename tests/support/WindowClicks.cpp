#include "tests/support/WindowClicks.h"

#include "tests/support/AppTest.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/View.h"

#include <QWidget>
#include <QWindow>
#include <QtTest/QTest>

#include <utility>

namespace testsupport {

namespace {

QWindow* windowOf(QWidget* view)
{
    if (!view || !view->isVisible())
        return nullptr;
    return view->window()->windowHandle();
}

QPoint inWindow(QWidget* view, const QPoint& point)
{
    return view->mapTo(view->window(), point);
}

} // namespace

bool clickThroughWindow(QWidget* view, const QPoint& point, int holdMs)
{
    QWindow* window = windowOf(view);
    if (!window)
        return false;
    const QPoint at = inWindow(view, point);
    // The pointer gets there before the button goes down, as a real one
    // does: Qt gives focus on a press only to the widget it knows is under
    // the pointer.
    QTest::mouseMove(window, at);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at);
    if (holdMs > 0)
        plat::holdFor(holdMs);
    // The release is stamped as long after the press as the finger stayed.
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at, holdMs);
    return true;
}

bool dragThroughWindow(QWidget* view, const QPoint& from, const QPoint& by, int steps, int msPerStep)
{
    if (steps < 1)
        return false;
    WindowDrag drag(view, from);
    if (!drag.isDown())
        return false;
    drag.moveBy(by, steps, msPerStep);
    drag.release();
    return true;
}

WindowDrag::WindowDrag(QWidget* view, const QPoint& from, bool doubleClick)
{
    QWindow* window = windowOf(view);
    if (!window)
        return;
    window_ = window;
    at_ = inWindow(view, from);
    QTest::mouseMove(window_, at_);
    if (doubleClick) {
        QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier, at_);
        // QTest sets every click a double-click interval apart from the
        // next press; a user's second press comes sooner.
        QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval;
    }
    QTest::mousePress(window_, Qt::LeftButton, Qt::NoModifier, at_);
}

WindowDrag::~WindowDrag()
{
    release();
}

void WindowDrag::moveBy(const QPoint& by, int steps, int msPerStep)
{
    if (!window_ || steps < 1)
        return;
    const QPoint start = at_;
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(window_, start + by * i / steps, msPerStep);
    at_ = start + by;
}

void WindowDrag::release()
{
    if (QPointer<QWindow> window = std::exchange(window_, nullptr))
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at_);
}

bool tapThroughWindow(plat::BarButtonItem* item)
{
    if (!item)
        return false;
    if (QWidget* custom = item->customView()) {
        auto* button = qobject_cast<plat::Button*>(custom);
        if (!button)
            button = custom->findChild<plat::Button*>();
        return button && clickThroughWindow(button, button->rect().center());
    }
    if (!item->isEnabled())
        return false;
    item->trigger();
    return true;
}

} // namespace testsupport

#include "tests/support/WindowClicks.h"

#include "tests/support/AppTest.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"

#include <QWidget>
#include <QWindow>
#include <QtTest/QTest>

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
        spinFor(holdMs);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at);
    return true;
}

bool dragThroughWindow(QWidget* view, const QPoint& from, const QPoint& by, int steps, int msPerStep)
{
    QWindow* window = windowOf(view);
    if (!window || steps < 1)
        return false;
    const QPoint start = inWindow(view, from);
    QTest::mouseMove(window, start);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, start);
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(window, start + by * i / steps, msPerStep);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, start + by);
    return true;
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

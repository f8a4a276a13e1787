#pragma once

#include <QPoint>
#include <QPointer>
#include <QWindow>

class QWidget;

namespace plat {
class BarButtonItem;
}

namespace testsupport {

// A mouse button pressed at `point` (in `view`'s coordinates), held for
// `holdMs` while the event loop runs, and released, delivered as the display
// delivers it: through the view's window, Qt's own hit test and its mouse
// grab (unlike plat::tapAt, which picks the widget itself). The hold is
// plat::holdFor's: on the test's clock while the delay clock is manual.
// Answers false when the view has no window on screen.
bool clickThroughWindow(QWidget* view, const QPoint& point, int holdMs = 0);

// The same with the button held while the pointer moves by `by` in `steps`,
// each stamped `msPerStep` after the one before (the pointer's speed; no
// time passes for the app).
bool dragThroughWindow(QWidget* view, const QPoint& from, const QPoint& by, int steps = 8, int msPerStep = -1);

// The same drag in parts, for a look at the screen while the button is
// still down: pressed at `from` (in `view`'s coordinates) when made, moved
// by `by` in `steps` stamped `msPerStep` apart, released by release() or
// when it goes. isDown() is false when the view had no window on screen.
// With `doubleClick`, a click at the same place comes just before the
// press, which then is the second press of a double click, held down.
class WindowDrag {
public:
    WindowDrag(QWidget* view, const QPoint& from, bool doubleClick = false);
    ~WindowDrag();
    WindowDrag(const WindowDrag&) = delete;
    WindowDrag& operator=(const WindowDrag&) = delete;

    bool isDown() const { return window_ != nullptr; }
    void moveBy(const QPoint& by, int steps = 8, int msPerStep = -1);
    void release();

private:
    QPointer<QWindow> window_;
    QPoint at_;
};

// A tap on a bar item: through the window on the button of its custom view
// when it has one (so a covered or hidden button takes no tap), else on the
// item itself, which has no widget of its own. False when nothing took it.
bool tapThroughWindow(plat::BarButtonItem* item);

} // namespace testsupport

/*
 * Keeps the app's top-level window, the controller that fills it and the work held back until it
 * has painted. setRootViewController() puts a controller's view at the bottom of layer_ and takes
 * the old root's chain of views out; showEvent() and hideEvent() send the same kind of appearance
 * calls when the window itself is shown or hidden. The first paint event sets painted_ and frees
 * the work that afterFirstPaint() kept. The key window and the pending paint report are shared by
 * all windows without a lock, so calls belong on the GUI thread.
 */
#include "platform/ui/Window.h"

#include "platform/ui/ViewController.h"

#include <QApplication>
#include <QShowEvent>
#include <QTimer>

#include <cstdio>
#include <utility>
#include <vector>

namespace plat {

namespace {
QPointer<Window>& keyWindowRef()
{
    // A QPointer turns null when its window is destroyed, so keyWindow() then gives null and not a
    // dangling pointer.
    static QPointer<Window> window;
    return window;
}
} // namespace

Window::Window(const QRect& frame) : View(nullptr)
{
    setGeometry(frame);
    setFixedSize(frame.size());
    setBackgroundColor(QColor(0, 0, 0));
    setWindowTitle(QApplication::applicationDisplayName());
    layer_ = new View(rect(), this);
}

namespace {

bool reportsPaints()
{
    static const bool reports = qEnvironmentVariableIsSet("VARI_ZIDU_REPORT_FIRST_PAINT");
    return reports;
}

// What the next paint of a window reports ("first paint", then "root
// painted <class>" after a root changed); empty when nothing is to be said.
QByteArray& pendingPaintReport()
{
    static QByteArray report = reportsPaints() ? QByteArray("first paint") : QByteArray();
    return report;
}

} // namespace

void Window::afterFirstPaint(std::function<void()> work)
{
    Window* key = keyWindow();
    if (!key || !key->isVisible() || key->painted_) {
        work();
        return;
    }
    key->waitingForPaint_.push_back(std::move(work));
}

// Emptying the list first keeps work from being queued twice. The lambda holds the work itself,
// not the window, so it can still run when the destructor queued it.
void Window::runWaitingForPaint()
{
    // Queued behind the paint report: a start is timed without this work.
    QTimer::singleShot(0, qApp, [waiting = std::exchange(waitingForPaint_, {})]() mutable {
        for (std::function<void()>& work : waiting)
            work();
    });
}

bool Window::event(QEvent* event)
{
    if (event->type() == QEvent::Paint && !pendingPaintReport().isEmpty()) {
        // Qt puts the picture on the screen right after the paint, before
        // the next event.
        QTimer::singleShot(0, [line = std::exchange(pendingPaintReport(), {}) + '\n'] {
            std::fputs(line.constData(), stdout);
            std::fflush(stdout);
        });
    }
    // exchange() gives the old value, so of a window's paint events only the first gets past this
    // test.
    if (event->type() == QEvent::Paint && !std::exchange(painted_, true))
        runWaitingForPaint();
    return View::event(event);
}

Window::~Window()
{
    // Closed before it painted: what waited for it is not lost.
    if (!waitingForPaint_.empty())
        runWaitingForPaint();
    // The root goes first, while its views still lie in this window.
    delete root_.data();
}

ViewController* Window::rootViewController() const
{
    return root_.data();
}

bool Window::isKeyWindow() const
{
    return keyWindowRef() == this;
}

Window* Window::keyWindow()
{
    return keyWindowRef().data();
}

void Window::makeKeyAndVisible()
{
    // Recorded before show(), whose showEvent() already reaches the controllers: they find this
    // window through keyWindow().
    keyWindowRef() = this;
    show();
    raise();
    activateWindow();
}

void Window::setRootViewController(ViewController* controller)
{
    if (controller == root_)
        return;
    if (controller) {
        // A presented controller becomes the root: its presentation ends.
        if (ViewController* presenter = controller->presenting_.data()) {
            presenter->presented_ = nullptr;
            controller->presenting_ = nullptr;
            if (presenter->view_)
                presenter->view_->show();
        }
        controller->view(); // loading may set the root itself
        if (controller == root_)
            return;
    }
    // Read only after view(), which may have put in another root: the one to hide and release is
    // the one in place now.
    ViewController* old = root_;
    root_ = controller;
    if (controller)
        ViewController::adopt(controller, this);
    // A report not yet printed is kept: a root set before anything has painted leaves "first
    // paint" standing.
    if (reportsPaints() && controller && pendingPaintReport().isEmpty())
        pendingPaintReport() = QByteArray("root painted ") + controller->metaObject()->className();

    // Visibility and both top controllers are taken before the swap, so each begin call is matched
    // by an end call on the same controller. A hidden window sends none here; showEvent() does it
    // later.
    const bool onScreen = isVisible();
    ViewController* oldTop = old ? old->topmostPresentedViewController() : nullptr;
    ViewController* newTop = controller ? controller->topmostPresentedViewController() : nullptr;
    if (onScreen) {
        if (oldTop)
            oldTop->beginAppearanceTransition(false, false);
        if (newTop)
            newTop->beginAppearanceTransition(true, false);
    }
    if (controller) {
        View* v = controller->view();
        // Qt hides a widget whose parent changes, hence show(); lower() keeps the root under
        // whatever else lies in the layer.
        v->setParent(layer_);
        v->setGeometry(layer_->rect());
        v->show();
        v->lower();
    }
    if (old) {
        for (ViewController* vc = old; vc; vc = vc->presented_) {
            if (vc->view_) {
                vc->view_->hide();
                vc->view_->setParent(nullptr);
            }
        }
    }
    if (onScreen) {
        if (oldTop)
            oldTop->endAppearanceTransition();
        if (newTop)
            newTop->endAppearanceTransition();
    }
    if (old && old->holder() == this)
        ViewController::release(old);
}

void Window::showEvent(QShowEvent* event)
{
    View::showEvent(event);
    // Spontaneous events come from the window system, as when the window is minimised, and are not
    // passed on to the controllers.
    if (event->spontaneous() || !root_)
        return;
    ViewController* top = root_->topmostPresentedViewController();
    top->beginAppearanceTransition(true, false);
    top->endAppearanceTransition();
}

void Window::hideEvent(QHideEvent* event)
{
    View::hideEvent(event);
    if (event->spontaneous() || !root_)
        return;
    ViewController* top = root_->topmostPresentedViewController();
    top->beginAppearanceTransition(false, false);
    top->endAppearanceTransition();
}

void Window::layoutSubviews()
{
    if (!layer_)
        return;
    layer_->setGeometry(rect());
    for (QWidget* child : layer_->subviews())
        child->setGeometry(layer_->rect());
}

} // namespace plat

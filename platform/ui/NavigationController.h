#pragma once

#include "platform/ui/ViewController.h"

#include <QList>

#include <functional>

namespace plat {

class NavigationBar;

// A stack of screens under a navigation bar. The top screen's view fills the
// area below the bar (all of the view when the bar is hidden).
//
// Appearance order of a push: top.viewWillDisappear, new.viewWillAppear,
// top.viewDidDisappear, new.viewDidAppear; a pop is the mirror image. Screens
// between the top and the target of a pop-to are never shown and get no
// calls. A push or pop asked for while another one is running (from inside
// an appearance call) runs right after it.
class NavigationController : public ViewController {
    Q_OBJECT
public:
    NavigationController();
    explicit NavigationController(ViewController* rootViewController);

    void pushViewController(ViewController* controller, bool animated);
    // Answer the screens taken off the stack; they are deleted on the next
    // pass of the event loop unless they had an owner before being pushed.
    ViewController* popViewControllerAnimated(bool animated);
    QList<ViewController*> popToRootViewControllerAnimated(bool animated);
    QList<ViewController*> popToViewController(ViewController* controller, bool animated);
    void setViewControllers(const QList<ViewController*>& controllers, bool animated = false);

    QList<ViewController*> viewControllers() const { return stack_; }
    ViewController* topViewController() const { return stack_.isEmpty() ? nullptr : stack_.last(); }
    // The top screen, or what is presented over the stack.
    ViewController* visibleViewController() const;

    NavigationBar* navigationBar();
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);

    // Test hook: a tap on the bar's back button (false when none is shown).
    bool tapBackButton();

    // The swipe from the screen's left edge that pops the top screen (on by
    // default; it works with the bar hidden too).
    bool isInteractivePopGestureEnabled() const { return popGestureEnabled_; }
    void setInteractivePopGestureEnabled(bool enabled) { popGestureEnabled_ = enabled; }
    // Test hook: a finger swipes from the left edge across the screen;
    // answers whether it popped a screen.
    bool swipeFromLeftEdge();

    // Whether a screen in the stack asks to hide the tab bar below it.
    bool wantsBottomBarHidden() const;

protected:
    void loadView() override;
    QList<ViewController*> visibleChildViewControllers() const override;
    void childDestroyed(ViewController* child) override;

private:
    void transition(ViewController* from, ViewController* to, bool animated);
    // A screen that leaves the stack takes its view out of the stack's
    // container: the view then lives exactly as long as the screen, which
    // may outlive the stack (a popped screen goes on the next pass of the
    // event loop, the window and the stack with it may go first).
    void letGo(ViewController* controller);
    void takeViewBack(ViewController* controller);
    void runOrQueue(std::function<void()> operation);
    void layoutContent();
    void updateBar();
    std::optional<QString> backTitle() const;

    QList<ViewController*> stack_;
    NavigationBar* bar_ = nullptr;
    bool barHidden_ = false;
    bool transitioning_ = false;
    bool popGestureEnabled_ = true;
    QList<std::function<void()>> pending_;
};

} // namespace plat

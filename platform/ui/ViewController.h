#pragma once

#include "platform/ui/View.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace plat {

class NavigationController;
class NavigationItem;
class TabBarController;
class TabBarItem;

// One screen: it owns its view, loads it on first use and gets the phone
// platform's life-cycle calls.
//
// Life cycle: constructors never call virtuals. view() loads the view the
// first time it is asked for: loadView() (which makes or sets the view),
// then viewDidLoad(). Containers and presentations call viewWillAppear,
// viewDidAppear, viewWillDisappear and viewDidDisappear in the platform's
// order; a screen that is not on a visible window gets none of them.
//
// Ownership: a navigation stack, a tab bar, a window and a presenter own the
// controllers they hold (as QObject children). A controller that leaves them
// (popped, dismissed, replaced) goes back to the QObject parent it had before
// it was pushed or presented; if it had none it is deleted on the next pass
// of the event loop, unless it was pushed or presented again by then.
// Deleting a controller is always safe: containers drop it from their lists.
class ViewController : public QObject {
    Q_OBJECT
public:
    ViewController();
    ~ViewController() override;

    // The root view, loaded on first use.
    View* view();
    bool isViewLoaded() const { return !view_.isNull(); }
    // Sets the root view (from loadView(), or to replace it); the controller
    // owns it.
    void setView(View* view);

    QString title() const { return title_; }
    // Also the title of the navigation item and of the tab bar item.
    virtual void setTitle(const QString& title);

    NavigationItem* navigationItem();
    TabBarItem* tabBarItem();
    bool hasTabBarItem() const { return !tabBarItem_.isNull(); }
    void setTabBarItem(TabBarItem* item);

    // The nearest container holding this controller, and the presentation
    // around it (looking through the containers above it).
    ViewController* parentViewController() const { return parent_; }
    NavigationController* navigationController() const;
    TabBarController* tabBarController() const;
    ViewController* presentingViewController() const;
    ViewController* presentedViewController() const;
    QList<ViewController*> childViewControllers() const { return children_; }

    // Shows `controller` over the whole screen. A controller that is already
    // presenting refuses a second presentation (a log line, no completion).
    // Animations are instantaneous; the completion runs after the
    // appearance calls.
    void presentViewController(ViewController* controller, bool animated, std::function<void()> completion = {});
    // Dismisses what this controller (or its container) presented, or, when
    // it presents nothing, this controller's own presentation.
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});

    bool hidesBottomBarWhenPushed() const { return hidesBottomBarWhenPushed_; }
    void setHidesBottomBarWhenPushed(bool hides) { hidesBottomBarWhenPushed_ = hides; }

    // A name the opener gives the screen; the screen may read it to learn how
    // it was opened.
    QString restorationIdentifier() const { return restorationIdentifier_; }
    void setRestorationIdentifier(const QString& identifier) { restorationIdentifier_ = identifier; }

    // How a presentation of this controller would animate; presentations are
    // instantaneous here, so it is only kept.
    enum class ModalTransitionStyle { CoverVertical, FlipHorizontal, CrossDissolve };
    ModalTransitionStyle modalTransitionStyle() const { return modalTransitionStyle_; }
    void setModalTransitionStyle(ModalTransitionStyle style) { modalTransitionStyle_ = style; }

    // Whether the controller has appeared (between viewDidAppear and
    // viewWillDisappear).
    bool isVisible() const { return appearance_ == Appearance::Appeared; }

protected:
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}
    // After the root view changed size.
    virtual void viewDidLayoutSubviews() {}

    // For containers: the children whose views are on screen while the
    // container is (the top of a stack, the selected tab).
    virtual QList<ViewController*> visibleChildViewControllers() const { return {}; }
    void addChildViewController(ViewController* child);
    void removeChildViewController(ViewController* child);
    // Replaces the children in one step (kept ones stay, new ones are
    // adopted, dropped ones released).
    void setChildViewControllers(const QList<ViewController*>& children);
    // Called when a child is destroyed while still held.
    virtual void childDestroyed(ViewController* child) {}
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    // The appearance transitions, driven by containers, windows and
    // presentations (not by screens). They forward to the visible children
    // and ignore a call that would not change the state.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();

    // The controller at the root of this one's containers, and the last
    // controller of the presentations above it (itself when none).
    ViewController* rootAncestor();
    ViewController* topmostPresentedViewController();
    // The window, container or presenter that holds the controller now.
    QObject* holder() const { return holder_; }
    // Takes ownership of a controller entering a container or presentation
    // (remembering its earlier owner), and gives it back when it leaves.
    static void adopt(ViewController* controller, QObject* owner);
    static void release(ViewController* controller);

private:
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    friend class Window;
    QWidget* presentationContainer();

    QPointer<View> view_;
    bool loading_ = false;
    QString title_;
    NavigationItem* navigationItem_ = nullptr;
    QPointer<TabBarItem> tabBarItem_;
    ViewController* parent_ = nullptr;
    QList<ViewController*> children_;
    QPointer<ViewController> presented_;
    QPointer<ViewController> presenting_;
    QPointer<QObject> keeper_;
    QPointer<QObject> holder_;
    bool transitionAnimated_ = false;
    bool hidesBottomBarWhenPushed_ = false;
    QString restorationIdentifier_;
    ModalTransitionStyle modalTransitionStyle_ = ModalTransitionStyle::CoverVertical;
    Appearance appearance_ = Appearance::Disappeared;
};

} // namespace plat

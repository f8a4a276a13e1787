/*
 * Keeps a screen's view, its place among other screens and its appearance calls in step. parent_
 * and children_ link containers; presented_ and presenting_ link presentations, which are recorded
 * on the root ancestor of the screen that presents. holder_ is who holds a controller now and
 * keeper_ the QObject parent it goes back to, both changed through adopt() and release(). An
 * appearance change takes two calls, beginAppearanceTransition() and then
 * endAppearanceTransition(), and appearance_ carries the state from one to the other.
 */
#include "platform/ui/ViewController.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/UiLog.h"
#include "platform/ui/Window.h"

#include <QEvent>

namespace plat {

namespace {
QString nameOf(const QObject* object)
{
    return object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("(none)");
}
} // namespace

ViewController::ViewController() = default;

ViewController::~ViewController()
{
    // Children and the presented controller go first, while this controller
    // is still whole (their destructors look at their holder).
    if (ViewController* presented = presented_.data()) {
        // Both links are cut before the delete, so the presented controller's destructor finds no
        // presenter and leaves this one's view alone. A controller with another QObject parent is
        // only unlinked.
        presented_ = nullptr;
        presented->presenting_ = nullptr;
        if (presented->parent() == this)
            delete presented;
    }
    // The loop runs on a copy, and with parent_ cleared a child's destructor does not call back
    // into this container.
    const QList<ViewController*> children = children_;
    children_.clear();
    for (ViewController* child : children) {
        child->parent_ = nullptr;
        if (child->parent() == this)
            delete child;
    }
    if (parent_) {
        ViewController* container = parent_;
        parent_ = nullptr;
        container->children_.removeAll(this);
        // The subclass destructors have run by now, so childDestroyed() can use the pointer to
        // tell which child went, but not to reach anything of its subclass.
        container->childDestroyed(this);
    }
    if (presenting_) {
        presenting_->presented_ = nullptr;
        if (presenting_->view_ && presenting_->view_->isHidden())
            presenting_->view_->show();
    }
    // The view tells its filter of its own destruction; by then it is no
    // View any more, and this controller is half gone: stop filtering first.
    if (view_)
        view_->removeEventFilter(this);
    delete view_.data();
}

View* ViewController::view()
{
    if (view_)
        return view_;
    if (loading_) {
        // The view was asked for while it is being made: give loadView() a
        // plain view instead of loading again.
        setView(new View(screenBounds()));
        return view_;
    }
    // loading_ covers loadView() only. It is cleared before viewDidLoad(), which can call view()
    // freely because view_ is set by then.
    loading_ = true;
    loadView();
    if (!view_) {
        qCWarning(lcUi) << nameOf(this) << "loadView() set no view; using a plain one";
        // The qualified call skips the subclass's override, so view_ is set whatever that override
        // did.
        ViewController::loadView();
    }
    loading_ = false;
    viewDidLoad();
    return view_;
}

void ViewController::loadView()
{
    auto* view = new View(screenBounds());
    view->setBackgroundColor(QColor(255, 255, 255));
    setView(view);
}

// Replacing the view deletes the old one with its subviews. After setView(nullptr) the next view()
// loads again and calls viewDidLoad() again.
void ViewController::setView(View* view)
{
    if (view_ == view)
        return;
    if (view_) {
        view_->removeEventFilter(this);
        delete view_.data();
    }
    view_ = view;
    if (view_) {
        // A size counts as empty when either side is 0, so a 320 x 0 view gets the screen's bounds
        // too.
        if (view_->size().isEmpty())
            view_->setGeometry(screenBounds());
        view_->installEventFilter(this);
    }
}

bool ViewController::eventFilter(QObject* watched, QEvent* event)
{
    // The type first: a view being destroyed still sends events through its
    // filter, and comparing it with view_ would take it for a View then.
    if (event->type() == QEvent::Resize && watched == view_)
        viewDidLayoutSubviews();
    return QObject::eventFilter(watched, event);
}

// Creates both items if they are not there yet, so hasTabBarItem() answers true after any call of
// this base version.
void ViewController::setTitle(const QString& title)
{
    title_ = title;
    navigationItem()->setTitle(title);
    tabBarItem()->setTitle(title);
}

NavigationItem* ViewController::navigationItem()
{
    if (!navigationItem_) {
        navigationItem_ = new NavigationItem(this);
        navigationItem_->setTitle(title_);
    }
    return navigationItem_;
}

TabBarItem* ViewController::tabBarItem()
{
    if (!tabBarItem_) {
        tabBarItem_ = new TabBarItem(this);
        tabBarItem_->setTitle(title_);
    }
    return tabBarItem_;
}

void ViewController::setTabBarItem(TabBarItem* item)
{
    if (tabBarItem_ == item)
        return;
    // Only an item this controller owns is deleted, and not before the event loop runs again.
    if (tabBarItem_ && tabBarItem_->parent() == this)
        tabBarItem_->deleteLater();
    tabBarItem_ = item;
    if (item)
        item->setParent(this);
    if (auto* tabs = tabBarController())
        tabs->tabBarItemsChanged();
}

NavigationController* ViewController::navigationController() const
{
    // The search starts at the parent: a navigation controller does not find itself, only one
    // further out.
    for (ViewController* vc = parent_; vc; vc = vc->parent_) {
        if (auto* nav = qobject_cast<NavigationController*>(vc))
            return nav;
    }
    return nullptr;
}

TabBarController* ViewController::tabBarController() const
{
    for (ViewController* vc = parent_; vc; vc = vc->parent_) {
        if (auto* tabs = qobject_cast<TabBarController*>(vc))
            return tabs;
    }
    return nullptr;
}

ViewController* ViewController::presentingViewController() const
{
    // Starts at this controller and climbs, because a presentation made from inside a container is
    // recorded on the root and not on the screen that asked for it.
    for (const ViewController* vc = this; vc; vc = vc->parent_) {
        if (vc->presenting_)
            return vc->presenting_;
    }
    return nullptr;
}

ViewController* ViewController::presentedViewController() const
{
    for (const ViewController* vc = this; vc; vc = vc->parent_) {
        if (vc->presented_)
            return vc->presented_;
    }
    return nullptr;
}

ViewController* ViewController::topmostPresentedViewController()
{
    ViewController* top = this;
    while (top->presented_)
        top = top->presented_;
    return top;
}

ViewController* ViewController::rootAncestor()
{
    ViewController* vc = this;
    while (vc->parent_)
        vc = vc->parent_;
    return vc;
}

QWidget* ViewController::presentationContainer()
{
    View* own = view();
    if (auto* window = qobject_cast<Window*>(own->window()))
        return window->controllersLayer();
    return own; // not in a window: over this controller's own view
}

void ViewController::presentViewController(ViewController* controller, bool animated, std::function<void()> completion)
{
    if (!controller)
        return;
    ViewController* host = rootAncestor();
    if (host->presented_) {
        qCWarning(lcUi) << "Attempt to present" << nameOf(controller) << "on" << nameOf(host)
                        << "which is already presenting" << nameOf(host->presented_);
        // A refused controller that nobody owns would leak, so it is deleted on a later pass
        // unless it gets a parent first.
        if (!controller->holder_ && !controller->parent())
            releaseWhenOrphaned(controller);
        return;
    }
    if (controller == host || controller->holder_) {
        qCWarning(lcUi) << "Attempt to present" << nameOf(controller) << "which is already shown elsewhere";
        return;
    }
    View* presentedView = controller->view();
    // Both conditions are checked again because view() may have run loadView() and viewDidLoad(),
    // which can place or present controllers themselves.
    if (controller->holder_ || host->presented_) {
        // Loading the view placed it elsewhere (a screen that makes itself
        // the window's root when it loads): nothing left to present.
        qCInfo(lcUi) << nameOf(controller) << "was placed while loading; presentation skipped";
        if (completion)
            completion();
        return;
    }
    QWidget* container = presentationContainer();
    // Linked before the appearance calls, so a second presentation started from one of them is
    // refused.
    host->presented_ = controller;
    controller->presenting_ = host;
    adopt(controller, host);

    // A host still appearing (a screen that presents from its
    // viewWillAppear) hands over at once: otherwise the presented screen
    // would show without ever being told it appeared.
    const bool onScreen = host->appearance_ == Appearance::Appeared || host->appearance_ == Appearance::Appearing;
    // The order is: host viewWillDisappear, controller viewWillAppear, controller viewDidAppear,
    // host viewDidDisappear. A host that was still Appearing ends at Disappeared without a
    // viewDidAppear.
    if (onScreen) {
        host->beginAppearanceTransition(false, animated);
        controller->beginAppearanceTransition(true, animated);
    }
    presentedView->setParent(container);
    presentedView->setGeometry(container->rect());
    // setParent() hides a widget, so it has to be shown again even if it was visible before.
    presentedView->show();
    presentedView->raise();
    // When the host's own view is the container, hiding it would hide the presented view inside
    // it.
    if (host->view_ && container != host->view_.data())
        host->view_->hide();
    if (onScreen) {
        controller->endAppearanceTransition();
        host->endAppearanceTransition();
    }
    if (completion)
        completion();
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion)
{
    ViewController* host = rootAncestor();
    // If A presents B and B presents C, a call on A takes away B and C, a call on B takes away C,
    // and a call on C, which presents nothing, also takes away C.
    ViewController* presenter = host->presented_ ? host : host->presenting_.data();
    if (!presenter || !presenter->presented_) {
        qCInfo(lcUi) << nameOf(this) << "has nothing to dismiss";
        return;
    }
    // The chain of presentations above the presenter; only its top is on
    // screen, the ones between simply go.
    QList<ViewController*> chain;
    for (ViewController* vc = presenter->presented_; vc; vc = vc->presented_)
        chain << vc;
    ViewController* top = chain.last();
    const bool onScreen = top->appearance_ == Appearance::Appeared;
    if (onScreen) {
        top->beginAppearanceTransition(false, animated);
        presenter->beginAppearanceTransition(true, animated);
    }
    if (presenter->view_)
        presenter->view_->show();
    for (ViewController* vc : chain) {
        if (vc->view_) {
            vc->view_->hide();
            // Taken out of the container, so the view's life depends on its controller alone and
            // not on the container's.
            vc->view_->setParent(nullptr);
        }
    }
    if (onScreen) {
        presenter->endAppearanceTransition();
        top->endAppearanceTransition();
    }
    // Unlinks from the top down; the last step clears the presenter's presented_, so the
    // completion may present again. release() puts off the deletion of an orphan to the event
    // loop, which matters when this controller is itself in the chain.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        ViewController* vc = *it;
        if (vc->presenting_)
            vc->presenting_->presented_ = nullptr;
        vc->presenting_ = nullptr;
        release(vc);
    }
    if (completion)
        completion();
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated)
{
    if (appearing) {
        if (appearance_ == Appearance::Appeared || appearance_ == Appearance::Appearing)
            return;
        // Loads the view first, so viewDidLoad() comes before viewWillAppear().
        view();
        appearance_ = Appearance::Appearing;
        transitionAnimated_ = animated;
        viewWillAppear(animated);
    } else {
        if (appearance_ == Appearance::Disappeared || appearance_ == Appearance::Disappearing)
            return;
        appearance_ = Appearance::Disappearing;
        transitionAnimated_ = animated;
        viewWillDisappear(animated);
    }
    // The list is asked for after this controller's own call, so a child selected in
    // viewWillAppear() is included.
    for (ViewController* child : visibleChildViewControllers())
        child->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition()
{
    if (appearance_ == Appearance::Appearing) {
        appearance_ = Appearance::Appeared;
        viewDidAppear(transitionAnimated_);
    } else if (appearance_ == Appearance::Disappearing) {
        appearance_ = Appearance::Disappeared;
        viewDidDisappear(transitionAnimated_);
    }
    // Goes through all children and not just the visible ones: a child that stopped being visible
    // since the begin call still gets its closing call. The copy keeps the loop steady if a
    // callback adds or removes children.
    const QList<ViewController*> children = children_;
    for (ViewController* child : children) {
        if (child->appearance_ == Appearance::Appearing || child->appearance_ == Appearance::Disappearing)
            child->endAppearanceTransition();
    }
}

void ViewController::addChildViewController(ViewController* child)
{
    if (!child || child->parent_ == this)
        return;
    // Leaving the old container may mark the child for deletion as an orphan; adopt() below gives
    // it a parent again before that pass comes.
    if (child->parent_)
        child->parent_->removeChildViewController(child);
    children_.append(child);
    child->parent_ = this;
    adopt(child, this);
}

void ViewController::removeChildViewController(ViewController* child)
{
    if (!child || child->parent_ != this)
        return;
    children_.removeAll(child);
    child->parent_ = nullptr;
    release(child);
}

// The new list also sets the order. From [A, B] to [A, C], A is left untouched, C is adopted and B
// is released.
void ViewController::setChildViewControllers(const QList<ViewController*>& children)
{
    const QList<ViewController*> old = children_;
    for (ViewController* child : children) {
        if (child && child->parent_ != this) {
            if (child->parent_)
                child->parent_->removeChildViewController(child);
            child->parent_ = this;
            adopt(child, this);
        }
    }
    children_ = children;
    children_.removeAll(nullptr);
    for (ViewController* child : old) {
        if (!children_.contains(child)) {
            child->parent_ = nullptr;
            release(child);
        }
    }
}

void ViewController::adopt(ViewController* controller, QObject* owner)
{
    if (controller->parent() != owner) {
        // Remember who kept the controller before, to give it back later.
        controller->keeper_ = controller->holder_ ? controller->keeper_.data() : controller->parent();
        controller->setParent(owner);
    }
    controller->holder_ = owner;
}

void ViewController::release(ViewController* controller)
{
    controller->holder_ = nullptr;
    // keeper_ is a QPointer: if the earlier owner has been destroyed meanwhile it reads null, and
    // the controller is treated as an orphan.
    QObject* keeper = controller->keeper_.data();
    controller->keeper_ = nullptr;
    controller->setParent(keeper);
    if (!keeper)
        releaseWhenOrphaned(controller);
}

} // namespace plat

/*
 * Keeps a stack of screens and shows the last one's view below the bar. A push, pop or replacement
 * first changes stack_, then calls transition(), which sends the appearance calls, swaps the views
 * and refreshes the bar; letGo() then releases screens that left. While a transition runs,
 * transitioning_ is set and further operations wait in pending_. Until loadView() has run there is
 * no bar, and the operations change the stack without touching views.
 */
#include "platform/ui/NavigationController.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/UiLog.h"

namespace plat {

NavigationController::NavigationController() = default;

NavigationController::NavigationController(ViewController* rootViewController)
{
    if (rootViewController)
        setViewControllers({rootViewController});
}

void NavigationController::loadView()
{
    auto* container = new View(screenBounds());
    container->setBackgroundColor(QColor(255, 255, 255));
    setView(container);
    bar_ = new NavigationBar(container);
    bar_->setBackAction([this] { popViewControllerAnimated(true); });
    container->setLayoutHandler([this] { layoutContent(); });
    if (ViewController* top = topViewController())
        container->addSubview(top->view());
    bar_->raise();
    updateBar();
    layoutContent();
}

NavigationBar* NavigationController::navigationBar()
{
    view();
    return bar_;
}

ViewController* NavigationController::visibleViewController() const
{
    if (ViewController* presented = presentedViewController())
        return presented->topmostPresentedViewController();
    return topViewController();
}

QList<ViewController*> NavigationController::visibleChildViewControllers() const
{
    if (ViewController* top = topViewController())
        return {top};
    return {};
}

// Waiting operations run in the order they came. takeFirst() removes an entry before it is called,
// so an operation that drains the queue itself does not run that entry again.
void NavigationController::runOrQueue(std::function<void()> operation)
{
    if (transitioning_) {
        pending_.append(std::move(operation));
        return;
    }
    operation();
    while (!transitioning_ && !pending_.isEmpty())
        pending_.takeFirst()();
}

void NavigationController::pushViewController(ViewController* controller, bool animated)
{
    if (!controller)
        return;
    if (stack_.contains(controller) || controller->holder() || qobject_cast<NavigationController*>(controller)) {
        qCWarning(lcUi) << "cannot push" << controller->metaObject()->className()
                        << "(already on a stack or shown elsewhere, or a navigation controller)";
        return;
    }
    QPointer<ViewController> guarded(controller);
    // A waiting push may run after the screen was deleted or taken in elsewhere, so both are
    // checked again. The old top is read before the append, which makes the new screen the top.
    runOrQueue([this, guarded, animated] {
        if (!guarded || guarded->holder())
            return;
        ViewController* from = topViewController();
        stack_.append(guarded);
        addChildViewController(guarded);
        transition(from, guarded, animated);
    });
}

ViewController* NavigationController::popViewControllerAnimated(bool animated)
{
    if (stack_.size() < 2)
        return nullptr;
    // The pop is put off and the caller gets null although a screen may still go. The size check
    // is made again when it runs, so the root stays.
    if (transitioning_) {
        runOrQueue([this, animated] { popViewControllerAnimated(animated); });
        return nullptr;
    }
    ViewController* from = stack_.takeLast();
    transition(from, topViewController(), animated);
    letGo(from);
    return from;
}

QList<ViewController*> NavigationController::popToRootViewControllerAnimated(bool animated)
{
    if (stack_.isEmpty())
        return {};
    return popToViewController(stack_.first(), animated);
}

QList<ViewController*> NavigationController::popToViewController(ViewController* controller, bool animated)
{
    const int index = int(stack_.indexOf(controller));
    if (index < 0) {
        qCWarning(lcUi) << "popToViewController: not on this stack";
        return {};
    }
    if (index == stack_.size() - 1)
        return {};
    if (transitioning_) {
        QPointer<ViewController> guarded(controller);
        runOrQueue([this, guarded, animated] {
            if (guarded)
                popToViewController(guarded, animated);
        });
        return {};
    }
    // Popping A, B, C, D to B gives index 1: C and D are removed, D is the screen to leave and the
    // stack becomes A, B. C is let go without appearance calls.
    const QList<ViewController*> removed = stack_.mid(index + 1);
    ViewController* from = stack_.last();
    stack_ = stack_.mid(0, index + 1);
    transition(from, controller, animated);
    for (ViewController* vc : removed)
        letGo(vc);
    return removed;
}

void NavigationController::setViewControllers(const QList<ViewController*>& controllers, bool animated)
{
    QList<ViewController*> list;
    // Nulls, repeats, navigation controllers and screens held elsewhere are dropped without a
    // warning: A, null, A, B becomes A, B.
    for (ViewController* vc : controllers) {
        if (!vc || list.contains(vc) || qobject_cast<NavigationController*>(vc)
            || (vc->holder() && !stack_.contains(vc)))
            continue;
        list << vc;
    }
    QList<QPointer<ViewController>> guarded;
    for (ViewController* vc : list)
        guarded << vc;
    runOrQueue([this, guarded, animated] {
        QList<ViewController*> next;
        for (const auto& vc : guarded)
            if (vc)
                next << vc.data();
        ViewController* from = topViewController();
        ViewController* to = next.isEmpty() ? nullptr : next.last();
        const QList<ViewController*> old = stack_;
        stack_ = next;
        // Going from A, B, C to A, D makes the children A, D, C: B gives its view back before the
        // transition, C after it.
        QList<ViewController*> children = next;
        if (from && !next.contains(from))
            children << from; // stays a child until it has disappeared
        setChildViewControllers(children);
        for (ViewController* vc : old)
            if (!children.contains(vc))
                takeViewBack(vc);
        // With the same top no screen appears or disappears, but the one below it may be another,
        // which can change the back title.
        if (from != to)
            transition(from, to, animated);
        else
            updateBar();
        if (from && !next.contains(from))
            letGo(from);
    });
}

void NavigationController::letGo(ViewController* controller)
{
    takeViewBack(controller);
    removeChildViewController(controller);
}

// The loaded checks come first because view() would load a view just to detach it. A view that has
// since moved to another parent is left there.
void NavigationController::takeViewBack(ViewController* controller)
{
    if (controller->isViewLoaded() && isViewLoaded() && controller->view()->parentWidget() == view()) {
        controller->view()->hide();
        controller->view()->setParent(nullptr);
    }
}

// Appearance calls run the screens' own code, which may delete a screen, so the guarded pointers
// are tested again after them. Either side may be null: the first push has no screen to leave.
void NavigationController::transition(ViewController* from, ViewController* to, bool animated)
{
    transitioning_ = true;
    QPointer<ViewController> guardFrom(from);
    QPointer<ViewController> guardTo(to);
    if (to && isViewLoaded())
        to->view(); // loads it before any appearance call
    // Read once, so that begin and end calls stay paired even if visibility changes in between.
    const bool onScreen = isVisible();
    if (onScreen) {
        if (from)
            from->beginAppearanceTransition(false, animated);
        if (guardTo)
            guardTo->beginAppearanceTransition(true, animated);
    }
    if (isViewLoaded()) {
        if (guardTo) {
            View* v = guardTo->view();
            if (v->parentWidget() != view())
                v->setParent(view());
            v->show();
        }
        if (guardFrom && guardFrom != guardTo && guardFrom->isViewLoaded())
            guardFrom->view()->hide();
        for (ViewController* vc : stack_) {
            if (vc != guardTo && vc->isViewLoaded())
                vc->view()->hide();
        }
        updateBar();
        layoutContent();
        // A view just given a new parent lies on top of its siblings, so the bar is raised after
        // that.
        bar_->raise();
    }
    if (auto* tabs = tabBarController())
        tabs->updateBottomBar();
    if (onScreen) {
        if (guardFrom)
            guardFrom->endAppearanceTransition();
        if (guardTo)
            guardTo->endAppearanceTransition();
    }
    transitioning_ = false;
    // The empty operation just sets off the loop in runOrQueue() that runs what was waiting.
    if (!pending_.isEmpty())
        runOrQueue([] {});
}

// The pointer is compared but not followed, as its object is being destroyed. wasTop must be read
// before the removal, which changes the top. No appearance calls are sent here.
void NavigationController::childDestroyed(ViewController* child)
{
    const bool wasTop = child == topViewController();
    stack_.removeAll(child);
    if (wasTop && isViewLoaded() && topViewController())
        topViewController()->view()->show();
    if (isViewLoaded()) {
        updateBar();
        layoutContent();
    }
}

void NavigationController::setNavigationBarHidden(bool hidden, bool)
{
    barHidden_ = hidden;
    if (!isViewLoaded())
        return;
    bar_->setVisible(!hidden);
    layoutContent();
}

bool NavigationController::tapBackButton()
{
    Button* back = navigationBar()->backButton();
    return back && back->tap();
}

bool NavigationController::swipeFromLeftEdge()
{
    if (!popGestureEnabled_ || stack_.size() < 2 || transitioning_ || presentedViewController())
        return false;
    if (!isViewLoaded() || !isReachableByTouch(view()))
        return false;
    popViewControllerAnimated(true);
    return true;
}

// Starts above the root, whose own wish is ignored. With A, B, C and only B asking, the answer
// stays true while C is on top.
bool NavigationController::wantsBottomBarHidden() const
{
    for (int i = 1; i < stack_.size(); ++i) {
        if (stack_[i]->hidesBottomBarWhenPushed())
            return true;
    }
    return false;
}

// The previous screen's back item wins, whatever its length. Otherwise that screen's title is used
// if it has 1 to 4 characters; an empty or longer one gives the fixed text.
std::optional<QString> NavigationController::backTitle() const
{
    if (stack_.size() < 2)
        return std::nullopt;
    ViewController* previous = stack_[stack_.size() - 2];
    NavigationItem* item = previous->navigationItem();
    if (BarButtonItem* back = item->backBarButtonItem())
        return back->title();
    const QString title = item->title();
    return (!title.isEmpty() && title.size() <= 4) ? title : QStringLiteral("返回");
}

void NavigationController::updateBar()
{
    if (!bar_)
        return;
    ViewController* top = topViewController();
    bar_->setItems(top ? top->navigationItem() : nullptr, backTitle());
    bar_->setVisible(!barHidden_);
}

// In a 320 x 480 view with a bar 64 high, the screens get 320 x 416 from y 64. Covered screens are
// sized as well, so they fit when a pop uncovers them.
void NavigationController::layoutContent()
{
    if (!isViewLoaded())
        return;
    const QRect bounds = view()->rect();
    bar_->setGeometry(0, 0, bounds.width(), kTopBarHeight);
    const QRect content = barHidden_ ? bounds : bounds.adjusted(0, kTopBarHeight, 0, 0);
    for (ViewController* vc : stack_) {
        if (vc->isViewLoaded() && vc->view()->geometry() != content)
            vc->view()->setGeometry(content);
    }
}

} // namespace plat

/*
 * Keeps a list of child controllers as tabs and shows the view of the one at selected_, with the
 * bar along the bottom edge. Programmatic selection, replaced lists and taps meet in select(),
 * which moves selected_, swaps the views and wraps the swap in appearance transitions when on
 * screen; taps ask the delegate first. Tabs and selection may be set before the view exists, and
 * loadView() then hands them to the new bar. selected_ is -1 or an index into tabs_, so code that
 * changes tabs_ has to bring it along.
 */
#include "platform/ui/TabBarController.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarItem.h"

namespace plat {

TabBarController::TabBarController() = default;

void TabBarController::loadView()
{
    auto* container = new View(screenBounds());
    container->setBackgroundColor(QColor(255, 255, 255));
    setView(container);
    bar_ = new TabBar(container);
    bar_->setTapHandler([this](int index) { tapTabAtIndex(index); });
    container->setLayoutHandler([this] { layoutContent(); });
    // Tabs set before this point reached no bar, as tabBarItemsChanged() returns while bar_ is
    // null, so they are passed on here.
    tabBarItemsChanged();
    if (ViewController* selected = selectedViewController()) {
        container->addSubview(selected->view());
        selected->view()->show();
    }
    bar_->raise();
    updateBottomBar();
}

TabBar* TabBarController::tabBar()
{
    // Asking for the view loads it when needed, which creates bar_.
    view();
    return bar_;
}

QList<ViewController*> TabBarController::visibleChildViewControllers() const
{
    if (ViewController* selected = selectedViewController())
        return {selected};
    return {};
}

ViewController* TabBarController::selectedViewController() const
{
    return selected_ >= 0 && selected_ < tabs_.size() ? tabs_[selected_] : nullptr;
}

TabBarItem* TabBarController::itemForViewController(ViewController* controller) const
{
    if (!controller)
        return nullptr;
    // A navigation controller without an item of its own borrows that of its first screen; with an
    // empty stack it falls through to its own tabBarItem().
    if (auto* nav = qobject_cast<NavigationController*>(controller); nav && !nav->hasTabBarItem()) {
        if (!nav->viewControllers().isEmpty())
            return nav->viewControllers().first()->tabBarItem();
    }
    return controller->tabBarItem();
}

void TabBarController::setViewControllers(const QList<ViewController*>& controllers, bool animated)
{
    ViewController* from = selectedViewController();
    QList<ViewController*> list;
    for (ViewController* vc : controllers) {
        // Drops nulls and repeats. A controller that already has a holder passes only if it is a
        // tab here now.
        if (vc && !list.contains(vc) && (!vc->holder() || tabs_.contains(vc)))
            list << vc;
    }
    tabs_ = list;
    QList<ViewController*> children = list;
    // The tab shown so far stays a child until its view is hidden below, even when the new list
    // drops it.
    if (from && !list.contains(from))
        children << from;
    setChildViewControllers(children);
    // Stays on the same controller where possible, else takes the first: with C selected, [A, C]
    // gives 1, [A, B] gives max(0, -1) = 0, and an empty list gives -1.
    const int index = list.isEmpty() ? -1 : std::max<int>(0, int(list.indexOf(from)));
    // Without this reset select() would return early when the index stays the same though another
    // controller now sits there. It also means select() sees no leaving tab, so a dropped
    // controller's view is hidden below.
    selected_ = -1;
    select(index, animated);
    if (from && !list.contains(from)) {
        if (from->isViewLoaded())
            from->view()->hide();
        removeChildViewController(from);
    }
    tabBarItemsChanged();
}

void TabBarController::setSelectedIndex(int index)
{
    if (index < 0 || index >= tabs_.size())
        return;
    select(index, false);
}

void TabBarController::setSelectedViewController(ViewController* controller)
{
    const int index = int(tabs_.indexOf(controller));
    if (index >= 0)
        select(index, false);
}

void TabBarController::select(int index, bool animated)
{
    if (index == selected_)
        return;
    ViewController* from = selectedViewController();
    ViewController* to = index >= 0 && index < tabs_.size() ? tabs_[index] : nullptr;
    selected_ = to ? index : -1;
    const bool onScreen = isVisible();
    // Loaded ahead of the appearance calls, so the arriving controller has its view when the
    // transition begins.
    if (to && isViewLoaded())
        to->view();
    if (onScreen) {
        if (from)
            from->beginAppearanceTransition(false, animated);
        if (to)
            to->beginAppearanceTransition(true, animated);
    }
    if (isViewLoaded()) {
        if (to) {
            // The tab left last time was hidden on purpose, which addSubview
            // keeps: show it again explicitly.
            view()->addSubview(to->view());
            to->view()->show();
        }
        if (from && from != to && from->isViewLoaded())
            from->view()->hide();
        bar_->setSelectedIndex(selected_);
        bar_->raise();
        updateBottomBar();
    }
    if (onScreen) {
        if (from)
            from->endAppearanceTransition();
        if (to)
            to->endAppearanceTransition();
    }
}

bool TabBarController::tapTabAtIndex(int index)
{
    if (index < 0 || index >= tabs_.size())
        return false;
    if (!isViewLoaded() || tabBarHidden_ || !isReachableByTouch(bar_))
        return false;
    QPointer<TabBarController> self(this);
    ViewController* target = tabs_[index];
    // A refusal still returns true, because the touch did reach the tab. The delegate may delete
    // this controller during the call, hence the check of self afterwards.
    if (auto* d = delegate_.get(); d && !d->shouldSelectViewController(this, target))
        return true;
    if (!self)
        return true;
    if (index == selected_) {
        if (auto* nav = qobject_cast<NavigationController*>(target))
            nav->popToRootViewControllerAnimated(true);
    } else {
        select(index, true);
    }
    if (self && delegate_.get())
        delegate_->didSelectViewController(this, target);
    return true;
}

void TabBarController::updateBottomBar()
{
    auto* nav = qobject_cast<NavigationController*>(selectedViewController());
    tabBarHidden_ = nav && nav->wantsBottomBarHidden();
    if (!isViewLoaded())
        return;
    bar_->setVisible(!tabBarHidden_);
    layoutContent();
}

void TabBarController::tabBarItemsChanged()
{
    if (!bar_)
        return;
    QList<TabBarItem*> items;
    for (ViewController* vc : tabs_)
        items << itemForViewController(vc);
    bar_->setItems(items);
    bar_->setSelectedIndex(selected_);
}

void TabBarController::childDestroyed(ViewController* child)
{
    const int index = int(tabs_.indexOf(child));
    if (index < 0)
        return;
    tabs_.removeAt(index);
    // A lost earlier tab shifts the selection: with 2 selected, losing 0 makes it 1, the same
    // controller. If the selected one goes, selected_ is cleared so that select() sees nothing
    // leaving, and its successor or the last tab is chosen: losing 2 of three gives min(2, 1) = 1.
    if (index < selected_)
        --selected_;
    else if (index == selected_) {
        selected_ = -1;
        if (!tabs_.isEmpty())
            select(std::min<int>(index, int(tabs_.size()) - 1), false);
    }
    tabBarItemsChanged();
}

void TabBarController::layoutContent()
{
    if (!isViewLoaded())
        return;
    const QRect bounds = view()->rect();
    bar_->setGeometry(0, bounds.height() - kTabBarHeight, bounds.width(), kTabBarHeight);
    const QRect content = tabBarHidden_ ? bounds : bounds.adjusted(0, 0, 0, -kTabBarHeight);
    // Every loaded tab is sized, not just the selected one, so a hidden tab has the right frame
    // when it comes back.
    for (ViewController* vc : tabs_) {
        if (vc->isViewLoaded() && vc->view()->geometry() != content)
            vc->view()->setGeometry(content);
    }
}

} // namespace plat

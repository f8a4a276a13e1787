#pragma once

#include "platform/ui/ViewController.h"
#include "platform/ui/WeakDelegate.h"

namespace plat {

class TabBar;
class TabBarController;

class TabBarControllerDelegate {
public:
    virtual ~TabBarControllerDelegate() = default;
    // Asked before a tab chosen by the user is selected.
    virtual bool shouldSelectViewController(TabBarController* tabBarController, ViewController* viewController)
    {
        return true;
    }
    // Told after the user chose a tab (also when it was already selected).
    virtual void didSelectViewController(TabBarController* tabBarController, ViewController* viewController) {}
};

// Screens side by side behind a bar of tabs. Each tab shows its controller's
// tab bar item (for a navigation controller without an item of its own, the
// item of its root screen). The bar hides while a pushed screen asks so.
class TabBarController : public ViewController {
    Q_OBJECT
public:
    TabBarController();

    void setViewControllers(const QList<ViewController*>& controllers, bool animated = false);
    QList<ViewController*> viewControllers() const { return tabs_; }

    int selectedIndex() const { return selected_; }
    // Programmatic selection: no delegate calls.
    void setSelectedIndex(int index);
    ViewController* selectedViewController() const;
    void setSelectedViewController(ViewController* controller);

    void setDelegate(TabBarControllerDelegate* delegate) { delegate_ = delegate; }
    TabBarControllerDelegate* delegate() const { return delegate_.get(); }

    TabBar* tabBar();
    // The item shown for a tab.
    TabBarItem* itemForViewController(ViewController* controller) const;
    bool isTabBarHidden() const { return tabBarHidden_; }

    // Test hook: a finger on the tab (asks and tells the delegate; a tap on
    // the selected navigation tab goes back to its root, as on the phone).
    bool tapTabAtIndex(int index);

    // Kept up by the navigation stacks and items inside.
    void updateBottomBar();
    void tabBarItemsChanged();

protected:
    void loadView() override;
    QList<ViewController*> visibleChildViewControllers() const override;
    void childDestroyed(ViewController* child) override;

private:
    void select(int index, bool animated);
    void layoutContent();

    QList<ViewController*> tabs_;
    int selected_ = -1;
    TabBar* bar_ = nullptr;
    bool tabBarHidden_ = false;
    WeakDelegate<TabBarControllerDelegate> delegate_;
};

} // namespace plat

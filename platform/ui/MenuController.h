#pragma once

#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>

class QWidget;

namespace plat {

class View;

// The edit menu: a dark bar of a few commands shown just above a spot of a
// view (what a long press on a text offers). One menu for the application;
// showing it again replaces what it showed. Choosing an item hides the menu
// and runs the item's action. Showing and hiding are announced on the
// default notification centre just before they happen (object: none).
class MenuController {
public:
    static const QString WillShowMenuNotification;
    static const QString WillHideMenuNotification;

    struct MenuItem {
        QString title;
        std::function<void()> action;
    };

    static MenuController& sharedMenuController();

    void setMenuItems(const QList<MenuItem>& items) { items_ = items; }
    QList<MenuItem> menuItems() const { return items_; }
    // The spot the menu points at, in `view`'s coordinates.
    void setTargetRect(const QRect& rect, QWidget* view);
    void setMenuVisible(bool visible, bool animated = false);
    bool isMenuVisible() const;
    // The menu's bar while it is shown (for pictures), else null.
    View* menuView() const { return bar_; }

    // Test hook: a tap on the item with that index of the shown menu.
    bool tapMenuItem(int index);

private:
    MenuController() = default;
    // An item was chosen: the menu hides, then the item's action runs.
    void choose(int index);

    QList<MenuItem> items_;
    QRect targetRect_;
    QPointer<QWidget> targetView_;
    QPointer<View> bar_;
};

} // namespace plat

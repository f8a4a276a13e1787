/*
 * Shows a bar of buttons beside a target rectangle, one button for each menu item.
 * setMenuVisible() takes down any earlier bar, announces the new one, and builds it from the items
 * as they stand, so setTargetRect() and the items must be set beforehand. A tap leads through the
 * button to choose(), which hides the bar and runs the item's action.
 */
#include "platform/ui/MenuController.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

namespace plat {

namespace {

constexpr int kBarHeight = 36;
constexpr int kItemPadding = 12;

} // namespace

const QString MenuController::WillShowMenuNotification = QStringLiteral("MenuControllerWillShowMenuNotification");
const QString MenuController::WillHideMenuNotification = QStringLiteral("MenuControllerWillHideMenuNotification");

MenuController& MenuController::sharedMenuController()
{
    static MenuController menu;
    return menu;
}

void MenuController::setTargetRect(const QRect& rect, QWidget* view)
{
    targetRect_ = rect;
    targetView_ = view;
}

bool MenuController::isMenuVisible() const
{
    return bar_ && !bar_->isHidden();
}

void MenuController::setMenuVisible(bool visible, bool)
{
    // Showing again also passes through here, so a visible bar is announced as hiding before its
    // replacement appears.
    if (bar_) {
        if (!bar_->isHidden())
            NotificationCenter::defaultCenter().postNotificationName(WillHideMenuNotification);
        View::removeFromSuperview(bar_);
        bar_ = nullptr;
    }
    if (!visible || !targetView_ || items_.isEmpty())
        return;
    NotificationCenter::defaultCenter().postNotificationName(WillShowMenuNotification);
    if (!targetView_)
        return; // an observer took the spot away
    QWidget* window = targetView_->window();
    auto* bar = new View(window);
    bar->setBackgroundColor(Color::rgb(40, 40, 44));
    bar->setCornerRadius(6);
    int x = 0;
    for (int i = 0; i < items_.size(); ++i) {
        auto* item = new Button(bar);
        item->setTitle(items_.at(i).title);
        item->setTitleColor(Color::white());
        item->titleLabel()->setFont(Font::systemFont(14));
        // Padding goes on both sides: a button needing 40 points becomes 64 wide.
        const int width = item->sizeThatFits(QSize()).width() + 2 * kItemPadding;
        item->setFrame(QRect(x, 0, width, kBarHeight));
        // The tag is the item's index, by which tapMenuItem() finds the button.
        item->setTag(i);
        item->addTarget([this, i] { choose(i); });
        x += width;
    }
    // Centred above the spot, kept inside the window; below it when there
    // is no room above.
    const QRect spot(targetView_->mapTo(window, targetRect_.topLeft()), targetRect_.size());
    int left = spot.center().x() - x / 2;
    // Keeps 4 points from the window's edges. The inner max() keeps the upper limit from falling
    // below the lower one when the bar is wider than the window, which std::clamp does not allow.
    left = std::clamp(left, 4, std::max(4, window->width() - x - 4));
    // A spot starting at 30 gives 30 - 36 - 6 = -12, so the bar goes below it.
    int top = spot.top() - kBarHeight - 6;
    if (top < 0)
        top = spot.bottom() + 6;
    bar->setFrame(QRect(left, top, x, kBarHeight));
    bar->raise();
    bar_ = bar;
}

bool MenuController::tapMenuItem(int index)
{
    if (!isMenuVisible())
        return false;
    for (Button* item : bar_->findChildren<Button*>()) {
        if (item->tag() == index)
            return item->tap();
    }
    return false;
}

void MenuController::choose(int index)
{
    if (index < 0 || index >= items_.size())
        return;
    // Copied before hiding, because observers of the hide notification, or the action itself, may
    // change the items. Hiding first also lets the action show a menu of its own.
    const std::function<void()> action = items_.at(index).action;
    setMenuVisible(false);
    if (action)
        action();
}

} // namespace plat

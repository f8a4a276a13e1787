/*
 * Holds what a navigation bar shows and who owns it: single items with a title, a picture or a
 * custom view, and the NavigationItem that groups them around a title. Setters store the value and
 * emit changed(); an item's signal is passed on through its NavigationItem, so a listener needs to
 * connect to that one object only. Items and widgets are held through QPointer, so one destroyed
 * elsewhere reads as null.
 */
#include "platform/ui/BarButtonItem.h"

#include "platform/ui/Button.h"

namespace plat {

BarButtonItem::BarButtonItem(const QString& title, std::function<void()> action, QObject* parent)
    : QObject(parent)
    , title_(title)
    , action_(std::move(action))
{
}

BarButtonItem::BarButtonItem(const QPixmap& image, std::function<void()> action, QObject* parent)
    : QObject(parent)
    , image_(image)
    , action_(std::move(action))
{
}

BarButtonItem::BarButtonItem(QWidget* customView, QObject* parent) : QObject(parent), customView_(customView) {}

BarButtonItem::~BarButtonItem()
{
    // Null already if the view was destroyed first, for instance by its parent widget; deleting
    // null does nothing.
    delete customView_.data();
}

void BarButtonItem::setTitle(const QString& title)
{
    title_ = title;
    emit changed();
}

void BarButtonItem::setImage(const QPixmap& image)
{
    image_ = image;
    emit changed();
}

void BarButtonItem::setStyle(Style style)
{
    style_ = style;
    emit changed();
}

void BarButtonItem::setEnabled(bool enabled)
{
    enabled_ = enabled;
    // A custom view takes its taps itself, so it has to be disabled together with the item.
    if (customView_)
        customView_->setEnabled(enabled);
    emit changed();
}

void BarButtonItem::trigger()
{
    if (enabled_ && action_) {
        auto action = action_; // the action may delete this item
        action();
    }
}

bool BarButtonItem::tap()
{
    if (QWidget* custom = customView_.data()) {
        // findChild() looks at descendants only, so a view that is itself the button is tried
        // first.
        auto* button = qobject_cast<Button*>(custom);
        if (!button)
            button = custom->findChild<Button*>();
        return button && button->tap();
    }
    if (!enabled_)
        return false;
    // An enabled item without an action still counts as tapped.
    trigger();
    return true;
}

NavigationItem::NavigationItem(QObject* parent) : QObject(parent) {}

NavigationItem::~NavigationItem()
{
    delete titleView_.data();
}

void NavigationItem::setTitle(const QString& title)
{
    if (title_ == title)
        return;
    title_ = title;
    emit changed();
}

void NavigationItem::setTitleView(QWidget* view)
{
    // Setting the current view again must stop here, or the delete below would destroy the view
    // just passed in.
    if (titleView_ == view)
        return;
    delete titleView_.data();
    titleView_ = view;
    emit changed();
}

void NavigationItem::adopt(BarButtonItem* item)
{
    if (!item)
        return;
    item->setParent(this);
    // An item kept from the old list is adopted again; the unique connection keeps its change from
    // being forwarded twice.
    connect(item, &BarButtonItem::changed, this, &NavigationItem::changed, Qt::UniqueConnection);
}

void NavigationItem::discard(const QList<QPointer<BarButtonItem>>& items, const QList<BarButtonItem*>& keep)
{
    for (const auto& item : items) {
        // An item that has since been given another parent is no longer ours to delete. Deletion
        // waits for the event loop, so an item whose own action replaces the list can finish its
        // call first.
        if (item && !keep.contains(item.data()) && item->parent() == this)
            item->deleteLater();
    }
}

void NavigationItem::setLeftBarButtonItem(BarButtonItem* item)
{
    setLeftBarButtonItems(item ? QList{item} : QList<BarButtonItem*>{});
}

void NavigationItem::setRightBarButtonItem(BarButtonItem* item)
{
    setRightBarButtonItems(item ? QList{item} : QList<BarButtonItem*>{});
}

QList<BarButtonItem*> NavigationItem::leftBarButtonItems() const
{
    QList<BarButtonItem*> items;
    for (const auto& item : left_)
        if (item)
            items << item.data();
    return items;
}

QList<BarButtonItem*> NavigationItem::rightBarButtonItems() const
{
    QList<BarButtonItem*> items;
    for (const auto& item : right_)
        if (item)
            items << item.data();
    return items;
}

void NavigationItem::setLeftBarButtonItems(const QList<BarButtonItem*>& items)
{
    // Needs the old list, so it runs before the clear: going from items a, b to b, c deletes only
    // a.
    discard(left_, items);
    left_.clear();
    for (BarButtonItem* item : items) {
        adopt(item);
        left_ << item;
    }
    emit changed();
}

void NavigationItem::setRightBarButtonItems(const QList<BarButtonItem*>& items)
{
    discard(right_, items);
    right_.clear();
    for (BarButtonItem* item : items) {
        adopt(item);
        right_ << item;
    }
    emit changed();
}

void NavigationItem::setHidesBackButton(bool hides)
{
    hidesBackButton_ = hides;
    emit changed();
}

void NavigationItem::setBackBarButtonItem(BarButtonItem* item)
{
    if (back_ && back_ != item && back_->parent() == this)
        back_->deleteLater();
    adopt(item);
    back_ = item;
    emit changed();
}

} // namespace plat

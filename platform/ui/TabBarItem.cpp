/*
 * Holds what one tab shows and emits changed() after storing a new value, so a slot that reads the
 * getters sees the new state; the constructors fill the fields without a signal.
 */
#include "platform/ui/TabBarItem.h"

namespace plat {

TabBarItem::TabBarItem(QObject* parent) : QObject(parent) {}

TabBarItem::TabBarItem(const QString& title, const QPixmap& image, const QPixmap& selectedImage, QObject* parent)
    : QObject(parent)
    , title_(title)
    , image_(image)
    , selectedImage_(selectedImage)
{
}

void TabBarItem::setTitle(const QString& title)
{
    title_ = title;
    emit changed();
}

void TabBarItem::setImage(const QPixmap& image)
{
    image_ = image;
    emit changed();
}

void TabBarItem::setSelectedImage(const QPixmap& image)
{
    selectedImage_ = image;
    emit changed();
}

void TabBarItem::setTitleColor(const QColor& color)
{
    titleColor_ = color;
    emit changed();
}

void TabBarItem::setSelectedTitleColor(const QColor& color)
{
    selectedTitleColor_ = color;
    emit changed();
}

void TabBarItem::setBadgeValue(const QString& value)
{
    // The same text again emits nothing, unlike the other setters here, which emit on each call.
    if (badgeValue_ == value)
        return;
    badgeValue_ = value;
    emit changed();
}

} // namespace plat

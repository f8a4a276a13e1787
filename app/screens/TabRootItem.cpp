/*
 * Writes a tab's title, pictures and title colours into the tab bar item of its root screen. The
 * root must not be null.
 */
#include "app/screens/TabRootItem.h"

#include "app/base/globinfo.h"

#include "platform/ui/Image.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/ViewController.h"

void TabRootItem::apply(plat::ViewController* root, const QString& title, const QString& image,
                        const QString& selectedImage)
{
    plat::TabBarItem* item = root->tabBarItem();
    item->setTitle(title);
    item->setImage(plat::Image::named(image));
    item->setSelectedImage(plat::Image::named(selectedImage));
    // Colours are passed as six hex digits without a leading number sign.
    item->setTitleColor(globinfo::stringTOColor(QStringLiteral("666d77")));
    item->setSelectedTitleColor(globinfo::stringTOColor(QStringLiteral("23baff")));
}

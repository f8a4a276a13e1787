/*
 * Builds the bar items that screens place in their navigation bar. Both methods make a custom
 * button, hand it the caller's action and wrap it in a bar item. The text button takes a different
 * path on the new system, where a container shifts it sideways.
 */
#include "app/screens/ViewUtil.h"

#include "app/base/UIColor_Helper.h"
#include "app/screens/NavButtonContainer.h"
#include "app/screens/SystemVersion.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"

plat::BarButtonItem* ViewUtil::rightBarButtonItemWithTitle(const QString& title, std::function<void()> action,
                                                           const QRect& frame)
{
    auto* button = new plat::Button(plat::Button::Type::Custom);
    button->setTitle(title);
    button->setBackgroundImage(plat::Image::named("top_button_right_selector"));
    button->setTitleColor(UIColor_Helper::colorWithHex(0xffffff));
    button->titleLabel()->setFont(plat::Font::boldSystemFont(16));
    button->addTarget(std::move(action));
    button->setFrame(frame);
    // Before version 7 the button goes into the bar item directly, without a shift.
    if (!SystemVersion::isNewSystem())
        return new plat::BarButtonItem(button);

    auto* container = new NavButtonContainer(frame);
    container->setRightMargin(15);
    // A bounds origin of -15 draws the children 15 further right: a button at x 0 appears at 0 -
    // (-15) = 15. The right margin has the same size as this shift, so change the two together.
    container->setBoundsX(-15);
    container->addSubview(button);
    return new plat::BarButtonItem(container);
}

plat::BarButtonItem* ViewUtil::backButtonItemWithTarget(std::function<void()> action)
{
    auto* button = new plat::Button(plat::Button::Type::Custom);
    button->setFrame(QRect(0, 0, 30, 30));
    button->setImage(plat::Image::named("title_btn_back"));
    button->addTarget(std::move(action));
    return new plat::BarButtonItem(button);
}

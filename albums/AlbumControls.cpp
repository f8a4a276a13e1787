/*
 * Makes the bar buttons and the text field for album screens. Each function builds a fresh
 * control, sets it up and returns a raw pointer, so nothing is kept here between calls. A button
 * starts without a parent and travels inside the bar item that wraps it, while a text field is
 * created under the widget passed as its parent.
 */
#include "AlbumControls.h"

#include "app/screens/SystemVersion.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextField.h"

namespace albumcontrols {

plat::BarButtonItem* pictureItem(const QString& name, std::function<void()> action)
{
    auto* button = new plat::Button(QRect(0, 0, 25, 25), nullptr);
    button->setImage(plat::Image::named(name));
    button->addTarget(std::move(action));
    return new plat::BarButtonItem(button);
}

plat::BarButtonItem* backItem(std::function<void()> action)
{
    auto* button = new plat::Button(QRect(0, 0, 30, 30), nullptr);
    button->setImage(plat::Image::named(QStringLiteral("back.png")));
    // The negative inset shifts the picture to the left; the button's own frame stays 30 by 30.
    if (SystemVersion::isNewSystem())
        button->setContentEdgeInsets(plat::EdgeInsets{0, -13, 0, 0});
    button->addTarget(std::move(action));
    return new plat::BarButtonItem(button);
}

plat::TextField* textField(const QRect& frame, QWidget* parent, const QString& placeholder,
                           plat::TextFieldDelegate* delegate)
{
    auto* field = new plat::TextField(frame, parent);
    field->setBorderStyle(plat::TextField::BorderStyle::RoundedRect);
    field->setFont(plat::Font::systemFont(15));
    field->setPlaceholder(placeholder);
    field->setReturnKeyType(plat::ReturnKeyType::Done);
    field->setDelegate(delegate);
    return field;
}

} // namespace albumcontrols

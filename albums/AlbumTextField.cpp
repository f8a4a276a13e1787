/*
 * Creates a text field under the given parent and sets its look, placeholder, return key and
 * delegate, so the caller gets it ready to use.
 */
#include "AlbumTextField.h"

#include "platform/ui/Font.h"
#include "platform/ui/TextField.h"

namespace albumtextfield {

plat::TextField* make(const QRect& frame, QWidget* parent, const QString& placeholder,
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

} // namespace albumtextfield

/*
 * Sets up a label for long message text, wrapped between any two characters.
 */
#include "LomRichTextView.h"

LomRichTextView::LomRichTextView(const QRect& frame, QWidget* parent) : plat::Label(frame, parent)
{
    setNumberOfLines(0);
    setLineBreakMode(LineBreakMode::CharWrapping);
}

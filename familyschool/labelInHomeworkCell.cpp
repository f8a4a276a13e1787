/*
 * Turns emoji text codes into picture codes before the text reaches the rich-text view, and passes
 * mouse presses to a weakly held delegate.
 */
#include "familyschool/labelInHomeworkCell.h"

#include "emoji/EmojiShifterUtil.h"

#include <QMouseEvent>

labelInHomeworkCell::labelInHomeworkCell(const QRect& frame, QWidget* parent) : LomRichTextView(frame, parent)
{
    setUserInteractionEnabled(true);
}

QString labelInHomeworkCell::convertCodes(const QString& text)
{
    return EmojiShifterUtil::convertTextCodes(text);
}

void labelInHomeworkCell::analyze(const QString& text)
{
    setText(convertCodes(text));
}

QString labelInHomeworkCell::analyze(const QString& text, bool showComment)
{
    // Set before setText, so the flag is in place when the new text arrives.
    setBShowName(showComment);
    const QString converted = convertCodes(text);
    setText(converted);
    return converted;
}

void labelInHomeworkCell::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    // Read once and tested, as there may be no delegate.
    if (labelInHomeworkCellDelegate* delegate = m_delegate.get())
        delegate->labelInHomeworkCellTouchedCallback();
}

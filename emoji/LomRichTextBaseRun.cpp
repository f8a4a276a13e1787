/*
 * Tags a run's characters with the run's own address, which runOfFormatProperty turns back into a
 * pointer, or null for a format without the mark.
 */
#include "emoji/LomRichTextBaseRun.h"

#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

void LomRichTextBaseRun::replaceTextWithAttributedString(QTextDocument& document, plat::TextAttachmentStore&)
{
    QTextCursor cursor(&document);
    cursor.setPosition(range.location);
    cursor.setPosition(range.end(), QTextCursor::KeepAnchor);
    QTextCharFormat mark;
    // The address is stored as a plain number and owns nothing, so the run must outlive lookups
    // through it.
    mark.setProperty(kRunProperty, QVariant::fromValue(quintptr(this)));
    cursor.mergeCharFormat(mark);
}

bool LomRichTextBaseRun::drawRunWithRect(QPainter&, const QRectF&)
{
    return false;
}

LomRichTextBaseRun* LomRichTextBaseRun::runOfFormatProperty(const QVariant& property)
{
    return property.isValid() ? reinterpret_cast<LomRichTextBaseRun*>(property.value<quintptr>()) : nullptr;
}

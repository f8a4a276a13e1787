/*
 * Ties attachments to characters of a text document through an integer key kept in the character
 * format. formatFor() files an attachment under a fresh key, and when Qt measures or paints a
 * character of that object type, the key in its format leads back to the attachment. A key that is
 * no longer filed finds null, so its character measures as empty and draws nothing.
 */
#include "platform/ui/TextAttachmentStore.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>

namespace plat {

namespace {

constexpr int kKeyProperty = QTextFormat::UserProperty + 1;

} // namespace

TextAttachmentStore::TextAttachmentStore(QTextDocument* document) : QObject(document), document_(document)
{
    document->documentLayout()->registerHandler(kObjectType, this);
}

QTextCharFormat TextAttachmentStore::formatFor(std::shared_ptr<TextAttachment> attachment)
{
    // The count goes on after clear(), so a format left over from earlier text doesn't pick up a
    // newer attachment.
    const int key = nextKey_++;
    attachments_.insert(key, std::move(attachment));
    QTextCharFormat format;
    format.setObjectType(kObjectType);
    format.setProperty(kKeyProperty, key);
    return format;
}

std::shared_ptr<TextAttachment> TextAttachmentStore::attachmentAt(int position) const
{
    // characterCount() includes the final paragraph separator: a text of 3 characters counts 4,
    // and its last usable position is 2.
    if (position < 0 || position >= document_->characterCount() - 1
        || document_->characterAt(position) != QChar::ObjectReplacementCharacter)
        return nullptr;
    QTextCursor cursor(document_);
    cursor.setPosition(position + 1); // the format of the character before the cursor
    return attachmentOf(cursor.charFormat());
}

std::shared_ptr<TextAttachment> TextAttachmentStore::attachmentOf(const QTextFormat& format) const
{
    if (format.objectType() != kObjectType)
        return nullptr;
    return attachments_.value(format.intProperty(kKeyProperty));
}

QSizeF TextAttachmentStore::intrinsicSize(QTextDocument*, int, const QTextFormat& format)
{
    const auto attachment = attachmentOf(format);
    return attachment ? attachment->attachmentSize() : QSizeF();
}

void TextAttachmentStore::drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int,
                                     const QTextFormat& format)
{
    if (const auto attachment = attachmentOf(format))
        attachment->attachmentDrawInRect(*painter, rect.translated(attachment->cellBaselineOffset()));
}

} // namespace plat

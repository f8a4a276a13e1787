#pragma once

#include "platform/ui/TextAttachment.h"

#include <QHash>
#include <QObject>
#include <QTextCharFormat>
#include <QTextObjectInterface>

#include <memory>

class QTextDocument;

namespace plat {

// The attachments of one text document: it lays them out and draws them
// wherever a U+FFFC of the document carries the format formatFor() gave.
// Qt's text layout asks it for each one's size and hands it the rectangle
// to draw in (see QTextObjectInterface).
class TextAttachmentStore : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    // Serves `document` (set on its layout); the store belongs to the document.
    explicit TextAttachmentStore(QTextDocument* document);

    // The character format of a U+FFFC that shows `attachment`.
    QTextCharFormat formatFor(std::shared_ptr<TextAttachment> attachment);
    // The attachment shown at `position` of the document's text, or null.
    std::shared_ptr<TextAttachment> attachmentAt(int position) const;
    // Forgets every attachment (after the document's text was replaced).
    void clear() { attachments_.clear(); }

    QSizeF intrinsicSize(QTextDocument* doc, int posInDocument, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int posInDocument,
                    const QTextFormat& format) override;

    static constexpr int kObjectType = QTextFormat::UserObject + 1;

private:
    std::shared_ptr<TextAttachment> attachmentOf(const QTextFormat& format) const;

    QTextDocument* document_;
    QHash<int, std::shared_ptr<TextAttachment>> attachments_;
    int nextKey_ = 1;
};

} // namespace plat

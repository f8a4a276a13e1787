#include "emoji/LomRichTextImageRun.h"

#include "platform/ui/TextAttachment.h"
#include "platform/ui/TextAttachmentStore.h"

#include <QFontMetricsF>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// The inline object of an image run: it takes the run's square and lets the
// run draw into it.
class RunPicture : public plat::TextAttachment {
public:
    explicit RunPicture(LomRichTextImageRun* run) : run_(run) {}

    // The layout puts an object's bottom on the baseline; the offset moves
    // the drawing down by the run's descent.
    QSizeF attachmentSize() override { return QSizeF(run_->width(), run_->ascent() + run_->descent()); }
    QPointF cellBaselineOffset() override { return QPointF(0, run_->descent()); }
    void attachmentDrawInRect(QPainter& painter, const QRectF& rect) override { run_->drawRunWithRect(painter, rect); }

private:
    LomRichTextImageRun* run_;
};

} // namespace

qreal LomRichTextImageRun::ascent() const
{
    return QFontMetricsF(originalFont).ascent() * kScale;
}

// Qt gives the descent as a positive distance below the baseline.
qreal LomRichTextImageRun::descent() const
{
    return QFontMetricsF(originalFont).descent() * kScale;
}

qreal LomRichTextImageRun::width() const
{
    const QFontMetricsF metrics(originalFont);
    return (metrics.ascent() + metrics.descent()) * kScale;
}

void LomRichTextImageRun::replaceTextWithAttributedString(QTextDocument& document,
                                                          plat::TextAttachmentStore& attachments)
{
    QTextCursor cursor(&document);
    cursor.setPosition(range.location);
    cursor.setPosition(range.end(), QTextCursor::KeepAnchor);
    QTextCharFormat picture = attachments.formatFor(std::make_shared<RunPicture>(this));
    picture.setFont(originalFont);
    picture.setProperty(kRunProperty, QVariant::fromValue(quintptr(this)));
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), picture);
    range.length = 1;
}

#pragma once

#include "platform/ui/Geometry.h"

#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>
#include <QTextFormat>

#include <memory>

class QPainter;
class QTextDocument;

namespace plat {
class TextAttachmentStore;
}

class LomRichTextBaseRun;
using LomRichTextRuns = QList<std::shared_ptr<LomRichTextBaseRun>>;

// One marked stretch of a rich text (an emoji picture or a link), found by
// the analysis of LomRichTextView. It marks its range in the document the
// view lays out, and may draw itself into the rectangle the layout gave it.
class LomRichTextBaseRun {
public:
    enum Type { URL = 0, Emoji = 1 };

    virtual ~LomRichTextBaseRun() = default;

    // URL or Emoji.
    int type = -1;
    // The token or link text the run stands for.
    QString originalText;
    // The view's font, set on every run after the analysis.
    QFont originalFont;
    // Where it is in the analysed text.
    plat::Range range;
    // Whether a touch on it is reported.
    bool isResponseTouch = false;

    // Marks the run's range of `document` (the analysed text) as its own.
    virtual void replaceTextWithAttributedString(QTextDocument& document, plat::TextAttachmentStore& attachments);
    // Draws the run into `rect`; answers whether it drew itself.
    virtual bool drawRunWithRect(QPainter& painter, const QRectF& rect);

    // The run a character format of the laid-out document belongs to.
    static LomRichTextBaseRun* runOfFormatProperty(const QVariant& property);
    static constexpr int kRunProperty = QTextFormat::UserProperty + 0x100;
};

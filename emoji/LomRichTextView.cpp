/*
 * Lays a message out with QTextLayout and serves drawing, measuring and touches from the result.
 * Layout::make analyses the text, fills a document, lets the runs mark it, breaks it into lines
 * and notes where the runs landed. layout() keeps one such result for the current width; a changed
 * setting or width drops it, and the next reader builds it again. Touches compare the point with
 * the run rectangles of the kept layout, the one painting uses too.
 */
#include "emoji/LomRichTextView.h"

#include "emoji/LomRichTextEmojiRun.h"
#include "emoji/LomRichTextURLRun.h"

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextAttachmentStore.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>
#include <vector>

namespace {

// The colour of a sender's name in front of a ':'.
const char* const kNameColour = "#0D92DD";

// Punctuation that closes what comes before it.
const QString kNoLineStart = QStringLiteral("，。、；：？！）」』】》〉,.;:?!)]}…");

// The line pitch comes from the font and the spacing alone, so a line with a picture is as far
// from the next as a plain one.
struct LineMetrics {
    qreal ascent;
    qreal descent;
    qreal step; // from one baseline to the next
    // The first baseline sits low enough that a picture of the first line
    // (a tenth taller than the font) is not cut at the top.
    qreal firstBaseline() const { return ascent * LomRichTextImageRun::kScale; }
    qreal height(int lines) const
    {
        if (lines <= 0)
            return 0;
        // With ascent 11, descent 3 and spacing 4, step is 18 and two lines take 12.1 + 18 + 3.3 =
        // 33.4; the spacing counts between lines, not after the last.
        return firstBaseline() + (lines - 1) * step + descent * LomRichTextImageRun::kScale;
    }
};

LineMetrics metricsOf(const QFont& font, float lineSpacing)
{
    const QFontMetricsF metrics(font);
    return LineMetrics{metrics.ascent(), metrics.descent(), metrics.ascent() + metrics.descent() + lineSpacing};
}

// The analysis of a text: emoji first, then links on the result, and the
// view's font on every run.
QString analyze(const QString& text, const QFont& font, LomRichTextRuns& runs)
{
    runs.clear();
    // Links are searched in the shortened text because their ranges must fit the document, which
    // is filled with that text.
    const QString analysed = LomRichTextEmojiRun::analyzeText(text, runs);
    LomRichTextURLRun::analyzeText(analysed, runs);
    // Image runs size themselves from originalFont, so it must be set before they enter a
    // document.
    for (const auto& run : runs)
        run->originalFont = font;
    return analysed;
}

} // namespace

// A text laid out at one width: the document the runs marked, its lines and
// where the runs landed.
struct LomRichTextView::Layout {
    int width = 0;
    QString analysed;
    // Owns the runs; the document's marks and runRects hold bare pointers to them.
    LomRichTextRuns runs;
    std::unique_ptr<QTextDocument> document;
    // Declared after the document so that they are destroyed before it: they refer to its blocks.
    std::vector<std::unique_ptr<QTextLayout>> blocks;
    int lines = 0;
    qreal height = 0;
    qreal naturalWidth = 0;                             // the widest line
    QList<QPair<QRectF, LomRichTextBaseRun*>> runRects; // every run, one rectangle a line

    static std::unique_ptr<Layout> make(const QString& text, const QFont& font, const QColor& colour, float lineSpacing,
                                        bool showName, int width);
};

std::unique_ptr<LomRichTextView::Layout> LomRichTextView::Layout::make(const QString& text, const QFont& font,
                                                                       const QColor& colour, float lineSpacing,
                                                                       bool showName, int width)
{
    auto layout = std::make_unique<Layout>();
    layout->width = width;
    layout->analysed = analyze(text, font, layout->runs);
    if (layout->analysed.isEmpty())
        return layout;

    layout->document = std::make_unique<QTextDocument>();
    QTextDocument& document = *layout->document;
    document.setDefaultFont(font);
    document.setDocumentMargin(0);
    auto* attachments = new plat::TextAttachmentStore(&document);
    QTextCharFormat plain;
    plain.setFont(font);
    plain.setForeground(colour);
    QTextCursor cursor(&document);
    cursor.insertText(layout->analysed, plain);
    const qsizetype colon = layout->analysed.indexOf(':');
    // "Tom: hi" has its colon at 3, so characters 0 to 2 are coloured; a colon at 0 has no name
    // before it. Runs are applied later, so a link's colour wins over this one.
    if (showName && colon >= 1) {
        cursor.setPosition(0);
        cursor.setPosition(int(colon), QTextCursor::KeepAnchor);
        QTextCharFormat name;
        name.setForeground(plat::Color::fromHexString(QString::fromLatin1(kNameColour)));
        cursor.mergeCharFormat(name);
    }
    // Ranges stay valid whatever the order of the runs: a picture replaces one character by one,
    // and a link changes formats but no text.
    for (const auto& run : layout->runs)
        run->replaceTextWithAttributedString(document, *attachments);

    const LineMetrics metrics = metricsOf(font, lineSpacing);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Carried on from block to block, which puts the lines of the whole document in one coordinate
    // system.
    qreal baseline = metrics.firstBaseline();
    const qreal lineWidth = std::max(width, 1);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        auto lines = std::make_unique<QTextLayout>(block);
        lines->setTextOption(option);
        lines->setCacheEnabled(true);
        lines->beginLayout();
        // The block's length includes its separator. An empty block has 0 here, still gets one
        // line and so takes a full step.
        const int blockLength = block.length() - 1;
        int laidOut = 0;
        for (;;) {
            QTextLine line = lines->createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(lineWidth);
            // Every line takes at least one character, even one narrower
            // than a character, so the loop always moves on through the text.
            if (line.textLength() == 0 && laidOut < blockLength)
                line.setNumColumns(1);
            if (line.textLength() == 0 && laidOut < blockLength)
                break;
            // A closing mark never starts a line: its neighbour goes down with it.
            const int next = line.textStart() + line.textLength();
            // Take "ab，" with room for two characters: next is 2, the mark, so the line is cut to
            // "a" and "b，" follows. A line of one character is left alone, since cutting it would
            // leave nothing.
            if (next < blockLength && line.textLength() > 1 && kNoLineStart.contains(block.text().at(next)))
                line.setNumColumns(line.textLength() - 1);
            laidOut += line.textLength();
            // line.ascent() varies with what the line holds; subtracting it puts the baseline, not
            // the top, at the fixed pitch.
            line.setPosition(QPointF(0, baseline - line.ascent()));
            layout->naturalWidth = std::max(layout->naturalWidth, line.naturalTextWidth());
            ++layout->lines;
            baseline += metrics.step;
        }
        lines->endLayout();

        // Where each run of this block landed, line by line.
        for (const auto& run : layout->runs) {
            const int start = run->range.location - block.position();
            const int end = run->range.end() - block.position();
            if (end <= 0 || start >= blockLength)
                continue;
            for (int i = 0; i < lines->lineCount(); ++i) {
                const QTextLine line = lines->lineAt(i);
                const int from = std::max(start, line.textStart());
                const int to = std::min(end, line.textStart() + line.textLength());
                if (from >= to)
                    continue;
                const qreal lineBaseline = line.y() + line.ascent();
                const qreal x = line.cursorToX(from);
                QRectF rect;
                // A picture has its own scaled square; a link is as wide as its characters on this
                // line and as high as the unscaled font.
                if (auto* image = dynamic_cast<LomRichTextImageRun*>(run.get()))
                    rect =
                        QRectF(x, lineBaseline - image->ascent(), image->width(), image->ascent() + image->descent());
                else
                    rect = QRectF(x, lineBaseline - metrics.ascent, line.cursorToX(to) - x,
                                  metrics.ascent + metrics.descent);
                layout->runRects.append({rect, run.get()});
            }
        }
        layout->blocks.push_back(std::move(lines));
    }
    layout->height = metrics.height(layout->lines);
    return layout;
}

LomRichTextView::LomRichTextView(QWidget* parent) : View(parent), font_(plat::Font::systemFont(12)) {}

LomRichTextView::LomRichTextView(const QRect& frame, QWidget* parent) : LomRichTextView(parent)
{
    setFrame(frame);
}

LomRichTextView::~LomRichTextView() = default;

void LomRichTextView::setText(const QString& text)
{
    text_ = text.isNull() ? QString("") : text;
    invalidate(true);
}

void LomRichTextView::setFont(const QFont& font)
{
    font_ = font;
    invalidate(true);
}

void LomRichTextView::setTextColor(const QColor& color)
{
    textColor_ = color;
    invalidate(true);
}

void LomRichTextView::setLineSpacing(float spacing)
{
    lineSpacing_ = spacing;
    invalidate(true);
}

void LomRichTextView::setBShowName(bool show)
{
    showName_ = show;
    invalidate(false); // shows with the next drawing
}

// Dropping the layout also frees its runs unless a caller shares them through richTextRunsArray(),
// so bare run pointers taken earlier must not be used afterwards.
void LomRichTextView::invalidate(bool redraw)
{
    layout_.reset();
    if (redraw)
        update();
}

const LomRichTextView::Layout& LomRichTextView::layout() const
{
    if (!layout_ || layout_->width != width())
        layout_ = Layout::make(text_, font_, textColor_, lineSpacing_, showName_, width());
    return *layout_;
}

QString LomRichTextView::analyzeText(const QString& text) const
{
    LomRichTextRuns runs;
    return analyze(text, font_, runs);
}

LomRichTextRuns LomRichTextView::richTextRunsArray() const
{
    return layout().runs;
}

QString LomRichTextView::textAnalyzed() const
{
    return layout().analysed;
}

QList<QPair<QRectF, LomRichTextBaseRun*>> LomRichTextView::richTextRunRectDic() const
{
    QList<QPair<QRectF, LomRichTextBaseRun*>> touchable;
    for (const auto& entry : layout().runRects) {
        if (entry.second->isResponseTouch)
            touchable.append(entry);
    }
    return touchable;
}

QList<QRectF> LomRichTextView::rectsOfRun(const LomRichTextBaseRun* run) const
{
    QList<QRectF> rects;
    for (const auto& entry : layout().runRects) {
        if (entry.second == run)
            rects.append(entry.first);
    }
    return rects;
}

int LomRichTextView::numberOfLines() const
{
    return layout().lines;
}

int LomRichTextView::heightForWidth(int width) const
{
    // The kept layout answers for the current width; other widths get a temporary one, which
    // leaves the cache alone. The name's colour is left out there, as it does not alter the
    // height.
    if (width == this->width())
        return int(std::ceil(layout().height));
    return heightForText(text_, font_, lineSpacing_, width);
}

QSize LomRichTextView::sizeThatFits(const QSize& size) const
{
    return QSize(size.width(), heightForWidth(size.width()));
}

int LomRichTextView::heightForText(const QString& text, const QFont& font, float lineSpacing, int width)
{
    return int(std::ceil(Layout::make(text, font, QColor(0, 0, 0), lineSpacing, false, width)->height));
}

QSize LomRichTextView::sizeForText(const QString& text, const QFont& font, float lineSpacing, int maxWidth)
{
    const auto laidOut = Layout::make(text, font, QColor(0, 0, 0), lineSpacing, false, maxWidth);
    return QSize(std::min(maxWidth, int(std::ceil(laidOut->naturalWidth))), int(std::ceil(laidOut->height)));
}

void LomRichTextView::paintEvent(QPaintEvent* event)
{
    View::paintEvent(event);
    const Layout& laidOut = layout();
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter.setClipRect(rect());
    // Lines already hold their place in the view, so the blocks are all drawn from the same
    // origin.
    for (const auto& block : laidOut.blocks)
        block->draw(&painter, QPointF(0, 0));
}

void LomRichTextView::resizeEvent(QResizeEvent* event)
{
    View::resizeEvent(event);
    if (layout_ && layout_->width != width())
        layout_.reset();
}

void LomRichTextView::reportTouch(const QPointF& point, bool began)
{
    if (!delegate_)
        return;
    // The runs found before any delegate call: a delegate may change the text.
    QList<LomRichTextBaseRun*> hit;
    for (const auto& entry : richTextRunRectDic()) {
        if (entry.first.contains(point))
            hit.append(entry.second);
    }
    // Shared ownership keeps the hit runs alive when a delegate call replaces the text and drops
    // the layout.
    const LomRichTextRuns keepAlive = layout().runs;
    const QPointer<LomRichTextView> self(this);
    for (LomRichTextBaseRun* run : hit) {
        // Looked up again before each call, because the previous one may have deleted the view or
        // changed its delegate.
        LomRichTextViewDelegate* listener = self ? delegate_.get() : nullptr;
        if (!listener)
            return;
        if (began)
            listener->touchBeginRun(this, run);
        else
            listener->touchEndRun(this, run);
    }
}

void LomRichTextView::mousePressEvent(QMouseEvent* event)
{
    // A long press given to the view (a bubble's) sees the touch too.
    if (!gestureRecognizers().isEmpty())
        plat::View::mousePressEvent(event);
    // Comes after the base handler so that this choice stands: Qt sends the release of an accepted
    // press here too, and does not pass the press on to the parent.
    event->accept();
    reportTouch(event->position(), true);
}

void LomRichTextView::mouseReleaseEvent(QMouseEvent* event)
{
    QPointer<LomRichTextView> self(this);
    if (!gestureRecognizers().isEmpty())
        plat::View::mouseReleaseEvent(event);
    // A gesture handler may delete the view during the base call, after which no member can be
    // touched.
    if (!self)
        return;
    event->accept();
    reportTouch(event->position(), false);
}

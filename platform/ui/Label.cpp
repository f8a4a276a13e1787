/*
 * Lays out and draws a label's text. Painting and measuring both take their lines from
 * displayedLines(), so a change to wrapping or cutting reaches both. One-line text has its
 * newlines turned into spaces and is elided, after fontForWidth() has shrunk the font if that is
 * enabled; other text goes through wrap() in the full font. Nothing laid out is kept between
 * calls, so the setters need only store their value and ask for a repaint.
 */
#include "platform/ui/Label.h"

#include "platform/ui/Font.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace plat {

namespace {

Qt::TextElideMode elideModeOf(Label::LineBreakMode mode)
{
    switch (mode) {
    case Label::LineBreakMode::TruncatingHead:
        return Qt::ElideLeft;
    case Label::LineBreakMode::TruncatingMiddle:
        return Qt::ElideMiddle;
    case Label::LineBreakMode::TruncatingTail:
        return Qt::ElideRight;
    default:
        return Qt::ElideNone;
    }
}

// One laid-out line, paired with the remaining text so that the last visible line can be elided
// over all that follows it.
struct WrappedLine {
    QString text;
    QString rest; // this line and everything after it
};

// Breaks each paragraph separately with QTextLayout. An empty paragraph still yields a line, so
// "a\n\nb" gives three.
QList<WrappedLine> wrap(const QString& text, const QFont& font, int width, Label::LineBreakMode mode)
{
    QList<WrappedLine> lines;
    const QStringList paragraphs = text.split('\n');
    QTextOption option;
    option.setWrapMode(mode == Label::LineBreakMode::CharWrapping ? QTextOption::WrapAnywhere
                                                                  : QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (int p = 0; p < paragraphs.size(); ++p) {
        const QString& paragraph = paragraphs[p];
        // Later paragraphs are joined by spaces because they can only end up on a single elided
        // line.
        const QString after = paragraphs.mid(p + 1).join(' ');
        if (paragraph.isEmpty()) {
            lines.append({QString(), after});
            continue;
        }
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // A width of zero or less is raised to 1 so that layout still has a usable width.
            line.setLineWidth(std::max(1, width));
            // If "one two\nthree" wraps before "two", that line's rest is "two three".
            const QString rest = paragraph.mid(line.textStart()) + (after.isEmpty() ? QString() : ' ' + after);
            lines.append({paragraph.mid(line.textStart(), line.textLength()).trimmed(), rest});
        }
        layout.endLayout();
    }
    return lines;
}

} // namespace

Label::Label(QWidget* parent) : View(parent)
{
    setUserInteractionEnabled(false);
    QWidget::setFont(Font::systemFont(17));
}

Label::Label(const QRect& frame, QWidget* parent) : Label(parent)
{
    setFrame(frame);
}

void Label::setText(const QString& text)
{
    if (text_ == text)
        return;
    text_ = text;
    update();
}

void Label::setTextColor(const QColor& color)
{
    textColor_ = color;
    update();
}

void Label::setHighlightedTextColor(const QColor& color)
{
    highlightedTextColor_ = color;
    update();
}

void Label::setHighlighted(bool highlighted)
{
    highlighted_ = highlighted;
    update();
}

void Label::setTextAlignment(Qt::Alignment alignment)
{
    // Keeps the horizontal part only, since painting adds its own vertical centring;
    // Qt::AlignCenter is stored as Qt::AlignHCenter.
    alignment_ = alignment & Qt::AlignHorizontal_Mask;
    update();
}

void Label::setNumberOfLines(int lines)
{
    numberOfLines_ = std::max(0, lines);
    update();
}

void Label::setLineBreakMode(LineBreakMode mode)
{
    lineBreakMode_ = mode;
    update();
}

void Label::setFont(const QFont& font)
{
    // Qualified because this method hides QWidget's; an unqualified call would recurse.
    QWidget::setFont(font);
    update();
}

void Label::setAdjustsFontSizeToFitWidth(bool adjusts)
{
    adjustsFontSize_ = adjusts;
    update();
}

void Label::setMinimumScaleFactor(qreal factor)
{
    // The lower bound keeps the shrinking in fontForWidth() from reaching a size of zero.
    minimumScale_ = std::clamp(factor, 0.1, 1.0);
    update();
}

// Applies only to one-line text with shrinking enabled. If even the smallest size tried is too
// wide, the font is returned at that size and displayedLines() cuts the text.
QFont Label::fontForWidth(int width) const
{
    QFont drawn = font();
    if (!adjustsFontSize_ || numberOfLines_ != 1 || text_.isEmpty() || width <= 0)
        return drawn;
    const QString single = QString(text_).replace('\n', ' ');
    // A font set in pixels reports a point size of -1, so its pixel size is used and stepped
    // instead.
    const qreal full = drawn.pointSizeF() > 0 ? drawn.pointSizeF() : qreal(drawn.pixelSize());
    // At 17 points and a factor of 0.5 the floor is 8.5, so the sizes tried are 17, 16.5 and so on
    // down to 8.5.
    const qreal smallest = full * minimumScale_;
    // Half a point smaller at a time until the text fits or the floor is reached.
    for (qreal size = full; size >= smallest; size -= 0.5) {
        if (drawn.pointSizeF() > 0)
            drawn.setPointSizeF(size);
        else
            drawn.setPixelSize(int(size));
        if (QFontMetricsF(drawn).horizontalAdvance(single) <= width)
            return drawn;
    }
    return drawn;
}

QStringList Label::displayedLines(int width) const
{
    if (text_.isEmpty())
        return {};
    const QFontMetrics metrics(fontForWidth(width));
    if (numberOfLines_ == 1) {
        QString single = text_;
        single.replace('\n', ' ');
        return {metrics.elidedText(single, elideModeOf(lineBreakMode_), std::max(1, width))};
    }
    const QList<WrappedLine> wrapped = wrap(text_, font(), width, lineBreakMode_);
    QStringList lines;
    const int limit = numberOfLines_ == 0 ? int(wrapped.size()) : std::min<int>(numberOfLines_, wrapped.size());
    for (int i = 0; i < limit; ++i)
        lines << wrapped[i].text;
    // With five wrapped lines and a limit of two, the second line is elided from its whole rest;
    // TruncatingHead therefore shows the end of the text there.
    if (limit < wrapped.size() && limit > 0) {
        // The last line that fits shows the rest of the text, cut the way
        // the break mode says (the wrapping modes simply stop there).
        const Qt::TextElideMode elide = elideModeOf(lineBreakMode_);
        if (elide != Qt::ElideNone)
            lines.last() = metrics.elidedText(wrapped[limit - 1].rest, elide, std::max(1, width));
    }
    return lines;
}

QSize Label::sizeThatFits(const QSize& size) const
{
    const QFontMetricsF metrics(font());
    // One-line text, or a call without a width, is measured as if room were practically unlimited,
    // so the result is the natural width.
    const int width = (numberOfLines_ == 1 || size.width() <= 0) ? 100000 : size.width();
    const QStringList lines = displayedLines(width);
    qreal w = 0;
    for (const QString& line : lines)
        w = std::max(w, metrics.horizontalAdvance(line));
    // Rounded up, so the text drawn in that width is never cut.
    return QSize(int(std::ceil(w)) + 1, int(lines.size()) * QFontMetrics(font()).lineSpacing());
}

void Label::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintBackground(painter);
    const QRect area = textRect();
    const QStringList lines = displayedLines(area.width());
    if (lines.isEmpty())
        return;
    // Must use the same width as displayedLines() above, or the lines would be drawn in another
    // size than they were cut for.
    const QFont drawn = fontForWidth(area.width());
    const QFontMetrics metrics(drawn);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(drawn);
    painter.setPen(highlighted_ && highlightedTextColor_.isValid() ? highlightedTextColor_ : textColor_);
    const int lineHeight = metrics.lineSpacing();
    // Centres the block of lines. Three lines of 10 in a height of 20 start 5 above the area,
    // spilling evenly at both ends.
    int y = area.top() + (area.height() - int(lines.size()) * lineHeight) / 2;
    for (const QString& line : lines) {
        painter.drawText(QRect(area.left(), y, area.width(), lineHeight), int(alignment_ | Qt::AlignVCenter), line);
        y += lineHeight;
    }
}

} // namespace plat

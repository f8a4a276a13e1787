/*
 * Draws a formatted text with its links and pictures, and finds the link under a point. Painting,
 * measuring and hit testing each call makeFrame(), which takes the output of textWithLinks(),
 * breaks it into lines and notes how much of it fits. No layout is kept between calls, so painting
 * and hit tests agree because both pass the label's own rectangle. They read attributed_, not the
 * base label's text, which setText() copies into it. Setting a text clears the custom links, so
 * links have to be added after it.
 */
#include "emoji/NimAttributedLabel.h"

#include "emoji/ChatLog.h"

#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/MenuController.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>

#include <cmath>
#include <memory>

namespace {

constexpr int kLongPressMs = 1000;

// Modes without a case of their own, the truncating ones among them, break between words, and
// inside a word only when it is too long for a line.
QTextOption::WrapMode wrapModeOf(plat::Label::LineBreakMode mode)
{
    switch (mode) {
    case plat::Label::LineBreakMode::CharWrapping:
        return QTextOption::WrapAnywhere;
    case plat::Label::LineBreakMode::Clipping:
        return QTextOption::NoWrap;
    default:
        return QTextOption::WrapAtWordBoundaryOrAnywhere;
    }
}

} // namespace

// The text laid out in a rectangle: the lines that fit, placed.
struct NimAttributedLabel::Frame {
    // Held by pointer because a QTextLayout cannot be copied, while a Frame is returned by value.
    // A QTextLine refers back to its layout, so the Frame has to outlive the lines taken from it.
    std::unique_ptr<QTextLayout> layout;
    // The bounds after extending and centring: the first line starts at its top, and its bottom
    // decides which lines fit.
    QRectF rect;
    // Counted from the start of the text, so a character shows when its index is below this; 0
    // when not even the first line fits.
    int visibleLength = 0; // characters on the lines that fit
};

NimAttributedLabel::NimAttributedLabel(QWidget* parent)
    : Label(parent)
    , linkColor_(plat::Color::systemBlue())
    , highlightedLinkColor_(QColor::fromRgbF(0.4f, 0.4f, 0.4f, 0.3f))
{
    // Names the base class because this class's own setNumberOfLines() only writes a warning.
    plat::Label::setNumberOfLines(0);
    setUserInteractionEnabled(true);
    setLongPressHandler([this](const QPoint& point) { longPressAction(point); }, kLongPressMs);
    rebuildFromPlainText();
}

NimAttributedLabel::NimAttributedLabel(const QRect& frame, QWidget* parent) : NimAttributedLabel(parent)
{
    setFrame(frame);
}

// Covers the whole text with one format range holding the label's present font and colour. It ends
// in setAttributedText(), so custom links go as well.
void NimAttributedLabel::rebuildFromPlainText()
{
    QTextCharFormat format;
    format.setFont(font());
    format.setForeground(textColor());
    const QString plain = text();
    setAttributedText(AttributedText{plain, {QTextLayout::FormatRange{0, int(plain.size()), format}}});
}

void NimAttributedLabel::setText(const QString& text)
{
    QString cleaned = text;
    cleaned.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Has to come before the rebuild, which reads the text back through text().
    Label::setText(cleaned.trimmed());
    rebuildFromPlainText();
}

void NimAttributedLabel::setAttributedText(const AttributedText& text)
{
    attributed_ = text;
    // Custom links are character ranges of the old text and would mark the wrong characters in a
    // new one.
    customLinks_.clear();
    update();
}

void NimAttributedLabel::setFont(const QFont& font)
{
    Label::setFont(font);
    // A range's own font wins over the label's, so each range is rewritten; a text of mixed fonts
    // loses the mixture.
    for (auto& range : attributed_.formats)
        range.format.setFont(font);
    update();
}

void NimAttributedLabel::setTextColor(const QColor& color)
{
    Label::setTextColor(color);
    // Link colours survive this, since textWithLinks() lays them over a copy of these ranges.
    for (auto& range : attributed_.formats)
        range.format.setForeground(color);
    update();
}

void NimAttributedLabel::setTextAlignment(Qt::Alignment alignment)
{
    Label::setTextAlignment(alignment);
    update();
}

void NimAttributedLabel::setLineBreakMode(LineBreakMode mode)
{
    if (mode == LineBreakMode::TruncatingHead || mode == LineBreakMode::TruncatingTail
        || mode == LineBreakMode::TruncatingMiddle)
        qCWarning(lcChat, "NimAttributedLabel draws no truncation: its text wraps instead");
    // A truncating mode is stored too; wrapModeOf() turns it into wrapping at the next layout.
    Label::setLineBreakMode(mode);
    update();
}

void NimAttributedLabel::setNumberOfLines(int lines)
{
    qCWarning(lcChat, "NimAttributedLabel shows every line its height holds; numberOfLines %d is not used", lines);
}

void NimAttributedLabel::setAdjustsFontSizeToFitWidth(bool adjusts)
{
    if (adjusts)
        qCWarning(lcChat, "NimAttributedLabel does not shrink its font to fit");
}

void NimAttributedLabel::addCustomLink(const QUrl& url, const plat::Range& range)
{
    customLinks_.append(NimAttributedLink{range, url});
    update();
}

// Searches the text anew on each call, so the links follow attributed_ without upkeep. Only the
// DetectLinks bit starts a search: with DetectPhoneNumbers alone the list is empty.
QList<NimAttributedLink> NimAttributedLabel::detectedLinks() const
{
    QList<NimAttributedLink> links;
    if (!(detectorTypes_ & DetectLinks))
        return links;
    // Compiled once and shared by all labels. Besides blanks, angle brackets and double quotes,
    // three Chinese punctuation marks end an address, as they often follow one without a blank.
    static const QRegularExpression addresses(QStringLiteral("\\b(?:(?:https?|ftp)://|www\\.)[^\\s<>\"，。、]+"),
                                              QRegularExpression::CaseInsensitiveOption);
    auto it = addresses.globalMatch(attributed_.text);
    while (it.hasNext()) {
        const auto match = it.next();
        QString address = match.captured();
        if (address.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
            address.prepend(QLatin1String("http://"));
        links.append(NimAttributedLink{plat::Range{int(match.capturedStart()), int(match.capturedLength())},
                                       QUrl(address, QUrl::StrictMode)});
    }
    return links;
}

std::optional<NimAttributedLink> NimAttributedLabel::linkAtCharacterIndex(int index) const
{
    // The end is exclusive: a link at 4 with length 10 holds the characters 4 to 13.
    auto holds = [index](const NimAttributedLink& link) {
        return index >= link.range.location && index < link.range.end();
    };
    for (const auto& link : detectedLinks()) {
        if (holds(link))
            return link;
    }
    for (const auto& link : customLinks_) {
        if (holds(link))
            return link;
    }
    return std::nullopt;
}

// Works on a copy, so highlight and link formats do not pile up in attributed_. Qt merges
// overlapping ranges in list order with later ones on top, so the order of appending matters: the
// text's own formats, the highlight, found links, then custom links.
NimAttributedLabel::AttributedText NimAttributedLabel::textWithLinks() const
{
    AttributedText out = attributed_;
    const QColor baseColour = isHighlighted() && highlightedTextColor().isValid() ? highlightedTextColor() : QColor();
    if (baseColour.isValid()) {
        QTextCharFormat highlighted;
        // Only the foreground is set, so fonts from the earlier ranges stay.
        highlighted.setForeground(baseColour);
        out.formats.append(QTextLayout::FormatRange{0, int(out.text.size()), highlighted});
    }
    QList<NimAttributedLink> links = detectorTypes_ ? detectedLinks() : QList<NimAttributedLink>();
    links += customLinks_;
    for (const auto& link : links) {
        int underline = underlineLinks_ ? 1 : 0;
        QColor colour = linkColor_;
        if (delegate_) {
            // This runs in every layout, for painting, measuring and hit tests alike, so a
            // delegate that changes the label here would ask for a repaint from within a paint.
            if (const std::optional<QColor> chosen = delegate_->colorForLink(link, &underline))
                colour = *chosen;
        }
        QTextCharFormat format;
        if (colour.isValid())
            format.setForeground(colour);
        if (underline >= 1)
            format.setFontUnderline(true);
        out.formats.append(QTextLayout::FormatRange{link.range.location, link.range.length, format});
    }
    return out;
}

// Lays the text out twice with the same widths: the first pass measures the height, which
// extending and centring need, and the second puts the lines at their final places and finds the
// last one that fits.
NimAttributedLabel::Frame NimAttributedLabel::makeFrame(const QRectF& bounds) const
{
    Frame frame;
    frame.rect = bounds;
    const AttributedText text = textWithLinks();
    frame.layout = std::make_unique<QTextLayout>(text.text, font());
    QTextOption option(textAlignment() | Qt::AlignTop);
    option.setWrapMode(wrapModeOf(lineBreakMode()));
    frame.layout->setTextOption(option);
    frame.layout->setFormats(text.formats);

    // Lay out everything first to know the text's height.
    auto layOut = [&](qreal top, qreal bottom) {
        QTextLayout& layout = *frame.layout;
        layout.beginLayout();
        qreal y = top;
        int visible = 0;
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            // The width comes first, since it decides which characters the line takes and so its
            // height and length. At least 1 keeps a label of no width from asking for an empty
            // line.
            line.setLineWidth(std::max<qreal>(bounds.width(), 1));
            line.setPosition(QPointF(bounds.left(), y));
            // The half pixel forgives rounding: with a bottom of 40, a line ending at 40.4 still
            // counts.
            if (y + line.height() <= bottom + 0.5)
                visible = line.textStart() + line.textLength();
            y += line.height();
        }
        layout.endLayout();
        return std::pair<qreal, int>(y - top, visible);
    };
    const qreal height = layOut(bounds.top(), 1e9).first;
    // Bounds 40 high and a text of 52.3 give 13 + 10, so the bottom moves down by 23; a text that
    // already fits still gains the 10.
    if (extendBottomToFit_)
        frame.rect.setBottom(frame.rect.bottom() + std::max(std::ceil(height - bounds.height()), 0.0) + 10);
    // A text 40 high in bounds of 100 moves down by 30.
    if (centerVertically_)
        frame.rect.translate(0, (bounds.height() - height) / 2);
    frame.visibleLength = layOut(frame.rect.top(), frame.rect.bottom()).second;
    return frame;
}

std::optional<NimAttributedLink> NimAttributedLabel::linkAtPoint(const QPoint& point) const
{
    const Frame frame = makeFrame(QRectF(rect()));
    for (int i = 0; i < frame.layout->lineCount(); ++i) {
        const QTextLine line = frame.layout->lineAt(i);
        if (!line.rect().contains(point))
            continue;
        const int index = line.xToCursor(point.x(), QTextLine::CursorOnCharacter);
        // Lines that do not fit stay in the layout, so the index is checked before a link is
        // looked up.
        return index < frame.visibleLength ? linkAtCharacterIndex(index) : std::nullopt;
    }
    return std::nullopt;
}

QSize NimAttributedLabel::sizeThatFits(const QSize& size) const
{
    if (attributed_.text.isEmpty())
        return QSize(0, 0);
    // A width or height of 0 or less means no limit in that direction.
    const QRectF bounds(0, 0, size.width() > 0 ? size.width() : 1e6, size.height() > 0 ? size.height() : 1e9);
    const Frame frame = makeFrame(bounds);
    QRectF used;
    // Takes in every line, also those past the given height, so the result can be taller than
    // asked for.
    for (int i = 0; i < frame.layout->lineCount(); ++i)
        used |= frame.layout->lineAt(i).naturalTextRect();
    return QSize(int(std::ceil(used.width())), int(std::ceil(used.height())));
}

void NimAttributedLabel::setAttString(const AttributedText& text, const QList<QVariantMap>& images)
{
    images_ = images;
    // Goes first, because it clears the custom links and the one found below must remain.
    setAttributedText(text);
    const QString& plain = text.text;
    QString linkText;
    qsizetype start = -1;
    for (const char* marker : {"http://", "www.", "https://"}) {
        start = plain.indexOf(QLatin1String(marker));
        if (start >= 0)
            break;
    }
    if (start >= 0) {
        qsizetype end = plain.indexOf(' ', start);
        if (end < 0)
            end = plain.size();
        linkText = plain.mid(start, end - start);
    } else if (const qsizetype com = plain.indexOf(QLatin1String(".com")); com >= 0) {
        // With ".com" at 9 and the last blank before it at 5, the word starts at 6 and has 9 + 4 -
        // 6 = 7 characters.
        const qsizetype space = plain.lastIndexOf(' ', com);
        const qsizetype from = space < 0 ? 0 : space + 1;
        linkText = plain.mid(from, com + 4 - from);
    }
    if (linkText.isEmpty())
        return;
    // Searching again finds the same place: the link text contains the first occurrence of its
    // marker, so it cannot occur earlier.
    addCustomLink(QUrl(linkText, QUrl::StrictMode), plat::Range{int(plain.indexOf(linkText)), int(linkText.size())});
}

void NimAttributedLabel::showMenu(const QPoint& point)
{
    plat::MenuController& menu = plat::MenuController::sharedMenuController();
    // Hidden first, so that the items and the target do not change under an open menu.
    menu.setMenuVisible(false);
    menu.setMenuItems({{QStringLiteral("转发"), [this] { forWard(); }},
                       {QStringLiteral("拷贝"), [this] { copy(); }},
                       {QStringLiteral("删除"), [this] { deleteAction(); }}});
    menu.setTargetRect(QRect(point, QSize(0, 0)), this);
    menu.setMenuVisible(true, true);
}

void NimAttributedLabel::longPressAction(const QPoint& point)
{
    qCInfo(lcChat, "ccccc");
    showMenu(point);
}

bool NimAttributedLabel::canPerformAction(const QString& action) const
{
    return action == QLatin1String("forWard:") || action == QLatin1String("copy:")
           || action == QLatin1String("delete:");
}

bool NimAttributedLabel::pointInside(const QPoint& point) const
{
    // Without the flag this accepts any point and skips the layout that linkAtPoint() needs.
    return !onlyCatchTouchesOnLinks_ || linkAtPoint(point).has_value();
}

void NimAttributedLabel::mousePressEvent(QMouseEvent* event)
{
    if (!pointInside(event->position().toPoint())) {
        event->ignore(); // on to what lies below
        return;
    }
    Label::mousePressEvent(event);
    // The label keeps the touches it catches (its long press watches them
    // too): they are no tap of what lies below.
    event->accept();
}

void NimAttributedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintBackground(painter);
    if (attributed_.text.isEmpty())
        return;
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const Frame frame = makeFrame(QRectF(rect()));
    for (int i = 0; i < frame.layout->lineCount(); ++i) {
        const QTextLine line = frame.layout->lineAt(i);
        if (line.textStart() >= frame.visibleLength)
            break;
        // No offset, because makeFrame() already placed the lines in the label's coordinates.
        line.draw(&painter, QPointF(0, 0));
    }
    // Pictures on their characters, for the characters that are shown.
    for (const QVariantMap& image : images_) {
        // A map without a "location" reads as 0 and puts its picture on the first character.
        const int location = image.value(QStringLiteral("location")).toInt();
        if (location < 0 || location >= frame.visibleLength)
            continue;
        const QTextLine line = frame.layout->lineForTextPosition(location);
        if (!line.isValid())
            continue;
        const qreal x = line.cursorToX(location);
        // A square of the line's height at the character (whatever the
        // character's own width), so a picture keeps its shape.
        const qreal side = line.ascent() + line.descent();
        const QRectF box(x, line.y(), side, side);
        plat::Image::drawNamed(painter, image.value(QStringLiteral("fileName")).toString(), box);
    }
}

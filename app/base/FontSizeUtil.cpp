/*
 * Measures text by laying it out line by line in a QTextLayout and adding up the line heights.
 * Both sizeOfString overloads end in boundingSize; the one taking a width first swaps known emoji
 * codes for digits. Which codes are known is asked of one process-wide lookup, which
 * setEmojiCodeLookup replaces.
 */
#include "app/base/FontSizeUtil.h"

#include "platform/ui/Geometry.h"

#include <QRegularExpression>
#include <QTextLayout>

#include <limits>

namespace {
FontSizeUtil::EmojiCodeLookup& emojiLookup()
{
    static FontSizeUtil::EmojiCodeLookup lookup;
    return lookup;
}
} // namespace

void FontSizeUtil::setEmojiCodeLookup(EmojiCodeLookup lookup)
{
    emojiLookup() = std::move(lookup);
}

QString FontSizeUtil::withEmojiCodesAsDigits(const QString& text)
{
    static const QRegularExpression code(QStringLiteral(R"(\(#\w*\)|\[#\w*\])"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    const EmojiCodeLookup& knows = emojiLookup();
    if (!knows)
        return text;
    // Codes are gathered from the unchanged text. Each replace swaps all occurrences at once, so a
    // repeated code finds nothing left on its second turn.
    QStringList matches;
    for (auto it = code.globalMatch(text); it.hasNext();)
        matches.append(it.next().captured());
    QString working = text;
    for (const QString& match : std::as_const(matches)) {
        if (knows(match))
            working.replace(match, QStringLiteral("12"));
    }
    return working;
}

QSizeF FontSizeUtil::sizeOfString(const QString& text, const QFont& font)
{
    return boundingSize(text, font, plat::screenBounds().width(), false);
}

QSizeF FontSizeUtil::sizeOfString(const QString& text, const QFont& font, qint32 width)
{
    return boundingSize(withEmojiCodesAsDigits(text), font, width, true);
}

QSizeF FontSizeUtil::boundingSize(const QString& text, const QFont& font, qreal width, bool withLeading)
{
    if (text.isEmpty())
        return QSizeF(0, 0);
    QString laidOut = text;
    // QTextLayout does not break at a line feed; the line separator forces the break, so "a\nb"
    // takes two lines.
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);

    QTextLayout layout(laidOut, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal height = 0;
    qreal widest = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Must be set before height() is read, or the leading would be missing from the sum.
        line.setLeadingIncluded(withLeading);
        line.setLineWidth(qMax<qreal>(width, 0));
        line.setPosition(QPointF(0, height));
        height += line.height();
        widest = qMax(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return QSizeF(widest, height);
}

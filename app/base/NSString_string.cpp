/*
 * Finds single characters in a text and splits it at them, by plain index scanning.
 */
#include "app/base/NSString_string.h"

qsizetype NSString_string::findFirstAppearanceOf(const QString& text, QChar character, qsizetype from)
{
    if (from < 0 || from >= text.size())
        return NotFound;
    const qsizetype at = text.indexOf(character, from);
    return at < 0 ? NotFound : at;
}

QString NSString_string::substringToFirstAppearanceOf(const QString& text, QChar character)
{
    const qsizetype at = text.indexOf(character);
    if (at < 0)
        return QString();
    // An empty but non-null text tells a match in first place from no match, which gives null.
    return at == 0 ? QStringLiteral("") : text.left(at);
}

QStringList NSString_string::seperateByCharacter(const QString& text, QChar separator)
{
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // "a,,b" gives "a", "" and "b"; "a,b," gives only "a" and "b".
        if (text[i] == separator) {
            pieces.append(text.mid(start, i - start));
            start = i + 1;
        } else if (i == text.size() - 1) {
            pieces.append(text.mid(start));
        }
    }
    // Only an empty text gets here without pieces.
    if (pieces.isEmpty())
        pieces.append(text);
    return pieces;
}

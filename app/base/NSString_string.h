#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

#include <limits>

// Splitting a text at a character and cutting it at the first occurrence of
// one. Positions are UTF-16 code-unit indexes.
class NSString_string {
public:
    // The index that searches answer when nothing is found.
    static constexpr qsizetype NotFound = std::numeric_limits<qsizetype>::max();

    // The first occurrence of `character` at or after `from`; NotFound when
    // there is none or `from` lies at or past the end (or is negative).
    static qsizetype findFirstAppearanceOf(const QString& text, QChar character, qsizetype from);

    // The text before the first occurrence; nil (a null QString) when the
    // character does not occur.
    static QString substringToFirstAppearanceOf(const QString& text, QChar character);

    // The pieces between separators. A separator in the last place adds no
    // empty piece after it; an empty text gives one empty piece.
    static QStringList seperateByCharacter(const QString& text, QChar separator);
};

#pragma once

#include <QFont>
#include <QSizeF>
#include <QString>

#include <functional>

// How much room a text takes in a font, measured with the font's real
// metrics, wrapped at word boundaries (or anywhere inside a too-long word),
// height unlimited. Sizes are not rounded.
class FontSizeUtil {
public:
    // Wrapped to the main screen's width.
    static QSizeF sizeOfString(const QString& text, const QFont& font);

    // Wrapped to `width`, with the font's leading between lines, after each
    // emoji code ("[#name]" or "(#name)") that the emoji table knows was
    // replaced by the two digits "12".
    static QSizeF sizeOfString(const QString& text, const QFont& font, qint32 width);

    // Whether the emoji table knows a code. The emoji machinery installs its
    // lookup here; without one no code is known and codes are measured as
    // their letters.
    using EmojiCodeLookup = std::function<bool(const QString& code)>;
    static void setEmojiCodeLookup(EmojiCodeLookup lookup);

    // The text with each known emoji code replaced by "12".
    static QString withEmojiCodesAsDigits(const QString& text);

    // The text as it is, wrapped to `width` (line breaks kept), with or
    // without the font's leading between lines.
    static QSizeF boundingSize(const QString& text, const QFont& font, qreal width, bool withLeading);
};

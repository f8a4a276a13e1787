/*
 * Builds the face catalogue from the bundle's emoji table and translates emoji texts back to face
 * codes. The table is read once, when the shared object is made, and the face list with its
 * pictures is filled on the first call of emotions().
 */
#include "emoji/EmojiManager.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Image.h"

EmojiManager::EmojiManager() : emojiTable_(EmojiTable::fromBundle(QStringLiteral("emojitable"))) {}

EmojiManager& EmojiManager::sharedInstance()
{
    static EmojiManager manager;
    return manager;
}

QString EmojiManager::faceCode(qint64 number)
{
    // Pads to three digits, so 7 gives "[007]", the form of the table's keys.
    return QStringLiteral("[%1]").arg(number, 3, 10, QChar('0'));
}

const QList<EmojiManager::Emotion>& EmojiManager::emotions()
{
    if (emotions_.isEmpty()) {
        for (int n = 1; n <= kFaceCount; ++n) {
            const QString code = faceCode(n);
            // The faces are drawings (SVG), sharp at any size.
            emotions_.append(
                Emotion{plat::Bundle::pathForResource(QStringLiteral("images/") + code, QStringLiteral("svg")),
                        plat::Image::named(code), queryEmotionText(code)});
        }
    }
    return emotions_;
}

QString EmojiManager::replaceEmojiText(const QString& text) const
{
    QString out = text;
    for (const auto& [code, emoji] : emojiTable_.entries()) {
        // An empty search text would match at every position and scatter the code through the
        // whole text.
        if (!emoji.isEmpty())
            out.replace(emoji, code);
    }
    return out;
}

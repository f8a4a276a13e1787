/*
 * Turns reply bytes into text. bodyText chooses the decoder by the reply's charset;
 * decodeUtf8WithLatin1Fallback handles UTF-8 and asks validSequence at each position whether to
 * take a whole sequence or a single byte.
 */
#include "services/ReplyText.h"

#include "services/ServicesLog.h"

#include <QStringDecoder>

namespace {

// The length of the valid UTF-8 sequence at `i` and its code point, or 0
// when the bytes there are not one (overlong forms, surrogates and values
// above U+10FFFF included).
int validSequence(const QByteArray& bytes, qsizetype i, char32_t& codePoint)
{
    const auto byte = [&](qsizetype at) { return static_cast<unsigned char>(bytes[at]); };
    const unsigned char lead = byte(i);
    int length = 0;
    char32_t value = 0;
    // The smallest code point that needs this length. C0 80 would give 0, which is below 0x80, and
    // is refused as overlong.
    char32_t minimum = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the body is refused before its missing bytes are read.
    if (i + length > bytes.size())
        return 0;
    for (int k = 1; k < length; ++k) {
        const unsigned char next = byte(i + k);
        if ((next & 0xC0) != 0x80)
            return 0;
        // Each following byte adds six bits: E4 B8 AD gives 0x4, then 0x138, then 0x4E2D.
        value = (value << 6) | (next & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    codePoint = value;
    return length;
}

} // namespace

QString ReplyText::decodeUtf8WithLatin1Fallback(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size());
    qsizetype i = 0;
    // A byte-order mark is no part of the text.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        i = 3;
    while (i < bytes.size()) {
        char32_t codePoint = 0;
        const int length = validSequence(bytes, i, codePoint);
        if (length == 0) {
            // Latin-1 values equal their code points, so E9 before a blank becomes "é". Only one
            // byte is consumed, and the next is tested afresh.
            out += QChar(char16_t(static_cast<unsigned char>(bytes[i])));
            ++i;
            continue;
        }
        const char32_t units[1] = {codePoint};
        // Code points above U+FFFF become two QChars here, which a single QChar could not hold.
        out += QString::fromUcs4(units, 1);
        i += length;
    }
    return out;
}

QString ReplyText::bodyText(const plat::HttpResponse& response)
{
    const QString charset = response.charset();
    // UTF-8 skips Qt's decoder, which would put replacement characters where the fallback keeps
    // Latin-1 letters.
    if (!charset.isEmpty() && charset != QLatin1String("utf-8") && charset != QLatin1String("utf8")) {
        QStringDecoder decoder(charset.toLatin1().constData());
        if (decoder.isValid())
            return decoder(response.body);
        qCWarning(lcServices) << "reply names an unknown charset, read as UTF-8:" << charset;
    }
    return decodeUtf8WithLatin1Fallback(response.body);
}

/*
 * Converts bytes to and from hex through the platform's coder, and writes Base64 with its own loop
 * because of the extra spaces in the output.
 */
#include "app/base/ConverUtil.h"

#include "platform/crypto/Hex.h"

QString ConverUtil::parseByteArray2HexString(const QByteArray& bytes, qsizetype length)
{
    if (length <= 0 || bytes.isEmpty())
        return QStringLiteral("");
    return plat::Hex::encode(bytes.left(length), plat::HexCase::Lower);
}

QByteArray ConverUtil::parseHexToByteArray(const QString& hex)
{
    // A failed decode becomes an empty array, so callers cannot tell it from empty input.
    return plat::Hex::decode(hex).value_or(QByteArray());
}

QString ConverUtil::base64Encoding(const QByteArray& bytes)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    QString out;
    // Room for four characters per group, one space per 45 bytes (15 groups of 3) and a last
    // padded group.
    out.reserve(bytes.size() / 3 * 4 + bytes.size() / 45 + 4);
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype whole = bytes.size() / 3 * 3;
    int groups = 0;
    for (qsizetype i = 0; i < whole; i += 3) {
        const unsigned v = unsigned(b[i]) << 16 | unsigned(b[i + 1]) << 8 | b[i + 2];
        out += QLatin1Char(alphabet[v >> 18 & 63]);
        out += QLatin1Char(alphabet[v >> 12 & 63]);
        out += QLatin1Char(alphabet[v >> 6 & 63]);
        out += QLatin1Char(alphabet[v & 63]);
        // 45 bytes give 60 characters and a trailing space, 61 in all; a 46th byte adds its four
        // characters after that space.
        if (++groups % 15 == 0)
            out += QLatin1Char(' ');
    }
    const qsizetype rest = bytes.size() - whole;
    // The missing bytes count as zero bits. The single byte 0x41 gives the six-bit values 16 and
    // 16, hence "QQ==".
    if (rest == 1) {
        const unsigned v = unsigned(b[whole]) << 16;
        out += QLatin1Char(alphabet[v >> 18 & 63]);
        out += QLatin1Char(alphabet[v >> 12 & 63]);
        out += QLatin1String("==");
    } else if (rest == 2) {
        const unsigned v = unsigned(b[whole]) << 16 | unsigned(b[whole + 1]) << 8;
        out += QLatin1Char(alphabet[v >> 18 & 63]);
        out += QLatin1Char(alphabet[v >> 12 & 63]);
        out += QLatin1Char(alphabet[v >> 6 & 63]);
        out += QLatin1Char('=');
    }
    return out;
}

/*
 * Writes bytes as hexadecimal text and reads such text back, with nibble giving the value of each
 * digit or -1 for any other character.
 */
#include "platform/crypto/Hex.h"

namespace plat {

QString Hex::encode(const QByteArray& bytes, HexCase letters)
{
    const QByteArray lower = bytes.toHex();
    return QString::fromLatin1(letters == HexCase::Upper ? lower.toUpper() : lower);
}

namespace {
int nibble(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}
} // namespace

std::optional<QByteArray> Hex::decode(QStringView text)
{
    if (text.size() % 2 != 0)
        return std::nullopt;
    // Empty text passes the length check and gives an empty array, which differs from nothing.
    QByteArray bytes(text.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const int high = nibble(text[2 * i]);
        const int low = nibble(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // The first digit is the high half: "4f" gives 4 and 15, so 4 << 4 | 15 = 0x4F.
        bytes[i] = char(high << 4 | low);
    }
    return bytes;
}

} // namespace plat

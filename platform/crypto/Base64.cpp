/*
 * Converts between bytes and Base64 text through Qt's own codec.
 */
#include "platform/crypto/Base64.h"

namespace plat {

QByteArray Base64::encode(const QByteArray& bytes)
{
    return bytes.toBase64();
}

std::optional<QByteArray> Base64::decode(const QByteArray& text)
{
    // Without the abort option Qt would skip bad characters and decode the rest. Empty text is
    // valid and gives an empty array.
    auto result = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

} // namespace plat

#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace plat {

enum class HexCase { Lower, Upper };

// Bytes as hexadecimal text, two digits a byte, most significant first,
// no separators; and back.
class Hex {
public:
    static QString encode(const QByteArray& bytes, HexCase letters = HexCase::Lower);

    // Accepts upper- and lower-case digits. Odd length or any character that
    // is not a hexadecimal digit gives nothing (never a partial result).
    static std::optional<QByteArray> decode(QStringView text);
};

} // namespace plat

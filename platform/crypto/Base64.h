#pragma once

#include <QByteArray>

#include <optional>

namespace plat {

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
class Base64 {
public:
    static QByteArray encode(const QByteArray& bytes);

    // Strict: characters outside the alphabet or broken padding give nothing.
    static std::optional<QByteArray> decode(const QByteArray& text);
};

} // namespace plat

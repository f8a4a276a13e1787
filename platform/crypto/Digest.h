#pragma once

#include <QByteArray>

namespace plat {

// Message digests over raw bytes; the result is the raw digest (16 bytes for
// MD5). Print it with Hex::encode.
class Digest {
public:
    static QByteArray md5(const QByteArray& bytes);
};

} // namespace plat

/*
 * Computes an MD5 digest in one call to Qt's hash.
 */
#include "platform/crypto/Digest.h"

#include <QCryptographicHash>

namespace plat {

QByteArray Digest::md5(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
}

} // namespace plat

/*
 * Encrypts and decrypts short texts with triple DES, carrying the cipher bytes as Base64. The two
 * directions use different keys, so decrypt does not undo encrypt.
 */
#include "app/base/DES3Util.h"

#include "app/base/TextBytes.h"

#include "platform/crypto/Base64.h"
#include "platform/crypto/BlockCipher.h"

using plat::BlockCipher;
using plat::CipherAlgorithm;
using plat::CipherMode;
using plat::CipherPadding;

QString DES3Util::encrypt(const QString& text)
{
    const auto cipher = BlockCipher::encrypt(CipherAlgorithm::TripleDes, CipherMode::Cbc, CipherPadding::Pkcs7,
                                             kDES3ChatPasswordKey, kDES3Vector, text.toUtf8());
    // A failed encryption ends as the Base64 of no bytes, not as a null text or an error.
    return QString::fromLatin1(plat::Base64::encode(cipher.value_or(QByteArray())));
}

QString DES3Util::decrypt(const QString& base64)
{
    const auto bytes = plat::Base64::decode(base64.toLatin1());
    // Undecodable Base64 and a failed decryption both return the empty text, which is distinct
    // from the null one for bytes that are not UTF-8.
    if (!bytes)
        return QStringLiteral("");
    const auto plain = BlockCipher::decrypt(CipherAlgorithm::TripleDes, CipherMode::Cbc, CipherPadding::Pkcs7,
                                            kDES3UploadReplyKey, kDES3Vector, *bytes);
    if (!plain)
        return QStringLiteral("");
    return utf8TextOrNil(*plain);
}

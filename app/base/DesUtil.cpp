/*
 * Encrypts and decrypts request texts with DES, and encrypts with AES-128, turning key texts into
 * the fixed sizes the ciphers take. DES results travel as hex and AES results as the spaced Base64
 * of ConverUtil. Failures are reported through null texts, so callers must keep null and empty
 * apart.
 */
#include "app/base/DesUtil.h"

#include "app/base/AppLog.h"
#include "app/base/ConverUtil.h"
#include "app/base/TextBytes.h"

#include "platform/crypto/BlockCipher.h"

using plat::BlockCipher;
using plat::CipherAlgorithm;
using plat::CipherMode;
using plat::CipherPadding;

namespace {
// The first `size` bytes of the text's UTF-8, zero-filled when shorter, as
// a fixed-size key buffer holds them.
QByteArray keyBytes(const QString& key, int size)
{
    QByteArray bytes = utf8UpToFirstZero(key).left(size);
    // A 5-byte key for size 8 gets three zero bytes; one of 8 bytes or more gets none.
    bytes.append(QByteArray(size - bytes.size(), '\0'));
    return bytes;
}
} // namespace

QString DesUtil::encryptUseDES(const QString& text, const QString& key)
{
    // The output is as long as the input: no fixed buffer limits it.
    const auto cipher = BlockCipher::encrypt(CipherAlgorithm::Des, CipherMode::Ecb, CipherPadding::None,
                                             keyBytes(key, 8), {}, text.toUtf8());
    if (!cipher) {
        qCWarning(lcApp) << "DES加密失败";
        return QString();
    }
    return ConverUtil::parseByteArray2HexString(*cipher, cipher->size());
}

QString DesUtil::encryptUseDES32(const QString& text, const QString& key)
{
    QString filled = text;
    // The width is measured in UTF-8 bytes, not characters: three Chinese characters of 3 bytes
    // each make 9, so 7 spaces fill them to 16.
    const qsizetype size = text.toUtf8().size();
    for (const qsizetype width : {16, 24, 32}) {
        if (size > 0 && size <= width) {
            filled += QString(width - size, QLatin1Char(' '));
            // Without this stop a 10-byte text would be filled again for 24 and 32, as size is not
            // updated.
            break;
        }
    }
    return encryptUseDES(filled, key);
}

QString DesUtil::decryptUseDES(const QString& hex, const QString& key)
{
    if (hex.isEmpty())
        return QStringLiteral("");
    const QByteArray bytes = ConverUtil::parseHexToByteArray(hex);
    if (bytes.isEmpty()) {
        qCWarning(lcApp) << "DES解密失败: not hex";
        return QStringLiteral("");
    }
    const auto plain =
        BlockCipher::decrypt(CipherAlgorithm::Des, CipherMode::Ecb, CipherPadding::None, keyBytes(key, 8), {}, bytes);
    const QString text = plain ? utf8TextOrNil(*plain) : QString();
    // Null covers both a failed cipher and bytes that are not UTF-8; an empty but non-null text
    // would not be logged.
    if (text.isNull())
        qCWarning(lcApp) << "DES解密失败";
    return text;
}

QString DesUtil::AES128Encrypt(const QString& text, const QString& key, const QString& iv)
{
    const auto cipher = BlockCipher::encrypt(CipherAlgorithm::Aes128, CipherMode::Cbc, CipherPadding::Pkcs7,
                                             keyBytes(key, 16), keyBytes(iv, 16), text.toUtf8());
    if (!cipher)
        return QString();
    return ConverUtil::base64Encoding(*cipher);
}

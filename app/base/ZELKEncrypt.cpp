/*
 * Builds the encoded request fields by preparing the text and handing it to DesUtil with the fixed
 * keys. Both DES encoders pad first through padToDESBlocks, and decryptDES leaves that padding in
 * place.
 */
#include "app/base/ZELKEncrypt.h"

#include "app/base/DesUtil.h"
#include "app/base/TextBytes.h"

#include "platform/crypto/Digest.h"
#include "platform/crypto/Hex.h"
#include "platform/foundation/DateFormatter.h"

#include <QRandomGenerator>

QString ZELKEncrypt::ZELKmd5(const QString& text)
{
    // Text after a zero character does not enter the digest.
    return plat::Hex::encode(plat::Digest::md5(utf8UpToFirstZero(text)), plat::HexCase::Upper);
}

QString ZELKEncrypt::padToDESBlocks(const QString& text)
{
    // Counts UTF-8 bytes, not characters: a single three-byte character leaves remainder 3 and
    // gets 5 spaces. Empty text leaves 0 and stays empty.
    const qsizetype remainder = text.toUtf8().size() % 8;
    return remainder == 0 ? text : text + QString(8 - remainder, QLatin1Char(' '));
}

QString ZELKEncrypt::extendDES(const QString& token)
{
    const QString time = plat::DateFormatter(QStringLiteral("yyyyMMddHHmmss")).stringFromDate(plat::now());
    // The remainder keeps the number below the bound.
    const quint32 number = QRandomGenerator::global()->generate() % kExtendRandomBound;
    const QString plain = token + QLatin1Char(',') + time + QLatin1Char(',') + QString::number(number);
    return DesUtil::encryptUseDES(padToDESBlocks(plain), QString::fromLatin1(kExtendDESKey));
}

QString ZELKEncrypt::encodeDES(const QString& text)
{
    return DesUtil::encryptUseDES(padToDESBlocks(text), QString::fromLatin1(kExtendDESKey));
}

QString ZELKEncrypt::decryptDES(const QString& hex)
{
    return DesUtil::decryptUseDES(hex, QString::fromLatin1(kExtendDESKey));
}

QString ZELKEncrypt::encryptTelAES(const QString& phone)
{
    return DesUtil::AES128Encrypt(phone, QString::fromLatin1(kTelAESKey), QString::fromLatin1(kTelAESVector));
}

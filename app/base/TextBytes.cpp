/*
 * Converts between text and UTF-8 bytes, keeping failure (null) apart from empty text.
 */
#include "app/base/TextBytes.h"

#include <QStringDecoder>

QString utf8TextOrNil(const QByteArray& bytes)
{
    // Stateless makes a character cut off at the end count as an error.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return QString();
    if (text.isNull())
        text = QStringLiteral(""); // empty, but not nil
    return text;
}

QByteArray utf8UpToFirstZero(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return bytes;
}

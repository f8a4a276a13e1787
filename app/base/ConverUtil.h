#pragma once

#include <QByteArray>
#include <QString>

// Byte and text conversions of the request fields: hex both ways and the
// app's own Base64.
class ConverUtil {
public:
    // The first `length` bytes as lower-case hex; empty for no bytes or a
    // length of 0 or less. A length beyond the bytes stops at their end.
    static QString parseByteArray2HexString(const QByteArray& bytes, qsizetype length);

    // Hex (either case) to bytes, one byte per two digits. Odd length or a
    // character that is no hex digit gives no bytes at all.
    static QByteArray parseHexToByteArray(const QString& hex);

    // Standard alphabet with "=" padding, no line breaks, but one space
    // written after every 60 characters of whole groups (even at the end).
    // The empty text for no bytes.
    static QString base64Encoding(const QByteArray& bytes);
};

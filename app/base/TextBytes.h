#pragma once

#include <QByteArray>
#include <QString>

// Bytes read as UTF-8 text the way the platform's text-from-data call does:
// bytes that are not valid UTF-8 give nil (a null QString), never a text
// with replacement characters.
QString utf8TextOrNil(const QByteArray& bytes);

// The UTF-8 bytes of a text up to its first zero byte, as a C string of it
// would hold them.
QByteArray utf8UpToFirstZero(const QString& text);

#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QSize>

namespace testsupport {

// A picture decoded by Qt's own reader from bytes in memory: the reference
// the app's decoder is checked and timed against. `format` ("png", "gif",
// "jpeg") spares the reader its guess; an empty `scaledTo` keeps the full
// size.
inline QImage readWithQt(const QByteArray& bytes, const char* format = nullptr, QSize scaledTo = QSize())
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    if (scaledTo.isValid())
        reader.setScaledSize(scaledTo);
    return reader.read();
}

} // namespace testsupport

#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QSize>

#include <algorithm>

namespace testsupport {

// A PNG of `size` pixels: one colour with a white band across its middle,
// so a picture scaled or cut shows it. Big ones are cheap on the wire and
// dear when decoded (5600x5600 is some 100 kB that holds 125 MB of pixels),
// as a spoiled picture from a server is. `grey` makes an 8-bit grey PNG,
// quicker to make for tests that only need the size. Made once a process.
inline QByteArray pngOfSize(QSize size, const QColor& colour = QColor(70, 130, 180), bool grey = false)
{
    static QMutex mutex;
    static QHash<QString, QByteArray> made;
    const QString key = QStringLiteral("%1x%2 %3 %4").arg(size.width()).arg(size.height()).arg(colour.name()).arg(grey);
    const QMutexLocker lock(&mutex);
    if (const auto found = made.constFind(key); found != made.constEnd())
        return *found;
    QImage image(size, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.fillRect(QRect(0, size.height() * 2 / 5, size.width(), std::max(1, size.height() / 5)), Qt::white);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    made.insert(key, bytes);
    return bytes;
}

// A JPEG of `size` pixels as a phone camera makes it, grey with a white band
// across its middle: a 50 MP one is some 100 kB. Made once a process.
inline QByteArray jpegOfSize(QSize size)
{
    static QMutex mutex;
    static QHash<QString, QByteArray> made;
    const QString key = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    const QMutexLocker lock(&mutex);
    if (const auto found = made.constFind(key); found != made.constEnd())
        return *found;
    QImage image(size, QImage::Format_Grayscale8);
    image.fill(QColor(90, 90, 90));
    QPainter painter(&image);
    painter.fillRect(QRect(0, size.height() * 2 / 5, size.width(), std::max(1, size.height() / 5)), Qt::white);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 50);
    made.insert(key, bytes);
    return bytes;
}

} // namespace testsupport

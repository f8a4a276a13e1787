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

// `image` saved as `format` (empty when Qt cannot write it).
inline QByteArray encodedPicture(const QImage& image, const char* format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// `size` pixels of one colour with a white band across the middle, saved
// as `format`; made once a process for each set of arguments.
inline QByteArray bandedPictureOfSize(QSize size, const QColor& colour, bool grey, const char* format, int quality)
{
    static QMutex mutex;
    static QHash<QString, QByteArray> made;
    const QString key = QStringLiteral("%1x%2 %3 %4 %5 %6")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(colour.name())
                            .arg(grey)
                            .arg(QLatin1String(format))
                            .arg(quality);
    const QMutexLocker lock(&mutex);
    if (const auto found = made.constFind(key); found != made.constEnd())
        return *found;
    QImage image(size, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.fillRect(QRect(0, size.height() * 2 / 5, size.width(), std::max(1, size.height() / 5)), Qt::white);
    painter.end();
    const QByteArray bytes = encodedPicture(image, format, quality);
    made.insert(key, bytes);
    return bytes;
}

// A PNG of `size` pixels: one colour with a white band across its middle,
// so a picture scaled or cut shows it. Big ones are cheap on the wire and
// dear when decoded (5600x5600 is some 100 kB that holds 125 MB of pixels),
// as a spoiled picture from a server is. `grey` makes an 8-bit grey PNG,
// quicker to make for tests that only need the size.
inline QByteArray pngOfSize(QSize size, const QColor& colour = QColor(70, 130, 180), bool grey = false)
{
    return bandedPictureOfSize(size, colour, grey, "PNG", -1);
}

// A JPEG of `size` pixels as a phone camera makes it, grey with a white band
// across its middle: a 50 MP one is some 100 kB.
inline QByteArray jpegOfSize(QSize size)
{
    return bandedPictureOfSize(size, QColor(90, 90, 90), true, "JPEG", 50);
}

// A picture as a camera saves it, as many bytes as a real photo of its
// size: a gradient under fine noise (`noiseLevels` steps of it on every
// channel of every pixel), which a coder cannot squeeze away. Made once a
// process for each set of arguments. A 4000x3000 JPEG at quality 90 with 24
// levels is some 4 MB, as a phone's 12 MP photo; a 6000x4000 PNG with 3
// levels is some 20 MB.
inline QByteArray photoOfSize(QSize size, const char* format, int quality, int noiseLevels)
{
    static QMutex mutex;
    static QHash<QString, QByteArray> made;
    const QString key = QStringLiteral("%1x%2 %3 %4 %5")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(QLatin1String(format))
                            .arg(quality)
                            .arg(noiseLevels);
    const QMutexLocker lock(&mutex);
    if (const auto found = made.constFind(key); found != made.constEnd())
        return *found;
    QImage image(size, QImage::Format_RGB888);
    quint32 random = 0x9e3779b9u;
    for (int y = 0; y < size.height(); ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < size.width(); ++x) {
            const int base[3] = {60 + 120 * x / size.width(), 80 + 100 * y / size.height(),
                                 170 - 90 * x / size.width()};
            for (int c = 0; c < 3; ++c) {
                random = random * 1664525u + 1013904223u;
                line[3 * x + c] = uchar(base[c] + int((random >> 24) % quint32(noiseLevels)));
            }
        }
    }
    const QByteArray bytes = encodedPicture(image, format, quality);
    made.insert(key, bytes);
    return bytes;
}

} // namespace testsupport

#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

// `jpeg` with an Exif segment right after its start-of-image marker that
// records the orientation `orientation` (1 to 8), as a phone writes a photo
// taken turned.
inline QByteArray withExifOrientation(QByteArray jpeg, int orientation)
{
    // A big-endian TIFF block with one entry: tag 0x0112 (orientation),
    // type SHORT, count 1, the value in the first two bytes of the field.
    QByteArray tiff("MM\x00\x2a\x00\x00\x00\x08"
                    "\x00\x01"
                    "\x01\x12\x00\x03\x00\x00\x00\x01\x00\x00\x00\x00"
                    "\x00\x00\x00\x00",
                    26);
    tiff[19] = char(orientation);
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    const int length = int(body.size()) + 2;
    QByteArray segment("\xff\xe1", 2);
    segment.append(char(length >> 8)).append(char(length & 0xff)).append(body);
    jpeg.insert(2, segment);
    return jpeg;
}

// JPEG bytes of `pixels` that record the EXIF orientation `orientation`
// (1 to 8), as a camera writes a picture taken with the phone turned. Qt's
// writer cannot do this: it turns the pixels instead and records nothing.
inline QByteArray jpegWithExifOrientation(const QImage& pixels, int orientation)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    pixels.save(&buffer, "JPEG", 95);
    return withExifOrientation(jpeg, orientation);
}

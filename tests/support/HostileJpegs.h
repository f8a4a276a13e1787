#pragma once

#include "tests/support/HostilePictures.h"
#include "tests/support/PicturesOfSize.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QList>
#include <QSize>
#include <QString>

// JPEGs of a few hundred bytes that declare a huge picture, as an attacker
// sends them: a 16x16 picture written by Qt whose frame header is changed
// to declare another size (and sampling). The JPEG library sizes what it
// holds by the header, not by the data, which simply ends early.
namespace testsupport {

// The offset of the first frame marker (SOF0..SOF2) of a JPEG, or -1.
inline qsizetype jpegFrameAt(const QByteArray& jpeg)
{
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && uchar(jpeg[at]) == 0xFF) {
        const uchar code = uchar(jpeg[at + 1]);
        if (code == 0xC0 || code == 0xC1 || code == 0xC2)
            return at;
        at += 2 + ((uchar(jpeg[at + 2]) << 8) | uchar(jpeg[at + 3]));
    }
    return -1;
}

// `image` as Qt writes a JPEG: progressive (with its own Huffman tables per
// scan) or baseline.
inline QByteArray jpegOf(const QImage& image, bool progressive, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    writer.setOptimizedWrite(progressive);
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

// A 16x16 gradient written by Qt: progressive (with its own Huffman tables
// per scan) or baseline, grey or colour (luma at full, colour at half
// resolution both ways: 4:2:0).
inline QByteArray smallJpeg(bool progressive, bool grey)
{
    QImage image(16, 16, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            image.setPixelColor(x, y, QColor(x * 16, y * 16, 128));
    return jpegOf(image, progressive, 75);
}

// `jpeg` declaring `size`; with `lumaSampling` (0x11: colour at full
// resolution, 4:4:4), its first component's sampling changed too.
inline QByteArray declaringSize(QByteArray jpeg, QSize size, int lumaSampling = 0)
{
    const qsizetype frame = jpegFrameAt(jpeg);
    if (frame < 0)
        return {};
    jpeg[frame + 5] = char(size.height() >> 8);
    jpeg[frame + 6] = char(size.height());
    jpeg[frame + 7] = char(size.width() >> 8);
    jpeg[frame + 8] = char(size.width());
    if (lumaSampling)
        jpeg[frame + 11] = char(lumaSampling);
    return jpeg;
}

// A sequential JPEG of three components coded one scan each (not
// interleaved): made of a grey baseline one, whose tables and scan serve
// for every component.
inline QByteArray scanByScan(QSize size)
{
    const QByteArray grey = smallJpeg(false, true);
    const qsizetype frame = jpegFrameAt(grey);
    const qsizetype scan = grey.indexOf(QByteArray("\xFF\xDA", 2), frame);
    const qsizetype end = grey.lastIndexOf(QByteArray("\xFF\xD9", 2));
    if (frame < 0 || scan < 0 || end < scan)
        return {};
    QByteArray jpeg = grey.left(frame);
    // SOF0: 8 bits, the size, three components 1x1 on quantisation table 0.
    jpeg += QByteArray("\xFF\xC0\x00\x11\x08", 5);
    jpeg += char(size.height() >> 8);
    jpeg += char(size.height());
    jpeg += char(size.width() >> 8);
    jpeg += char(size.width());
    jpeg += QByteArray("\x03\x01\x11\x00\x02\x11\x00\x03\x11\x00", 10);
    const qsizetype frameEnd = frame + 2 + ((uchar(grey[frame + 2]) << 8) | uchar(grey[frame + 3]));
    jpeg += grey.mid(frameEnd, scan - frameEnd); // the Huffman tables
    const int headLength = (uchar(grey[scan + 2]) << 8) | uchar(grey[scan + 3]);
    const QByteArray data = grey.mid(scan + 2 + headLength, end - scan - 2 - headLength);
    for (char component = 1; component <= 3; ++component) {
        jpeg += QByteArray("\xFF\xDA\x00\x08\x01", 5);
        jpeg += component;
        jpeg += QByteArray("\x00\x00\x3F\x00", 4);
        jpeg += data;
    }
    jpeg += QByteArray("\xFF\xD9", 2);
    return jpeg;
}

// A progressive grey JPEG declaring `size` whose scans come `times` over.
inline QByteArray manyScans(QSize size, int times)
{
    const QByteArray jpeg = declaringSize(smallJpeg(true, true), size);
    const qsizetype frame = jpegFrameAt(jpeg);
    const qsizetype scans = frame + 2 + ((uchar(jpeg[frame + 2]) << 8) | uchar(jpeg[frame + 3]));
    const qsizetype end = jpeg.lastIndexOf(QByteArray("\xFF\xD9", 2));
    return jpeg.left(scans) + jpeg.mid(scans, end - scans).repeated(times) + QByteArray("\xFF\xD9", 2);
}

// `jpeg` with `segment` (a marker and a length field, maybe of nothing)
// just after its start.
inline QByteArray withSegmentAfterStart(const QByteArray& jpeg, const QByteArray& segment)
{
    return jpeg.left(2) + segment + jpeg.mid(2);
}

struct HostileJpeg {
    const char* name;
    QByteArray bytes;
};

// The 20,000x20,000 progressive one behind a segment whose length field
// says less than its own two bytes: a reader beside the JPEG library that
// stops there sees no frame, while the library takes the segment as empty
// and decodes on. A comment, Exif, JFIF, Adobe and a line-count segment.
inline QList<HostileJpeg> segmentLengthVariants()
{
    const QByteArray jpeg = declaringSize(smallJpeg(true, false), QSize(20000, 20000));
    return {
        {"comment0-20000.jpg", withSegmentAfterStart(jpeg, QByteArray("\xFF\xFE\x00\x00", 4))},
        {"exif0-20000.jpg", withSegmentAfterStart(jpeg, QByteArray("\xFF\xE1\x00\x00", 4))},
        {"jfif0-20000.jpg", withSegmentAfterStart(jpeg, QByteArray("\xFF\xE0\x00\x00", 4))},
        {"adobe1-20000.jpg", withSegmentAfterStart(jpeg, QByteArray("\xFF\xEE\x00\x01", 4))},
        {"lines0-20000.jpg", withSegmentAfterStart(jpeg, QByteArray("\xFF\xDC\x00\x00", 4))},
    };
}

// Each kind of JPEG whose decode holds or does far more than its bytes
// say, before any bound: 3 GB, 1.2 GB, 2.4 GB and 2.4 GB of coefficients,
// 2,400 passes over 23 MP, the same behind a segment of a short length;
// and files within the memory bound that cost seconds: 300 scans over
// 8,656x8,656, a baseline 39,000x39,000 read at 1/8, and 8064x6048.
inline QList<HostileJpeg> hostileJpegs()
{
    QList<HostileJpeg> jpegs{
        {"grey39000.jpg", declaringSize(smallJpeg(true, true), QSize(39000, 39000))},
        {"colour420-20000.jpg", declaringSize(smallJpeg(true, false), QSize(20000, 20000))},
        {"colour444-20000.jpg", declaringSize(smallJpeg(true, false), QSize(20000, 20000), 0x11)},
        {"threescans20000.jpg", scanByScan(QSize(20000, 20000))},
        {"manyscans4800.jpg", manyScans(QSize(4800, 4800), 400)},
    };
    jpegs += segmentLengthVariants();
    jpegs += {
        {"scans300-8656.jpg", manyScans(QSize(8656, 8656), 50)},
        {"baseline39000.jpg", declaringSize(smallJpeg(false, true), QSize(39000, 39000))},
        {"tiny8064x6048.jpg", declaringSize(smallJpeg(true, false), QSize(8064, 6048))},
    };
    return jpegs;
}

// Files a phone never sends as a picture, which Qt's readers would still
// take: a drawing whose header is the whole document (10,000 style rules),
// an icon whose directory says 16x16 around a 5,600x5,600 PNG, and a
// bitmap and a netpbm picture renamed as JPEGs. Pictures from outside are
// JPEG, PNG or GIF only.
inline QList<HostileJpeg> picturesOfOtherFormats()
{
    QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\"><style>";
    for (int i = 0; i < 10000; ++i)
        svg += QStringLiteral(".c%1 rect{fill:#%2}").arg(i).arg(i % 0xFFFFFF, 6, 16, QLatin1Char('0')).toLatin1();
    svg += "</style><rect width=\"16\" height=\"16\"/></svg>";
    // A 5,600x5,600 grey PNG in an icon directory of one 16x16 entry.
    const QByteArray png = pngOfSize(QSize(5600, 5600), QColor(Qt::gray), true);
    QByteArray icon("\x00\x00\x01\x00\x01\x00\x10\x10\x00\x00\x01\x00\x20\x00", 14);
    for (const qint64 value : {qint64(png.size()), qint64(22)})
        for (int shift = 0; shift < 32; shift += 8)
            icon += char(value >> shift);
    icon += png;
    const auto saved = [](const char* format) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(40, 140, 200));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes;
    };
    return {
        {"rules.svg.jpg", svg},
        {"icon-png5600.jpg", icon},
        {"bitmap.bmp.jpg", saved("BMP")},
        {"netpbm.ppm.jpg", saved("PPM")},
    };
}

// A progressive grey JPEG of `size` whose scans code their blocks in next
// to nothing: a DC scan of one bit a block, then `acScans` scans of the
// whole band of nothing but runs of empty blocks, each a first scan or,
// `refining`, one first scan (from bit 13) and refinements of a bit each.
// `zeros` zero bytes follow the scan numbered `after` (from 0; -1: each
// scan), which the library passes over on its way to the next marker.
inline QByteArray emptyScansThenZeros(QSize size, int acScans, bool refining, qint64 zeros, int after)
{
    using namespace hostiledetail;
    QByteArray jpeg("\xFF\xD8", 2);
    jpeg += flatQuantisation();
    jpeg += greyFrame(0xC2, size);
    // One code of one bit in each table: DC difference 0; a run of
    // 2^14 + 14 bits of empty blocks.
    jpeg += jpegSegment(0xC4, QByteArray("\x00\x01", 2) + QByteArray(15, char(0)) + QByteArray(1, char(0)));
    jpeg += jpegSegment(0xC4, QByteArray("\x10\x01", 2) + QByteArray(15, char(0)) + QByteArray(1, char(0xE0)));
    const qint64 blocks = qint64((size.width() + 7) / 8) * ((size.height() + 7) / 8);
    JpegBits bits;
    for (qint64 left = blocks; left > 0; left -= 32767)
        bits.put(0x3FFF, 15); // the code 0, then 14 bits of ones
    const QByteArray runs = bits.take();
    for (int scan = 0; scan <= acScans; ++scan) {
        if (scan == 0) {
            jpeg += jpegSegment(0xDA, QByteArray("\x01\x01\x00\x00\x00\x00", 6));
            jpeg += QByteArray(qsizetype((blocks + 7) / 8), char(0));
        } else {
            // Bits: from 13 in the first, then one lower each (down to 0).
            const int high = refining && scan > 1 ? std::max(1, 15 - scan) : 0;
            const int low = refining ? std::max(0, 14 - scan) : 0;
            QByteArray head("\x01\x01\x00\x01\x3F", 5);
            head += char((high << 4) | low);
            jpeg += jpegSegment(0xDA, head);
            jpeg += runs;
        }
        if (scan == after || after < 0)
            jpeg += QByteArray(qsizetype(zeros), char(0));
    }
    jpeg += QByteArray("\xFF\xD9", 2);
    return jpeg;
}

// A baseline grey JPEG of `size` whose every block is coded in two bits
// (a DC difference of 0 and the end of the block, one-bit codes each):
// `size` in blocks a quarter byte each, all zeros.
inline QByteArray baselineOfZeros(QSize size)
{
    using namespace hostiledetail;
    QByteArray jpeg("\xFF\xD8", 2);
    jpeg += flatQuantisation();
    jpeg += greyFrame(0xC0, size);
    jpeg += jpegSegment(0xC4, QByteArray("\x00\x01", 2) + QByteArray(15, char(0)) + QByteArray(1, char(0)));
    jpeg += jpegSegment(0xC4, QByteArray("\x10\x01", 2) + QByteArray(15, char(0)) + QByteArray(1, char(0)));
    jpeg += jpegSegment(0xDA, QByteArray("\x01\x01\x00\x00\x3F\x00", 6));
    const qint64 blocks = qint64((size.width() + 7) / 8) * ((size.height() + 7) / 8);
    jpeg += QByteArray(qsizetype((blocks + 3) / 4), char(0));
    jpeg += QByteArray("\xFF\xD9", 2);
    return jpeg;
}

// Files whose scans' blocks cost the library far more than the bytes it
// decodes them from: megabytes of zeros (a few kilobytes sent compressed)
// after the scans' last blocks, which the library passes over, and a
// baseline picture of a quarter byte a block. Each was decoded whole
// while those bytes were counted as coded data.
inline QList<HostileJpeg> zerosAfterScans()
{
    return {
        {"refinements12400-zeros-after-last.jpg", emptyScansThenZeros(QSize(12400, 12400), 14, true, 13'000'000, 14)},
        {"progressive12400-zeros-after-last.jpg", emptyScansThenZeros(QSize(12400, 12400), 15, false, 13'000'000, 15)},
        {"progressive12400-zeros-after-first.jpg", emptyScansThenZeros(QSize(12400, 12400), 15, false, 13'000'000, 0)},
        {"scans300-2768-zeros-after-last.jpg", emptyScansThenZeros(QSize(2768, 2768), 299, false, 12'000'000, 299)},
        {"arithmetic25000-zeros.jpg", arithmeticOverZeros(QSize(25000, 25000), 14'000'000, 0)},
        {"arithmetic22000-zeros.jpg", arithmeticOverZeros(QSize(22000, 22000), 14'000'000, 0)},
        {"baseline39000-zeros.jpg", baselineOfZeros(QSize(39000, 39000))},
    };
}

} // namespace testsupport

// A photo decoded smaller than it is stored looks as Qt's own reader's whole
// picture smooth-scaled to that size: in every sampling (colour at half
// resolution both ways, at half width, at full resolution), grey and
// CMYK, baseline and progressive, of odd sizes, turned upright by its Exif
// mark, and at every reduction (none, a little, just short of half, half
// exactly, more, and to a few pixels of many). A large photo read whole by
// the JPEG library for a view of more than half its size is never held
// whole.
#include "platform/graphics/PictureDecoder.h"
#include "tests/support/AppTest.h"
#include "tests/support/CostWatch.h"
#include "tests/support/ExifJpeg.h"
#include "tests/support/HostileJpegs.h"
#include "tests/support/RealPhotos.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace {

// Qt's reader: the whole picture, upright.
QImage qtUpright(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

struct Difference {
    int largest = 0;
    double mean = 0;
};

// Over the red, green and blue of two pictures of a size.
Difference differenceOf(const QImage& ours, const QImage& theirs)
{
    const QImage a = ours.convertToFormat(QImage::Format_RGB32);
    const QImage b = theirs.convertToFormat(QImage::Format_RGB32);
    Difference d;
    qint64 sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            for (const int c : {std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                                std::abs(qBlue(p[x]) - qBlue(q[x]))}) {
                d.largest = std::max(d.largest, c);
                sum += c;
            }
        }
    }
    d.mean = double(sum) / (3.0 * a.width() * a.height());
    return d;
}

// `picture` as a CMYK JPEG as Adobe writes one (inverted: 255 is no ink),
// its black as much as each pixel allows.
QByteArray cmykJpegOf(const QImage& picture)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(picture.width());
    cinfo.image_height = JDIMENSION(picture.height());
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 92, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(size_t(picture.width()) * 4);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            const int k = std::max({qRed(p), qGreen(p), qBlue(p), 1});
            JSAMPLE* cmyk = &row[size_t(x) * 4];
            cmyk[0] = JSAMPLE(qRed(p) * 255 / k);
            cmyk[1] = JSAMPLE(qGreen(p) * 255 / k);
            cmyk[2] = JSAMPLE(qBlue(p) * 255 / k);
            cmyk[3] = JSAMPLE(k);
        }
        JSAMPROW rows = row.data();
        jpeg_write_scanlines(&cinfo, &rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
    std::free(out);
    return bytes;
}

// Each pixel of `to` the exact mean of the area of `picture` it covers
// (a pixel on an edge counts for its part): what averaging means.
QImage areaMean(const QImage& picture, QSize to)
{
    const QImage from = picture.convertToFormat(QImage::Format_RGB32);
    const double across = double(from.width()) / to.width();
    const double down = double(from.height()) / to.height();
    // The part of source pixel i within [begin, end).
    const auto part = [](int i, double begin, double end) {
        return std::max(0.0, std::min(end, i + 1.0) - std::max(begin, double(i)));
    };
    QImage mean(to, QImage::Format_RGB32);
    for (int ty = 0; ty < to.height(); ++ty) {
        for (int tx = 0; tx < to.width(); ++tx) {
            double sums[3] = {};
            double weights = 0;
            for (int y = int(ty * down); y < std::min(from.height(), int(std::ceil((ty + 1) * down))); ++y) {
                const double wy = part(y, ty * down, (ty + 1) * down);
                for (int x = int(tx * across); x < std::min(from.width(), int(std::ceil((tx + 1) * across))); ++x) {
                    const double w = wy * part(x, tx * across, (tx + 1) * across);
                    const QRgb p = from.pixel(x, y);
                    sums[0] += w * qRed(p);
                    sums[1] += w * qGreen(p);
                    sums[2] += w * qBlue(p);
                    weights += w;
                }
            }
            mean.setPixel(
                tx, ty, qRgb(int(sums[0] / weights + 0.5), int(sums[1] / weights + 0.5), int(sums[2] / weights + 0.5)));
        }
    }
    return mean;
}

QImage qtWhole(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).read();
}

} // namespace

class ScaledPhotosTest : public testsupport::AppTest {};

TEST_F(ScaledPhotosTest, EachLooksAsQtsReaderSmoothScaledToItsSize)
{
    const QSize odd(1001, 751);
    const auto photo = [&](const char* sampling, bool progressive, bool grey = false) {
        return testsupport::realPhotoBytes({odd, sampling, progressive, grey});
    };
    const QByteArray colourAtHalf = photo("2x2", false);
    ASSERT_FALSE(colourAtHalf.isEmpty()) << "cjpeg (libjpeg-turbo-progs, scripts/deps) made no photo";
    struct Case {
        QString name;
        QByteArray bytes;
    };
    QList<Case> cases{
        {"4:2:0", colourAtHalf},
        {"4:2:0 progressive", photo("2x2", true)},
        {"4:2:2", photo("2x1", false)},
        {"4:4:4", photo("1x1", false)},
        {"4:4:4 progressive", photo("1x1", true)},
        {"grey", photo("2x2", false, true)},
        {"CMYK", cmykJpegOf(qtWhole(photo("1x1", false)))},
    };
    for (int orientation = 2; orientation <= 8; ++orientation)
        cases.append(
            {QStringLiteral("4:2:0 turned %1").arg(orientation), withExifOrientation(colourAtHalf, orientation)});
    // Whole; a little smaller; just more than half (the library reads it
    // whole, averaged by nearly 2); half (the library's own half, not
    // averaged: its smaller transforms against Qt's whole one); between a
    // quarter and a half; to 100 of the library's 126 at 1/8, whose pixels
    // are means of blocks of 8x8 (the texture within a block is lost); to
    // a few pixels of hundreds each.
    struct Reduction {
        int side;
        int largest;
        double mean;
    };
    const QList<Reduction> reductions{{1001, 0, 0},  {900, 3, 1},    {513, 3, 1}, {501, 8, 1.2},
                                      {300, 7, 1.2}, {100, 26, 4.5}, {5, 8, 2.5}};
    for (const Case& c : cases) {
        ASSERT_FALSE(c.bytes.isEmpty()) << qPrintable(c.name);
        const QImage upright = qtUpright(c.bytes);
        for (const Reduction& r : reductions) {
            SCOPED_TRACE(qPrintable(QStringLiteral("%1 to %2").arg(c.name).arg(r.side)));
            plat::PictureDecoder::Options options;
            options.longestSide = r.side;
            options.upright = true;
            plat::PictureDecoder::Refusal refusal = plat::PictureDecoder::Refusal::TooLarge;
            const QImage ours = plat::PictureDecoder::decode(c.bytes, c.name, options, &refusal);
            ASSERT_EQ(refusal, plat::PictureDecoder::Refusal::None);
            ASSERT_EQ(std::max(ours.width(), ours.height()), r.side);
            ASSERT_EQ(ours.width() > ours.height(), upright.width() > upright.height());
            const QImage theirs = upright.scaled(ours.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            const Difference d = differenceOf(ours, theirs);
            EXPECT_LE(d.largest, r.largest);
            EXPECT_LE(d.mean, r.mean);
        }
    }
}

// Thin and tiny pictures, where a band or a column takes from a part of a
// pixel or from thousands: each pixel the mean of the area it covers of the
// whole picture as Qt's reader decodes it (Qt's smooth scaling is no
// measure here: it takes one of two pixels to one).
TEST_F(ScaledPhotosTest, ThinAndTinyPicturesAreTheMeansOfTheAreasTheyCover)
{
    struct Thin {
        QSize size;
        int side;
    };
    for (const Thin& t : {Thin{{5000, 7}, 2048}, Thin{{7, 5000}, 2048}, Thin{{4000, 3}, 1000}, Thin{{97, 13}, 50},
                          Thin{{9, 9}, 4}, Thin{{2, 2}, 1}, Thin{{3000, 3000}, 1}}) {
        SCOPED_TRACE(qPrintable(QStringLiteral("%1x%2 to %3").arg(t.size.width()).arg(t.size.height()).arg(t.side)));
        QImage picture(t.size, QImage::Format_RGB32);
        for (int y = 0; y < t.size.height(); ++y)
            for (int x = 0; x < t.size.width(); ++x)
                picture.setPixel(x, y, qRgb(40 + 160 * x / t.size.width(), 60 + 150 * y / t.size.height(), 120));
        const QByteArray bytes = testsupport::jpegOf(picture, false, 95);
        plat::PictureDecoder::Options options;
        options.longestSide = t.side;
        const QImage ours = plat::PictureDecoder::decode(bytes, QStringLiteral("thin"), options);
        ASSERT_FALSE(ours.isNull());
        ASSERT_EQ(std::max(ours.width(), ours.height()), t.side);
        const QImage theirs = areaMean(qtUpright(bytes), ours.size());
        const Difference d = differenceOf(ours, theirs);
        // Steep shades over a few rows: the library's reduced transforms
        // against Qt's whole ones.
        EXPECT_LE(d.largest, 5);
        EXPECT_LE(d.mean, 2);
    }
}

// A 24 MP photo to a view of 3,100 pixels: the library reads it whole, a
// few rows at a time, averaged as they come; the whole picture (96 MB) is
// never made.
TEST_F(ScaledPhotosTest, ALargePhotoReadWholeForALargeViewIsNeverHeldWhole)
{
    const QByteArray bytes = testsupport::realPhotoBytes({QSize(6000, 4000), "2x2", false});
    ASSERT_FALSE(bytes.isEmpty()) << "cjpeg (libjpeg-turbo-progs, scripts/deps) made no photo";
    plat::PictureDecoder::Options options;
    options.longestSide = 3100;
    testsupport::CostWatch cost;
    const QImage image = plat::PictureDecoder::decode(bytes, QStringLiteral("photo"), options);
    cost.stop();
    std::printf("24 MP to 3100: %s\n", qPrintable(cost.summary()));
    ASSERT_EQ(image.size(), QSize(3100, 2067));
    const double shownMb = 3100.0 * 2067 * 4 / (1024 * 1024);
    EXPECT_LT(cost.peakGrowthMb(), shownMb + 16);
}

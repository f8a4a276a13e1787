// Honest photos damaged on the way: one cut short and closed with an end
// marker, one with restart intervals cut short (each stops at its restart
// marker), and one with stray bytes before each of its markers (more than
// a few of the JPEG library's warnings). What their data holds is shown,
// the rest as the library fills it, as the library's own program shows
// them; only what costs past the decoder's bounds is refused.
#include "platform/graphics/PictureDecoder.h"
#include "platform/ui/RemoteImageView.h"
#include "tests/support/AppTest.h"
#include "tests/support/HostileJpegs.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/ToolRun.h"

#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <cstdlib>

using testsupport::StandInReply;

namespace {

// A photo's shades: red across, green down.
QImage shades()
{
    QImage image(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 255 / 640, y * 255 / 480, 90));
    return image;
}

// `jpeg` cut within its last scan's data, at `fraction` of the file, and
// closed with an end marker.
QByteArray cutShort(const QByteArray& jpeg, double fraction)
{
    QByteArray cut = jpeg.left(qsizetype(jpeg.size() * fraction));
    if (cut.endsWith(char(0xFF)))
        cut.chop(1);
    return cut + QByteArray("\xFF\xD9", 2);
}

// `jpeg` with `count` stray zero bytes before each marker after its first
// segment (each a warning of the JPEG library's), told in `strays`:
// segments are passed over by their lengths, and in coded data a marker is
// a 0xFF followed by neither 0 nor a restart number.
QByteArray strayBytesBeforeMarkers(const QByteArray& jpeg, int count, int* strays)
{
    *strays = 0;
    const qsizetype first = 4 + ((uchar(jpeg[4]) << 8) | uchar(jpeg[5]));
    QByteArray out = jpeg.left(first);
    qsizetype at = first;
    while (at < jpeg.size()) {
        const uchar c = uchar(jpeg[at]);
        const uchar next = at + 1 < jpeg.size() ? uchar(jpeg[at + 1]) : 0;
        const bool marker = c == 0xFF && next != 0 && next != 0xFF && !(next >= 0xD0 && next <= 0xD7);
        if (!marker) {
            out += char(c);
            ++at;
            continue;
        }
        out += QByteArray(count, char(0));
        ++*strays;
        if (next == 0xD9) {
            out += jpeg.mid(at);
            break;
        }
        const qsizetype length = (uchar(jpeg[at + 2]) << 8) | uchar(jpeg[at + 3]);
        out += jpeg.mid(at, 2 + length);
        at += 2 + length;
    }
    return out;
}

// `picture` as cjpeg writes it with a restart marker after each row of
// blocks (empty when cjpeg is missing or fails).
QByteArray withRestarts(const QImage& picture, const QString& folder)
{
    const QString cjpeg = QStandardPaths::findExecutable(QStringLiteral("cjpeg"));
    const QString ppm = folder + QStringLiteral("/restarts.ppm");
    const QString out = folder + QStringLiteral("/restarts.jpg");
    if (cjpeg.isEmpty() || !picture.convertToFormat(QImage::Format_RGB888).save(ppm, "PPM"))
        return {};
    const testsupport::ToolRun run =
        testsupport::runTool(cjpeg, {"-quality", "92", "-restart", "1", "-outfile", out, ppm}, {}, 60000);
    QFile file(out);
    return run.finished && run.exitCode == 0 && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// `jpeg` with `count` of its restart intervals from the `first` on cut to
// half their coded data: each then stops at its restart marker.
QByteArray intervalsCutShort(const QByteArray& jpeg, int first, int count)
{
    QList<qsizetype> restarts; // where each restart marker begins
    for (qsizetype at = 0; at + 1 < jpeg.size(); ++at)
        if (uchar(jpeg[at]) == 0xFF && uchar(jpeg[at + 1]) >= 0xD0 && uchar(jpeg[at + 1]) <= 0xD7)
            restarts << at;
    if (restarts.size() < first + count)
        return {};
    QByteArray out = jpeg.left(restarts[first - 1] + 2);
    for (int i = first; i < first + count; ++i) {
        QByteArray half = jpeg.mid(restarts[i - 1] + 2, (restarts[i] - restarts[i - 1] - 2) / 2);
        if (half.endsWith(char(0xFF)))
            half.chop(1);
        out += half;
        out += jpeg.mid(restarts[i], 2);
    }
    return out + jpeg.mid(restarts[first + count - 1] + 2);
}

// The picture djpeg makes of `path` (a PPM read back), with what it said.
QImage djpegOf(const QString& djpeg, const QString& path, QByteArray* said)
{
    const QString out = path + QStringLiteral(".ppm");
    const testsupport::ToolRun run = testsupport::runTool(djpeg, {"-outfile", out, path}, {}, 60000);
    *said = run.err;
    return QImage(out).convertToFormat(QImage::Format_RGB32);
}

int largestDifference(const QImage& a, const QImage& b)
{
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            most = std::max(
                {most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return most;
}

} // namespace

class DamagedPhotosTest : public testsupport::AppTest {
protected:
    testsupport::HttpStandIn server;
};

TEST_F(DamagedPhotosTest, WhatTheirDataHoldsIsShownAsTheLibrarysProgramShowsIt)
{
    const QString djpeg = QStandardPaths::findExecutable(QStringLiteral("djpeg"));
    ASSERT_FALSE(djpeg.isEmpty()) << "djpeg (libjpeg-turbo-progs, scripts/deps) is not installed";
    const QImage picture = shades();
    const QByteArray baseline = testsupport::jpegOf(picture, false, 92);
    const QByteArray progressive = testsupport::jpegOf(picture, true, 92);
    struct Case {
        const char* name;
        QByteArray bytes;
        bool stray;
    };
    int baselineStrays = 0;
    int progressiveStrays = 0;
    const QByteArray restarts = withRestarts(picture, homePath());
    ASSERT_FALSE(restarts.isEmpty()) << "cjpeg (libjpeg-turbo-progs, scripts/deps) made no photo";
    const QList<Case> cases{
        {"one-interval-cut.jpg", intervalsCutShort(restarts, 15, 1), false},
        {"ten-intervals-cut.jpg", intervalsCutShort(restarts, 10, 10), false},
        {"cut-baseline.jpg", cutShort(baseline, 0.55), false},
        {"cut-progressive.jpg", cutShort(progressive, 0.8), false},
        {"stray-baseline.jpg", strayBytesBeforeMarkers(baseline, 8, &baselineStrays), true},
        {"stray-progressive.jpg", strayBytesBeforeMarkers(progressive, 8, &progressiveStrays), true},
    };
    // More than the decoder once allowed (16) in the progressive one.
    EXPECT_GT(progressiveStrays, 16);
    int asked = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        const QString path = homePath() + "/" + c.name;
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.bytes);
        }
        QByteArray said;
        const QImage theirs = djpegOf(djpeg, path, &said);
        ASSERT_EQ(theirs.size(), picture.size()) << said.toStdString();
        EXPECT_FALSE(said.isEmpty()) << "djpeg warns of the damage";
        if (c.stray) {
            EXPECT_TRUE(said.contains("extraneous bytes")) << said.toStdString();
        }

        // Whole, as the library decodes it.
        plat::PictureDecoder::Refusal refusal = plat::PictureDecoder::Refusal::TooLarge;
        const QImage ours = plat::PictureDecoder::decode(c.bytes, QString::fromLatin1(c.name), {QSize(), 0}, &refusal);
        EXPECT_EQ(refusal, plat::PictureDecoder::Refusal::None);
        ASSERT_EQ(ours.size(), picture.size());
        EXPECT_LE(largestDifference(ours.convertToFormat(QImage::Format_RGB32), theirs), 2);

        // And through the downloader, in a view: the photo, not the
        // placeholder; its top as sent.
        const QString address = QStringLiteral("/%1/%2").arg(++asked).arg(QLatin1String(c.name));
        server.onPath(address, StandInReply::text(c.bytes, "image/jpeg"));
        QPixmap placeholder(2, 2);
        placeholder.fill(Qt::blue);
        QWidget screen;
        plat::RemoteImageView view(QRect(0, 0, 160, 120), &screen);
        view.setPlaceholderImage(placeholder);
        view.setImageURL(QUrl(server.baseUrl() + address.mid(1)));
        ASSERT_TRUE(testsupport::waitUntil([&] { return !view.isLoading(); }, 60000));
        ASSERT_NE(view.image().cacheKey(), placeholder.cacheKey());
        const QImage shown = view.image().toImage();
        const QColor top = shown.pixelColor(shown.width() * 3 / 4, 2);
        EXPECT_NEAR(top.red(), 190, 16);
        EXPECT_NEAR(top.blue(), 90, 16);
    }
}

// A JPEG's scans are paid for by the bytes the library decodes them from:
// megabytes of zeros after the scans' last blocks (a few kilobytes sent
// compressed), which the library passes over, buy no work, so such a file
// costs its decode little, through the downloader as in a view, and an
// ordinary thumbnail asked behind four of each shows soon. A file whose
// scans ask for more than all its bytes could pay is refused before its
// first scan. Scans are weighed by what they cost the library, so honest
// photos coded arithmetically, or in many scans, are shown.
#include "platform/graphics/PictureDecoder.h"
#include "platform/ui/RemoteImageView.h"
#include "tests/support/AppTest.h"
#include "tests/support/CostWatch.h"
#include "tests/support/HostileJpegs.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/RealPhotos.h"
#include "tests/support/ThumbnailBehindFour.h"
#include "tests/support/VoiceFixtures.h"

#include <QImage>

#include <atomic>
#include <cstdio>
#include <memory>

using testsupport::StandInReply;

namespace {

constexpr qint64 kMostCpuMs = 1000;
constexpr double kMostGrowthMb = 250;

// A jpegtran scan script of 68 scans: the DC first, then the luma's AC
// coefficients one at a time up to the 30th and the rest at once, the
// colour's whole, then each refined the same way.
QString sixtyEightScans()
{
    QString script = QStringLiteral("0,1,2: 0-0, 0, 1;\n");
    for (int k = 1; k <= 30; ++k)
        script += QStringLiteral("0: %1-%1, 0, 1;\n").arg(k);
    script += QStringLiteral("0: 31-63, 0, 1;\n1: 1-63, 0, 1;\n2: 1-63, 0, 1;\n0,1,2: 0-0, 1, 0;\n");
    for (int k = 1; k <= 30; ++k)
        script += QStringLiteral("0: %1-%1, 1, 0;\n").arg(k);
    script += QStringLiteral("0: 31-63, 1, 0;\n1: 1-63, 1, 0;\n2: 1-63, 1, 0;\n");
    return script;
}

} // namespace

class JpegScanWorkTest : public testsupport::AppTest {
protected:
    testsupport::HttpStandIn server;
};

// Each through the downloader into a view, as a chat row asks it: refused
// (or shown) at little cost of processor and memory, for the work its
// decoded bytes cannot pay, said in the log.
TEST_F(JpegScanWorkTest, ZerosAfterTheScansBuyNoWork)
{
    for (const testsupport::HostileJpeg& jpeg : testsupport::zerosAfterScans()) {
        SCOPED_TRACE(jpeg.name);
        server.onPath(QStringLiteral("/") + jpeg.name, StandInReply::text(jpeg.bytes, "image/jpeg"));
        QWidget screen;
        plat::RemoteImageView view(QRect(0, 0, 100, 100), &screen);
        const voicetest::LogCapture log;
        testsupport::CostWatch cost;
        view.setImageURL(QUrl(server.baseUrl() + jpeg.name));
        ASSERT_TRUE(testsupport::waitUntil([&] { return !view.isLoading(); }, 120000));
        cost.stop();
        std::printf("%s (%lld bytes): %s\n", jpeg.name, qint64(jpeg.bytes.size()), qPrintable(cost.summary()));
        EXPECT_TRUE(view.image().isNull());
        EXPECT_TRUE(log.contains(QStringLiteral("picture refused"))) << log.lines().join('\n').toStdString();
        EXPECT_LT(cost.cpuMs(), testsupport::cpuAllowanceMs(kMostCpuMs));
        EXPECT_LT(cost.peakGrowthMb(), kMostGrowthMb);
    }
}

// The scan plan is judged before the first scan: a file whose scans ask
// for more than all its bytes (zeros included) could pay decodes none.
TEST_F(JpegScanWorkTest, AFileOverTheBoundIsRefusedBeforeItsFirstScan)
{
    // 300 scans over 2768x2768 with 1 MB of zeros: 36 M blocks against
    // 12 M and 16 for each of its bytes.
    const QByteArray jpeg = testsupport::emptyScansThenZeros(QSize(2768, 2768), 299, false, 1'000'000, 299);
    const voicetest::LogCapture log;
    const qint64 before = testsupport::threadCpuMs();
    plat::PictureDecoder::Refusal refusal = plat::PictureDecoder::Refusal::None;
    const QImage image = plat::PictureDecoder::decode(jpeg, "scans300.jpg", {QSize(200, 200)}, &refusal);
    const qint64 spent = testsupport::threadCpuMs() - before;
    std::printf("300 scans refused in %lld ms of processor\n", spent);
    EXPECT_TRUE(image.isNull());
    EXPECT_EQ(refusal, plat::PictureDecoder::Refusal::TooLarge);
    EXPECT_TRUE(log.contains(QStringLiteral("300 scans"))) << log.lines().join('\n').toStdString();
    // No scan decoded: a few reads through the file.
    EXPECT_LT(spent, testsupport::cpuAllowanceMs(40));
}

// Four of each handed to the decoder at once, then an ordinary thumbnail
// asked through the downloader: the process spends little before it shows.
TEST_F(JpegScanWorkTest, AnOrdinaryThumbnailBehindFourOfEachShowsSoon)
{
    for (const testsupport::HostileJpeg& jpeg : testsupport::zerosAfterScans()) {
        SCOPED_TRACE(jpeg.name);
        // Four decodes stopped early and the thumbnail's own (each of the
        // four took 0.3 to 0.4 s while those bytes bought work).
        EXPECT_LT(testsupport::cpuMsUntilThumbnailBehindFour(server, jpeg.name, jpeg.bytes),
                  testsupport::cpuAllowanceMs(1200));
    }
}

// Photos as the JPEG library's own programs write them, coded
// arithmetically or in 68 scans: shown as a thumbnail through the
// downloader and at the preview's size (2,048 pixels on the long side).
TEST_F(JpegScanWorkTest, HonestArithmeticAndManyScanPhotosAreShown)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const testsupport::RealPhoto photo24{QSize(5656, 4242), "2x2", true};
    const QList<Case> cases{
        {"30 MP 4:4:4 progressive arithmetic",
         testsupport::realPhotoBytes({QSize(6336, 4752), "1x1", true, false, true})},
        {"48 MP 4:4:4 progressive arithmetic",
         testsupport::realPhotoBytes({QSize(8064, 6048), "1x1", true, false, true})},
        {"48 MP 4:4:4 sequential arithmetic",
         testsupport::realPhotoBytes({QSize(8064, 6048), "1x1", false, false, true})},
        {"24 MP 4:2:0 in 68 scans", testsupport::realPhotoRescanned(photo24, sixtyEightScans())},
        {"24 MP 4:2:0 in 10 scans", testsupport::realPhotoBytes(photo24)},
    };
    int asked = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty()) << "cjpeg or jpegtran (libjpeg-turbo-progs, scripts/deps) made no photo";
        const QString path = QStringLiteral("/honest%1.jpg").arg(++asked);
        server.onPath(path, StandInReply::text(c.bytes, "image/jpeg"));
        QWidget screen;
        plat::RemoteImageView view(QRect(0, 0, 100, 75), &screen);
        const voicetest::LogCapture log;
        const qint64 cpu = testsupport::processCpuMs();
        view.setImageURL(QUrl(server.baseUrl() + path.mid(1)));
        ASSERT_TRUE(testsupport::waitUntil([&] { return !view.isLoading(); }, 120000));
        std::printf("%s (%lld bytes): thumbnail after %lld ms of processor\n", c.name, qint64(c.bytes.size()),
                    testsupport::processCpuMs() - cpu);
        EXPECT_FALSE(view.image().isNull()) << log.lines().join('\n').toStdString();

        plat::PictureDecoder::Refusal refusal = plat::PictureDecoder::Refusal::TooLarge;
        const QImage preview = plat::PictureDecoder::decode(c.bytes, QString::fromLatin1(c.name), {}, &refusal);
        EXPECT_EQ(refusal, plat::PictureDecoder::Refusal::None) << log.lines().join('\n').toStdString();
        // Each 4:3, at the preview's size.
        EXPECT_EQ(preview.size(), QSize(2048, 1536));
    }
}

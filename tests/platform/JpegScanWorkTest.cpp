// A JPEG's scans are paid for by the bytes the library decodes them from:
// megabytes of zeros after the scans' last blocks (a few kilobytes sent
// compressed), which the library passes over, buy no work, so such a file
// costs its decode little, through the downloader as in a view, and an
// ordinary thumbnail asked behind four of each shows soon. A file whose
// scans ask for more than all its bytes could pay is refused before its
// first scan, and one whose coefficients its scans' codes cannot pay for
// before any is held. Scans are weighed by what they cost the library, so
// honest photos in many scans are shown; arithmetic coding, whose work no
// byte pays for, is refused as browsers refuse it.
#include "platform/graphics/PictureDecoder.h"
#include "platform/ui/Label.h"
#include "platform/ui/PreviewController.h"
#include "platform/ui/RemoteImageView.h"
#include "platform/ui/Window.h"
#include "tests/support/AppTest.h"
#include "tests/support/ArithmeticJpegs.h"
#include "tests/support/CostWatch.h"
#include "tests/support/HostileJpegs.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/OneFilePreview.h"
#include "tests/support/QtReader.h"
#include "tests/support/RealPhotos.h"
#include "tests/support/ThumbnailBehindFour.h"
#include "tests/support/VoiceFixtures.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <algorithm>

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

QSize photoSize(const QByteArray& jpeg)
{
    QBuffer buffer;
    buffer.setData(jpeg);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer, "jpeg").size();
}

// The largest difference of any channel between two pictures of a size.
int largestDifference(const QImage& a, const QImage& b)
{
    const QImage left = a.convertToFormat(QImage::Format_RGB32);
    const QImage right = b.convertToFormat(QImage::Format_RGB32);
    int most = 0;
    for (int y = 0; y < left.height(); ++y)
        for (int x = 0; x < left.width(); ++x) {
            const QRgb p = left.pixel(x, y);
            const QRgb q = right.pixel(x, y);
            most = std::max(
                {most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return most;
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

// Files whose every block costs the library's arithmetic decoder a
// decision for each coefficient it passes (the last alone is nonzero), at
// next to no bits, and a progressive one with zeros after each of its 16
// scans, which its coefficients were paid from: each refused before its
// coefficients are held, through the downloader and in the preview (which
// says, as for every picture it cannot show, that it cannot), and an
// ordinary thumbnail asked behind four of each shows soon.
TEST_F(JpegScanWorkTest, ArithmeticCodingAndZerosAfterEachScanCostLittleEverywhere)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    QList<Case> cases;
    for (const testsupport::ArithmeticJpeg& jpeg : testsupport::arithmeticZeroRuns())
        cases.append({jpeg.name, jpeg.bytes});
    cases.append({"progressive12400-zeros-after-each.jpg",
                  testsupport::emptyScansThenZeros(QSize(12400, 12400), 15, false, 135'000, -1)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.bytes.size(), 10'000);
        server.onPath(QStringLiteral("/") + c.name, StandInReply::text(c.bytes, "image/jpeg"));
        {
            QWidget screen;
            plat::RemoteImageView view(QRect(0, 0, 100, 100), &screen);
            const voicetest::LogCapture log;
            testsupport::CostWatch cost;
            view.setImageURL(QUrl(server.baseUrl() + c.name));
            ASSERT_TRUE(testsupport::waitUntil([&] { return !view.isLoading(); }, 120000));
            cost.stop();
            std::printf("%s (%lld bytes) by the downloader: %s\n", c.name, qint64(c.bytes.size()),
                        qPrintable(cost.summary()));
            EXPECT_TRUE(view.image().isNull());
            EXPECT_TRUE(log.contains(QStringLiteral("picture refused"))) << log.lines().join('\n').toStdString();
            EXPECT_LT(cost.cpuMs(), testsupport::cpuAllowanceMs(kMostCpuMs));
            EXPECT_LT(cost.peakGrowthMb(), kMostGrowthMb);
        }
        testsupport::OneFilePreview source;
        source.path = homePath() + "/" + c.name;
        ASSERT_TRUE(voicetest::writeFile(source.path, c.bytes));
        plat::Window window;
        window.makeKeyAndVisible();
        testsupport::CostWatch cost;
        auto* preview = new plat::PreviewController;
        preview->setDataSource(&source);
        window.setRootViewController(preview);
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                return preview->shownKind() == plat::PreviewController::Kind::Unsupported || preview->isPictureReady();
            },
            120000));
        cost.stop();
        std::printf("%s in the preview: %s\n", c.name, qPrintable(cost.summary()));
        ASSERT_NE(preview->messageLabel(), nullptr);
        EXPECT_EQ(preview->messageLabel()->text(), QStringLiteral("无法预览此文件"));
        EXPECT_LT(cost.cpuMs(), testsupport::cpuAllowanceMs(kMostCpuMs));
        EXPECT_LT(cost.peakGrowthMb(), kMostGrowthMb);

        EXPECT_LT(testsupport::cpuMsUntilThumbnailBehindFour(server, c.name, c.bytes),
                  testsupport::cpuAllowanceMs(2000));
    }
}

// An honest photo coded arithmetically, as the JPEG library's own encoder
// writes it on request (no phone does), is refused as every picture the
// app does not show, at once: browsers and phones decode none.
TEST_F(JpegScanWorkTest, AnArithmeticPhotoIsRefusedAsUnsupported)
{
    const QByteArray photo = testsupport::realPhotoBytes({QSize(8064, 6048), "1x1", true, false, true});
    ASSERT_FALSE(photo.isEmpty()) << "cjpeg (libjpeg-turbo-progs, scripts/deps) made no photo";
    ASSERT_FALSE(testsupport::readWithQt(photo, "jpeg", QSize(1008, 756)).isNull());
    const voicetest::LogCapture log;
    const qint64 before = testsupport::threadCpuMs();
    plat::PictureDecoder::Refusal refusal = plat::PictureDecoder::Refusal::None;
    const QImage image = plat::PictureDecoder::decode(photo, "arithmetic48.jpg", {QSize(200, 200)}, &refusal);
    const qint64 spent = testsupport::threadCpuMs() - before;
    EXPECT_TRUE(image.isNull());
    EXPECT_EQ(refusal, plat::PictureDecoder::Refusal::NoPicture);
    EXPECT_TRUE(log.contains(QStringLiteral("arithmetic-coded"))) << log.lines().join('\n').toStdString();
    EXPECT_LT(spent, testsupport::cpuAllowanceMs(100));
}

// Photos as the JPEG library's own programs write them, in 68 scans, in
// 10, or in one scan for each component (losslessly from a baseline), and
// a smooth one (shades alone, under a megabyte for 48 MP) a scan for each
// component, a DC and an AC scan for each, and progressive as cjpeg writes
// it: their runs of empty blocks code it in some two bits a block. Each
// shown as a thumbnail through the downloader and at the preview's size
// (2,048 pixels on the long side), and within 1 of Qt's own reader's pixels.
TEST_F(JpegScanWorkTest, HonestManyScanPhotosAreShownAsQtShowsThem)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const testsupport::RealPhoto photo24{QSize(5656, 4242), "2x2", true};
    const testsupport::RealPhoto baseline48{QSize(8064, 6048), "2x2", false};
    const testsupport::RealPhoto smooth48{
        .size = QSize(8000, 6000), .sampling = "2x2", .progressive = false, .smooth = true};
    const testsupport::RealPhoto smoothProgressive48{
        .size = QSize(8000, 6000), .sampling = "2x2", .progressive = true, .smooth = true};
    const QList<Case> cases{
        {"24 MP 4:2:0 in 68 scans", testsupport::realPhotoRescanned(photo24, sixtyEightScans())},
        {"24 MP 4:2:0 in 10 scans", testsupport::realPhotoBytes(photo24)},
        {"48 MP 4:2:0 a scan a component", testsupport::realPhotoRescanned(baseline48, QStringLiteral("0;\n1;\n2;\n"))},
        {"smooth 48 MP 4:2:0 a scan a component",
         testsupport::realPhotoRescanned(smooth48, QStringLiteral("0: 0 63 0 0;\n1: 0 63 0 0;\n2: 0 63 0 0;\n"))},
        {"smooth 48 MP 4:2:0 a DC and an AC scan a component",
         testsupport::realPhotoRescanned(smooth48, QStringLiteral("0: 0 0 0 0;\n1: 0 0 0 0;\n2: 0 0 0 0;\n"
                                                                  "0: 1 63 0 0;\n1: 1 63 0 0;\n2: 1 63 0 0;\n"))},
        {"smooth 48 MP 4:2:0 progressive", testsupport::realPhotoBytes(smoothProgressive48)},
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

        // At a size the library reads at for both (a half, or a quarter of a
        // photo larger than is kept whole), with no scaling after.
        const QSize size = photoSize(c.bytes);
        const QSize read = size / (qint64(size.width()) * size.height() > plat::DecodeLimits::MostPixels ? 4 : 2);
        const QImage theirs = testsupport::readWithQt(c.bytes, "jpeg", read);
        const QImage ours = plat::PictureDecoder::decode(c.bytes, QString::fromLatin1(c.name), {read, 0});
        ASSERT_EQ(ours.size(), theirs.size());
        EXPECT_LE(largestDifference(ours, theirs), 1);
    }
}

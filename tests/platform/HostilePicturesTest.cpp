// JPEGs of a few hundred bytes that declare what would take gigabytes, or
// minutes, to decode are refused from their markers, wherever a picture from
// outside is decoded: by the image downloader, and by the file preview. Each
// costs the process little memory and time, and never holds its main thread.
// Progressive and scan-by-scan JPEGs of a photo's size still decode, and the
// JPEG library's own program refuses the same files at the same bounds.
#include "platform/graphics/PictureDecoder.h"
#include "platform/net/ImageDownloader.h"
#include "platform/ui/Label.h"
#include "platform/ui/PreviewController.h"
#include "platform/ui/RemoteImageView.h"
#include "platform/ui/Window.h"
#include "tests/support/AppTest.h"
#include "tests/support/CostWatch.h"
#include "tests/support/HostileJpegs.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/VoiceFixtures.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>

using testsupport::StandInReply;

namespace {

// Generous for a loaded machine: before the bounds these took 1.2 to 9 GB,
// 7 to 80 s, and held the main thread as long where it decoded.
constexpr double kMostGrowthMb = 200;
constexpr qint64 kMostMs = 1000;
constexpr qint64 kMostStallMs = 50;

void expectCheap(const testsupport::CostWatch& cost)
{
    std::printf("cost: %s\n", qPrintable(cost.summary()));
    EXPECT_LT(cost.peakGrowthMb(), kMostGrowthMb);
    EXPECT_LT(cost.elapsedMs(), kMostMs);
    EXPECT_LE(cost.longestStallMs(), kMostStallMs);
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

struct OneFile : plat::PreviewControllerDataSource {
    QString path;
    int numberOfPreviewItemsInPreviewController(plat::PreviewController*) override { return 1; }
    QUrl previewItemAtIndex(plat::PreviewController*, int) override { return QUrl::fromLocalFile(path); }
};

} // namespace

class HostilePicturesTest : public testsupport::AppTest {
protected:
    testsupport::HttpStandIn server;
};

TEST_F(HostilePicturesTest, TheDownloaderRefusesThemCheaply)
{
    for (const testsupport::HostileJpeg& jpeg : testsupport::hostileJpegs()) {
        SCOPED_TRACE(jpeg.name);
        ASSERT_FALSE(jpeg.bytes.isEmpty());
        server.onPath(QStringLiteral("/") + jpeg.name, StandInReply::text(jpeg.bytes, "image/jpeg"));
        const QUrl url(server.baseUrl() + jpeg.name);
        QPixmap placeholder(2, 2);
        placeholder.fill(Qt::blue);
        const voicetest::LogCapture log;
        QWidget screen;
        plat::RemoteImageView view(QRect(0, 0, 100, 100), &screen);
        view.setPlaceholderImage(placeholder);
        testsupport::CostWatch cost;
        view.setImageURL(url);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !view.isLoading(); }, 60000));
        cost.stop();
        EXPECT_EQ(view.image().cacheKey(), placeholder.cacheKey()) << "the placeholder stays";
        EXPECT_TRUE(log.contains(QStringLiteral("picture refused"))) << log.lines().join('\n').toStdString();
        expectCheap(cost);
    }
}

TEST_F(HostilePicturesTest, ThePreviewSaysItCannotShowThemAndNeverHoldsTheScreen)
{
    {
        // The screen's first build loads its fonts: not what is measured.
        OneFile text;
        text.path = homePath() + "/作业.txt";
        ASSERT_TRUE(writeFile(text.path, "明天交作业"));
        plat::Window window;
        auto* preview = new plat::PreviewController;
        preview->setDataSource(&text);
        window.setRootViewController(preview);
        window.makeKeyAndVisible();
        ASSERT_EQ(preview->shownKind(), plat::PreviewController::Kind::Text);
    }
    for (const testsupport::HostileJpeg& jpeg : testsupport::hostileJpegs()) {
        SCOPED_TRACE(jpeg.name);
        OneFile source;
        source.path = homePath() + "/" + jpeg.name;
        ASSERT_TRUE(writeFile(source.path, jpeg.bytes));
        plat::Window window;
        window.makeKeyAndVisible();
        QCoreApplication::processEvents();
        testsupport::CostWatch cost;
        auto* preview = new plat::PreviewController;
        preview->setDataSource(&source);
        window.setRootViewController(preview);
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return preview->shownKind() == plat::PreviewController::Kind::Unsupported; }, 60000));
        cost.stop();
        ASSERT_NE(preview->messageLabel(), nullptr);
        EXPECT_EQ(preview->messageLabel()->text(), QStringLiteral("无法预览此文件"));
        expectCheap(cost);
    }
}

// What still decodes: a progressive photo of 48 MP in colour (146 MB of
// coefficients, the most kept), JPEGs in a few scans, of a photo's size.
TEST_F(HostilePicturesTest, ProgressiveAndScanByScanPhotosStillDecode)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QSize shown; // to cover 200x200, at most a screen's size
    };
    const QList<Case> cases{
        {"progressive48.jpg", testsupport::declaringSize(testsupport::smallJpeg(true, false), QSize(8064, 6048)),
         QSize(267, 200)},
        {"progressive-grey.jpg", testsupport::declaringSize(testsupport::smallJpeg(true, true), QSize(6000, 4000)),
         QSize(300, 200)},
        {"threescans.jpg", testsupport::scanByScan(QSize(4000, 3000)), QSize(267, 200)},
        {"small.jpg", testsupport::smallJpeg(true, false), QSize(16, 16)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::PictureDecoder::Refusal refusal = plat::PictureDecoder::Refusal::TooLarge;
        const QImage image =
            plat::PictureDecoder::decode(c.bytes, QString::fromLatin1(c.name), {QSize(200, 200)}, &refusal);
        EXPECT_EQ(refusal, plat::PictureDecoder::Refusal::None);
        EXPECT_EQ(image.size(), c.shown);
    }
}

// The JPEG library's own decoder, told the same bounds (its memory limit at
// the decoder's, its scan limit the decoder's), refuses each of them too.
TEST_F(HostilePicturesTest, TheJpegLibrarysProgramRefusesThemAtTheSameBounds)
{
    const QString djpeg = QStandardPaths::findExecutable(QStringLiteral("djpeg"));
    ASSERT_FALSE(djpeg.isEmpty()) << "djpeg (libjpeg-turbo-progs, scripts/deps) is not installed";
    const QString memory = QStringLiteral("%1M").arg(plat::PictureDecoder::MostCoefficientBytes / 1'000'000);
    for (const testsupport::HostileJpeg& jpeg : testsupport::hostileJpegs()) {
        SCOPED_TRACE(jpeg.name);
        const QString path = homePath() + "/" + jpeg.name;
        ASSERT_TRUE(writeFile(path, jpeg.bytes));
        QProcess process;
        process.start(djpeg, {"-maxmemory", memory, "-maxscans", QString::number(plat::PictureDecoder::MostScans),
                              "-scale", "1/8", "-outfile", "/dev/null", path});
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 1) << process.readAllStandardError().toStdString();
        EXPECT_TRUE(plat::PictureDecoder::decode(jpeg.bytes, QString::fromLatin1(jpeg.name)).isNull());
    }
}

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
#include "tests/support/OneFilePreview.h"
#include "tests/support/RealPhotos.h"
#include "tests/support/ToolRun.h"
#include "tests/support/VoiceFixtures.h"

#include <QFile>
#include <QStandardPaths>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using testsupport::StandInReply;

namespace {

// Before the bounds these took 0.8 to 9 GB and 3 to 80 s of processor,
// and held the main thread as long where it decoded. What the process
// spends is measured in processor time, not on the clock, so a loaded
// machine does not fail the test.
constexpr double kMostGrowthMb = 20;
constexpr qint64 kMostCpuMs = 200;
constexpr qint64 kMostStallMs = 50;

void expectCheap(const testsupport::CostWatch& cost)
{
    std::printf("cost: %s\n", qPrintable(cost.summary()));
    EXPECT_LT(cost.peakGrowthMb(), kMostGrowthMb);
    EXPECT_LT(cost.cpuMs(), testsupport::cpuAllowanceMs(kMostCpuMs));
    EXPECT_LE(cost.longestStallMs(), testsupport::cpuAllowanceMs(kMostStallMs));
}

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
        testsupport::OneFilePreview text;
        text.path = homePath() + "/作业.txt";
        ASSERT_TRUE(voicetest::writeFile(text.path, "明天交作业"));
        plat::Window window;
        auto* preview = new plat::PreviewController;
        preview->setDataSource(&text);
        window.setRootViewController(preview);
        window.makeKeyAndVisible();
        ASSERT_EQ(preview->shownKind(), plat::PreviewController::Kind::Text);
    }
    for (const testsupport::HostileJpeg& jpeg : testsupport::hostileJpegs()) {
        SCOPED_TRACE(jpeg.name);
        testsupport::OneFilePreview source;
        source.path = homePath() + "/" + jpeg.name;
        ASSERT_TRUE(voicetest::writeFile(source.path, jpeg.bytes));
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

// What still decodes: real photos up to 48 MP, progressive with colour at
// full resolution (293 MB of coefficients, the most kept), at half width,
// and baseline, each within the bounds.
TEST_F(HostilePicturesTest, RealPhotosUpTo48MegapixelsOfAnySamplingDecode)
{
    QList<testsupport::RealPhoto> photos = testsupport::largeRealPhotos();
    photos += {{QSize(4000, 3000), "2x2", false}, {QSize(4000, 3000), "2x2", true}};
    for (const testsupport::RealPhoto& photo : photos) {
        const QString name = testsupport::realPhotoName(photo);
        SCOPED_TRACE(qPrintable(name));
        const QByteArray bytes = testsupport::realPhotoBytes(photo);
        ASSERT_FALSE(bytes.isEmpty()) << "cjpeg (libjpeg-turbo-progs, scripts/deps) made no photo";
        plat::PictureDecoder::Refusal refusal = plat::PictureDecoder::Refusal::TooLarge;
        const QImage image = plat::PictureDecoder::decode(bytes, name, {QSize(200, 200)}, &refusal);
        EXPECT_EQ(refusal, plat::PictureDecoder::Refusal::None);
        EXPECT_EQ(image.size(), QSize(267, 200));
        // The picture's shades come through the scaling: red grows left to
        // right, green top to bottom.
        EXPECT_LT(image.pixelColor(10, 100).red(), image.pixelColor(256, 100).red());
        EXPECT_LT(image.pixelColor(133, 10).green(), image.pixelColor(133, 190).green());
    }
}

// The JPEG library's own decoder, told the same bounds (its memory limit at
// the decoder's, its scan limit the decoder's, and a premature end of data
// fatal), refuses each of them too.
TEST_F(HostilePicturesTest, TheJpegLibrarysProgramRefusesThemAtTheSameBounds)
{
    const QString djpeg = QStandardPaths::findExecutable(QStringLiteral("djpeg"));
    ASSERT_FALSE(djpeg.isEmpty()) << "djpeg (libjpeg-turbo-progs, scripts/deps) is not installed";
    const QString memory = QStringLiteral("%1M").arg(plat::DecodeLimits::MostJpegBytes / 1'000'000);
    for (const testsupport::HostileJpeg& jpeg : testsupport::hostileJpegs()) {
        SCOPED_TRACE(jpeg.name);
        const QString path = homePath() + "/" + jpeg.name;
        ASSERT_TRUE(voicetest::writeFile(path, jpeg.bytes));
        const testsupport::ToolRun run =
            testsupport::runTool(djpeg,
                                 {"-maxmemory", memory, "-maxscans", QString::number(plat::DecodeLimits::MostScans),
                                  "-strict", "-scale", "1/8", "-outfile", "/dev/null", path},
                                 {}, 60000);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        EXPECT_TRUE(plat::PictureDecoder::decode(jpeg.bytes, QString::fromLatin1(jpeg.name)).isNull());
    }
}

// Large decodes wait for their turn on threads of the decoder's own: while
// four real 30 MP progressive photos (each holding more than the large
// decodes' budget, so one at a time) are decoded, the process's shared pool
// holds none of them, and a thumbnail asked after them shows before the
// second of them is done.
TEST_F(HostilePicturesTest, LargeDecodesHoldNeitherTheSharedPoolNorAThumbnail)
{
    const QByteArray large = testsupport::realPhotoBytes(testsupport::largeRealPhotos().first());
    ASSERT_FALSE(large.isEmpty());
    QImage photo(400, 300, QImage::Format_RGB32);
    photo.fill(QColor(40, 140, 200));
    server.onPath(QStringLiteral("/thumbnail.jpg"),
                  StandInReply::text(testsupport::jpegOf(photo, false, 90), "image/jpeg"));
    QWidget screen;
    std::vector<std::unique_ptr<plat::RemoteImageView>> photos;
    for (int i = 0; i < 4; ++i) {
        const QString path = QStringLiteral("/photo%1.jpg").arg(i);
        server.onPath(path, StandInReply::text(large, "image/jpeg"));
        photos.push_back(std::make_unique<plat::RemoteImageView>(QRect(0, 0, 100, 100), &screen));
        photos.back()->setImageURL(QUrl(server.baseUrl() + path.mid(1)));
    }
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            for (int i = 0; i < 4; ++i)
                if (server.requestsTo(QStringLiteral("/photo%1.jpg").arg(i)).isEmpty())
                    return false;
            return true;
        },
        20000));
    plat::RemoteImageView thumbnail(QRect(0, 0, 100, 75), &screen);
    thumbnail.setImageURL(QUrl(server.baseUrl() + "thumbnail.jpg"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !thumbnail.isLoading(); }, 60000));
    EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0) << "no decode waits on the shared pool";
    const auto done = std::count_if(photos.begin(), photos.end(), [](const auto& view) { return !view->isLoading(); });
    EXPECT_LE(done, 1) << "the thumbnail waited for no more than the decode under way";
    EXPECT_EQ(thumbnail.image().toImage().pixelColor(50, 50).blue(), 200);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return std::none_of(photos.begin(), photos.end(), [](const auto& view) { return view->isLoading(); }); },
        120000));
    for (const auto& view : photos)
        EXPECT_EQ(view->image().width(), 267) << "each photo shows, scaled to cover its room";
}

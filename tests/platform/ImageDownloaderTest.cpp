#include "platform/net/ImageDownloader.h"
#include "platform/foundation/AppFolders.h"
#include "platform/net/HttpClient.h"
#include "platform/net/PictureFile.h"
#include "platform/ui/RemoteImageView.h"
#include "tests/support/AppTest.h"
#include "tests/support/FullDisk.h"
#include "tests/support/HostileReplies.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/PicturesOfSize.h"
#include "tests/support/VoiceFixtures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>

using testsupport::StandInReply;

namespace {

QByteArray pngOf(const QColor& colour)
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QColor colourOf(const QPixmap& picture)
{
    return picture.toImage().pixelColor(0, 0);
}

} // namespace

class ImageDownloaderTest : public testsupport::AppTest {
protected:
    testsupport::HttpStandIn server;
};

TEST_F(ImageDownloaderTest, AViewShowsItsPlaceholderUntilThePictureArrivesWhichIsFetchedOnce)
{
    server.onPath("/a.png", StandInReply::text(pngOf(Qt::red), "image/png"));
    QPixmap placeholder(2, 2);
    placeholder.fill(Qt::blue);

    plat::RemoteImageView view(QRect(0, 0, 40, 40), nullptr);
    view.setPlaceholderImage(placeholder);
    const QUrl url(server.baseUrl() + "a.png");
    view.setImageURL(url);
    EXPECT_EQ(colourOf(view.image()), QColor(Qt::blue));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !view.isLoading(); }));
    EXPECT_EQ(colourOf(view.image()), QColor(Qt::red));
    EXPECT_TRUE(QFile::exists(plat::ImageDownloader::shared().diskCachePath(url)));

    // A second view and a fresh memory cache still need no second download.
    plat::ImageDownloader::shared().clearMemory();
    plat::RemoteImageView other(QRect(0, 0, 40, 40), nullptr);
    other.setImageURL(url);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !other.isLoading(); }));
    EXPECT_EQ(colourOf(other.image()), QColor(Qt::red));
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(ImageDownloaderTest, FailuresKeepThePlaceholderAndMemoryOnlyPicturesStayOffDisk)
{
    server.onPath("/broken.png", StandInReply::text("not a picture", "image/png"));
    server.onPath("/missing.png", StandInReply::text("", "text/plain", 404));
    server.onPath("/m.png", StandInReply::text(pngOf(Qt::green), "image/png"));
    QPixmap placeholder(2, 2);
    placeholder.fill(Qt::blue);

    for (const char* path : {"broken.png", "missing.png"}) {
        plat::RemoteImageView view(QRect(0, 0, 40, 40), nullptr);
        view.setPlaceholderImage(placeholder);
        view.setImageURL(QUrl(server.baseUrl() + path));
        ASSERT_TRUE(testsupport::waitUntil([&] { return !view.isLoading(); })) << path;
        EXPECT_EQ(colourOf(view.image()), QColor(Qt::blue)) << path;
    }

    const QUrl memoryOnly(server.baseUrl() + "m.png");
    QPixmap got;
    plat::ImageDownloader::shared().loadImage(
        memoryOnly, [&](const QPixmap& image) { got = image; }, plat::ImageDownloader::CacheOption::MemoryOnly);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !got.isNull(); }));
    EXPECT_FALSE(QFile::exists(plat::ImageDownloader::shared().diskCachePath(memoryOnly)));

    // A plain picture set while a download is on its way wins over it.
    server.onPath("/late.png", StandInReply::text(pngOf(Qt::red), "image/png").delayed(100));
    const QUrl late(server.baseUrl() + "late.png");
    plat::RemoteImageView view(QRect(0, 0, 40, 40), nullptr);
    view.setImageURL(late);
    view.setPicture(placeholder);
    // A second request shares the download, so when it is answered the
    // view's own answer was due too.
    bool answered = false;
    plat::ImageDownloader::shared().loadImage(late, [&](const QPixmap&) { answered = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return answered; }));
    EXPECT_EQ(colourOf(view.image()), QColor(Qt::blue));
}

TEST_F(ImageDownloaderTest, EmptyingBothCachesFetchesThePictureAgainWhileShownPicturesStay)
{
    server.onPath("/c.png", StandInReply::text(pngOf(Qt::red), "image/png"));
    const QUrl url(server.baseUrl() + "c.png");
    plat::RemoteImageView view(QRect(0, 0, 40, 40), nullptr);
    view.setImageURL(url);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !view.isLoading(); }));
    ASSERT_TRUE(QFile::exists(plat::ImageDownloader::shared().diskCachePath(url)));

    plat::ImageDownloader::shared().clearDisk();
    plat::ImageDownloader::shared().clearDisk(); // emptying an empty cache is harmless
    plat::ImageDownloader::shared().clearMemory();
    EXPECT_FALSE(QFile::exists(plat::ImageDownloader::shared().diskCachePath(url)));
    EXPECT_TRUE(plat::ImageDownloader::shared().cachedImage(url).isNull());
    EXPECT_EQ(colourOf(view.image()), QColor(Qt::red));

    plat::RemoteImageView again(QRect(0, 0, 40, 40), nullptr);
    again.setImageURL(url);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !again.isLoading(); }));
    EXPECT_EQ(colourOf(again.image()), QColor(Qt::red));
    EXPECT_EQ(server.requestCount(), 2);
}

// A picture whose bytes never end, are announced beyond any photo, or come
// one at a time: the view keeps its placeholder and nothing is cached.
TEST_F(ImageDownloaderTest, APictureWithoutEndOrThatTricklesGivesNoPictureAndIsStopped)
{
    const testsupport::ShortRequestDeadline deadline(1500);
    const QList<QPair<const char*, StandInReply>> cases{
        {"without-end.png", testsupport::endlessBody("image/png")},
        {"five-gigabytes.png", testsupport::claimsFiveGigabytes("image/png")},
        {"trickle.png", testsupport::trickle("image/png", 100)},
    };
    QPixmap placeholder(2, 2);
    placeholder.fill(Qt::blue);
    for (const auto& [name, reply] : cases) {
        SCOPED_TRACE(name);
        const qsizetype ended = server.endedStreams().size();
        server.onPath(QStringLiteral("/") + name, reply);
        const QUrl url(server.baseUrl() + name);
        plat::RemoteImageView view(QRect(0, 0, 40, 40), nullptr);
        view.setPlaceholderImage(placeholder);
        view.setImageURL(url);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !view.isLoading(); }, 20000));
        EXPECT_EQ(colourOf(view.image()), QColor(Qt::blue));
        EXPECT_FALSE(QFile::exists(plat::ImageDownloader::shared().diskCachePath(url)));
        ASSERT_TRUE(testsupport::waitUntil([&] { return server.endedStreams().size() > ended; }, 10000));
        EXPECT_LT(server.endedStreams().last(), testsupport::kEndlessBodyBytes);
    }
}

// A picture sent as fast as the link allows, after a redirect and in chunks,
// while the main thread is busy: it is read no further than a picture's
// bound, and the view keeps its placeholder.
TEST_F(ImageDownloaderTest, AFloodedPictureAfterARedirectIsReadNoFurtherThanItsBound)
{
    server.onPath("/flood.png", testsupport::endlessChunks("image/png", 256LL * 1024 * 1024));
    server.onPath("/moved.png", testsupport::redirectTo("/flood.png"));
    QPixmap placeholder(2, 2);
    placeholder.fill(Qt::blue);
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        const qsizetype ended = server.endedStreams().size();
        const qint64 from = server.streamedBytes();
        const QUrl url(server.baseUrl() + QStringLiteral("moved.png?try=%1").arg(attempt));
        plat::RemoteImageView view(QRect(0, 0, 40, 40), nullptr);
        view.setPlaceholderImage(placeholder);
        view.setImageURL(url);
        ASSERT_TRUE(testsupport::waitUntil([&] { return server.streamedBytes() > from; }, 10000));
        testsupport::busyWhileServerStreams(server, from,
                                            plat::ReplyLimits::PictureBytes + testsupport::kSocketBufferBytes);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !view.isLoading(); }, 20000));
        EXPECT_EQ(colourOf(view.image()), QColor(Qt::blue));
        ASSERT_TRUE(testsupport::waitUntil([&] { return server.endedStreams().size() > ended; }, 10000));
        EXPECT_LT(server.endedStreams().last(), plat::ReplyLimits::PictureBytes + testsupport::kSocketBufferBytes);
    }
}

// A picture that cannot be cached on disk is still shown, and leaves no
// empty file in the cache to be shown as nothing later.
// A picture sent compressed, without a length: whole, it shows; closed
// before its compressed stream ends, it is no picture (a cut photo used to
// show, its lower part grey) and nothing of it is cached.
TEST_F(ImageDownloaderTest, ACompressedPictureClosedBeforeItsStreamEndsShowsNoPicture)
{
    // Red on top; noise below, so the photo is large and a cut leaves its
    // top readable.
    QImage photo(160, 160, QImage::Format_RGB32);
    photo.fill(Qt::red);
    QRandomGenerator noise(67);
    for (int y = 40; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, noise.generate() | 0xff000000u);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(photo.save(&buffer, "JPEG", 90));
    const QByteArray gzip = testsupport::gzipOf(jpeg);
    const auto closedAfter = [](const QByteArray& body) {
        return StandInReply::rawBytes("HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Encoding: gzip\r\n"
                                      "Connection: close\r\n\r\n"
                                      + body);
    };
    const QList<std::tuple<const char*, StandInReply, bool>> cases{
        {"whole.jpg", closedAfter(gzip), true},
        {"cut.jpg", closedAfter(gzip.left(gzip.size() * 3 / 4)), false},
    };
    QPixmap placeholder(2, 2);
    placeholder.fill(Qt::blue);
    for (const auto& [name, reply, whole] : cases) {
        SCOPED_TRACE(name);
        server.onPath(QStringLiteral("/") + name, reply);
        const QUrl url(server.baseUrl() + name);
        plat::RemoteImageView view(QRect(0, 0, 40, 40), nullptr);
        view.setPlaceholderImage(placeholder);
        view.setImageURL(url);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !view.isLoading(); }));
        if (whole) {
            EXPECT_GT(colourOf(view.image()).red(), 200);
            EXPECT_LT(colourOf(view.image()).blue(), 60);
            EXPECT_TRUE(QFile::exists(plat::ImageDownloader::shared().diskCachePath(url)));
        } else {
            EXPECT_EQ(colourOf(view.image()), QColor(Qt::blue));
            EXPECT_FALSE(QFile::exists(plat::ImageDownloader::shared().diskCachePath(url)));
        }
    }
}

TEST_F(ImageDownloaderTest, FullDiskShowsThePictureAndCachesNoEmptyFile)
{
    server.onPath("/a.png", StandInReply::text(pngOf(Qt::red), "image/png"));
    const QUrl url(server.baseUrl() + "a.png");
    plat::RemoteImageView view(QRect(0, 0, 40, 40), nullptr);
    {
        testsupport::FullDisk full;
        view.setImageURL(url);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !view.isLoading(); }));
    }
    EXPECT_EQ(colourOf(view.image()), QColor(Qt::red));
    EXPECT_FALSE(QFile::exists(plat::ImageDownloader::shared().diskCachePath(url)));
}

// Files of pictures a killed app was fetching go at the next start and when
// the cache is emptied; the file of a picture on its way now stays, and
// goes once nobody waits for it.
TEST_F(ImageDownloaderTest, LeftoverPictureFilesGoWhileTheFileOfAPictureOnItsWayStays)
{
    constexpr qint64 kComing = 1024 * 1024;
    server.onPath("/coming.jpg", StandInReply::stream("HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: "
                                                          + QByteArray::number(2 * kComing) + "\r\n\r\n",
                                                      QByteArray(64 * 1024, '\xff'), kComing));
    const QDir folder(plat::AppFolders::temporary() + QStringLiteral("/Pictures"));
    const auto sizes = [&] {
        QMap<QString, qint64> found;
        for (const QFileInfo& file : folder.entryInfoList(QDir::Files))
            found.insert(file.fileName(), file.size());
        return found;
    };
    const quint64 id =
        plat::ImageDownloader::shared().loadImage(QUrl(server.baseUrl() + "coming.jpg"), [](const QPixmap&) {});
    // Its last bytes may wait in the transfer's buffer for more to come.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const QList<qint64> written = sizes().values();
        return written.size() == 1 && written.first() >= kComing / 2;
    })) << "the picture's file did not fill";
    const QString ours = sizes().firstKey();
    const qint64 written = sizes().first();

    const struct {
        const char* when;
        std::function<void()> act;
    } cases[] = {
        {"the next start", [] { plat::PictureFile::removeLeftovers(); }},
        {"emptying the cache", [] { plat::ImageDownloader::shared().clearDisk(); }},
    };
    for (const auto& c : cases) {
        for (const QString& name : {QStringLiteral("0123456789abcdef0123456789abcdef-1"), ours + QStringLiteral("7")}) {
            QFile leftover(folder.filePath(name));
            ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
            leftover.write(QByteArray(300 * 1024, 'x'));
        }
        c.act();
        const QMap<QString, qint64> left = sizes();
        EXPECT_EQ(left.keys().join(' ').toStdString(), ours.toStdString()) << c.when;
        EXPECT_GE(left.value(ours), written) << c.when;
    }

    plat::ImageDownloader::shared().cancel(id);
    EXPECT_TRUE(testsupport::waitUntil([&] { return sizes().isEmpty(); })) << "the cancelled picture left its file";
}

// A picture asked for at a size comes scaled down to the smallest size that
// covers it, keeping its shape, never scaled up; each size is kept in memory
// on its own, and the download is made once whatever the sizes asked.
TEST_F(ImageDownloaderTest, APictureAskedAtASizeComesScaledToCoverItAndIsFetchedOnce)
{
    QImage big(400, 300, QImage::Format_RGB32);
    big.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    big.save(&buffer, "PNG");
    server.onPath("/big.png", StandInReply::text(bytes, "image/png"));
    const QUrl url(server.baseUrl() + "big.png");

    struct Case {
        QSize asked;
        QSize got;
    };
    const QList<Case> cases{
        {QSize(100, 100), QSize(134, 100)}, // the height decides
        {QSize(200, 50), QSize(200, 150)},  // the width decides
        {QSize(1000, 1000), QSize(400, 300)}, {QSize(), QSize(400, 300)},
        {QSize(100, 100), QSize(134, 100)}, // from memory
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1x%2").arg(c.asked.width()).arg(c.asked.height()).toStdString());
        QPixmap got;
        plat::ImageDownloader::shared().loadImage(
            url, [&](const QPixmap& image) { got = image; }, plat::ImageDownloader::CacheOption::MemoryAndDisk,
            c.asked);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !got.isNull(); }));
        EXPECT_EQ(got.size(), c.got);
        EXPECT_EQ(colourOf(got), QColor(Qt::red));
    }
    EXPECT_EQ(server.requestCount(), 1);

    // A view that asks at its own size gets the picture at that size.
    plat::ImageDownloader::shared().clearMemory();
    plat::RemoteImageView view(QRect(0, 0, 60, 60), nullptr);
    view.setDecodesAtViewSize(true);
    view.setImageURL(url);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !view.isLoading(); }));
    EXPECT_EQ(view.image().size(), QSize(80, 60));
    EXPECT_EQ(server.requestCount(), 1);
}

// A picture from a server is decoded no larger than its view shows it: one
// that must be decoded whole and claims more pixels than a phone's photo (a
// spoiled PNG of 100 kB that would decode to 125 MB) is refused from its
// header, with a log line and the placeholder left; others, JPEG photos of
// any size among them, come scaled to cover twice the view, or to a
// screen's size when the view has none yet.
TEST_F(ImageDownloaderTest, APictureFromTheServerIsDecodedNoLargerThanItsViewShowsIt)
{
    struct Case {
        const char* name;
        QSize pixels;
        QSize view;
        QSize shown; // invalid: the placeholder stays
    };
    const QList<Case> cases{
        {"spoiled.png", QSize(5600, 5600), QSize(50, 50), QSize()},
        {"strip.png", QSize(300, 90000), QSize(50, 50), QSize()},
        {"photo.png", QSize(640, 480), QSize(100, 80), QSize(214, 160)},
        {"icon.png", QSize(60, 40), QSize(100, 80), QSize(60, 40)},
        {"big.png", QSize(3000, 2000), QSize(0, 0), QSize(2048, 1365)},
        // Phone photos past 24 MP decode scaled, as a thumbnail and as the
        // full view (no size: a screen's).
        {"camera26.jpg", QSize(6240, 4160), QSize(100, 100), QSize(300, 200)},
        {"phone48.jpg", QSize(8000, 6000), QSize(0, 0), QSize(2048, 1536)},
        {"phone50.jpg", QSize(8160, 6144), QSize(100, 100), QSize(266, 200)},
        {"panorama36.jpg", QSize(12000, 3000), QSize(0, 0), QSize(2048, 512)},
    };
    QPixmap placeholder(2, 2);
    placeholder.fill(Qt::blue);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool large = qint64(c.pixels.width()) * c.pixels.height() > 1'000'000;
        const bool jpeg = QByteArray(c.name).endsWith(".jpg");
        server.onPath(QStringLiteral("/") + c.name,
                      jpeg ? StandInReply::text(testsupport::jpegOfSize(c.pixels), "image/jpeg")
                           : StandInReply::text(testsupport::pngOfSize(c.pixels, QColor(Qt::red), large), "image/png"));
        const QUrl url(server.baseUrl() + c.name);
        const voicetest::LogCapture log;
        QWidget screen;
        plat::RemoteImageView view(QRect(QPoint(0, 0), c.view), &screen);
        view.setPlaceholderImage(placeholder);
        view.setImageURL(url);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !view.isLoading(); }, 20000));
        if (!c.shown.isValid()) {
            EXPECT_EQ(view.image().size(), QSize(2, 2));
            EXPECT_EQ(colourOf(view.image()), QColor(Qt::blue));
            EXPECT_FALSE(QFile::exists(plat::ImageDownloader::shared().diskCachePath(url)));
            EXPECT_TRUE(log.contains(QStringLiteral("picture refused"))) << log.lines().join('\n').toStdString();
        } else {
            EXPECT_EQ(view.image().size(), c.shown);
            EXPECT_NE(colourOf(view.image()), QColor(Qt::blue));
            // Read again from the disk cache, it comes at the same size.
            plat::ImageDownloader::shared().clearMemory();
            QPixmap again;
            plat::ImageDownloader::shared().loadImage(
                url, [&](const QPixmap& picture) { again = picture; },
                plat::ImageDownloader::CacheOption::MemoryAndDisk, c.view.isEmpty() ? QSize() : c.view * 2);
            ASSERT_TRUE(testsupport::waitUntil([&] { return !again.isNull(); }));
            EXPECT_EQ(again.size(), c.shown);
        }
    }
}

// A view that grows past what its picture was decoded for asks for it again
// at its new size, from the caches, showing the smaller one until then.
TEST_F(ImageDownloaderTest, AViewThatGrowsGetsItsPictureAgainAtItsNewSize)
{
    server.onPath("/photo.png", StandInReply::text(testsupport::pngOfSize(QSize(640, 480)), "image/png"));
    QWidget screen;
    screen.resize(320, 480);
    screen.show();
    plat::RemoteImageView view(QRect(0, 0, 50, 50), &screen);
    view.show();
    view.setImageURL(QUrl(server.baseUrl() + "photo.png"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !view.isLoading(); }));
    EXPECT_EQ(view.image().size(), QSize(134, 100));

    view.resize(40, 40); // smaller: the picture it has serves
    EXPECT_FALSE(view.isLoading());
    view.resize(320, 240);
    EXPECT_EQ(view.image().size(), QSize(134, 100)) << "shown until the larger one comes";
    ASSERT_TRUE(testsupport::waitUntil([&] { return !view.isLoading(); }));
    EXPECT_EQ(view.image().size(), QSize(640, 480));
    EXPECT_EQ(server.requestCount(), 1);
}

// A picture request says who asks, as the app's HTTP client does: some
// servers and CDNs refuse a request without a User-Agent.
TEST_F(ImageDownloaderTest, APictureRequestCarriesTheAppsUserAgent)
{
    server.onPath("/who.png", StandInReply::text(pngOf(Qt::red), "image/png"));
    QPixmap got;
    plat::ImageDownloader::shared().loadImage(QUrl(server.baseUrl() + "who.png"),
                                              [&](const QPixmap& image) { got = image; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return !got.isNull(); }));
    const QList<testsupport::StandInRequest> asked = server.requestsTo("/who.png");
    ASSERT_EQ(asked.size(), 1);
    const QByteArray app = plat::HttpClient().defaultHeader("User-Agent");
    ASSERT_FALSE(app.isEmpty());
    EXPECT_EQ(asked[0].header("User-Agent").toStdString(), app.toStdString());
}

// The decoder's threads are shared fairly: pictures waiting for them are
// taken a sender's cheapest first and each sender (the requester a screen
// names) in turn, so an ordinary thumbnail is never held behind a hundred
// costly pictures of one sender, whether another sender's or its own.
#include "platform/net/ImageDownloader.h"
#include "tests/support/AppTest.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/PicturesOfSize.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>

using plat::ImageAsker;
using plat::ImageDownloader;
using testsupport::StandInReply;

namespace {

constexpr int kCostly = 100;

class DecodeTurnsTest : public testsupport::AppTest {
protected:
    testsupport::HttpStandIn sender;
    testsupport::HttpStandIn other;
};

} // namespace

// A hundred costly pictures (photos of 2.25 MP stored as PNG, some 2 MB
// each) of one sender are in the downloader's disk cache, and a grid asks
// for all of them at once; then an ordinary thumbnail is asked, from
// another sender or from the same one. At most the decodes under way and
// one more round of the threads come before it (counted, not timed); every
// picture asked is still shown, once.
TEST_F(DecodeTurnsTest, AThumbnailAskedAfterAHundredCostlyPicturesOfOneSenderComesBeforeAllButAFew)
{
    const QByteArray costly = testsupport::photoOfSize(QSize(1500, 1500), "PNG", -1, 3);
    ASSERT_GT(costly.size(), 1'000'000);
    QImage small(120, 90, QImage::Format_RGB32);
    small.fill(QColor(40, 140, 200));
    const QByteArray thumbnail = testsupport::encodedPicture(small, "PNG", -1);
    const int threads = std::clamp(QThread::idealThreadCount(), 2, 4);
    const ImageAsker costlySender{QStringLiteral("sender")};
    struct Case {
        const char* name;
        testsupport::HttpStandIn* thumbnailHost;
        const char* requester;
    };
    const Case cases[] = {{"from another sender", &other, "other"}, {"from the same sender", &sender, "sender"}};
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        // On disk as the downloader keeps them: one file, linked under
        // each address's name.
        QString first;
        const auto cache = [&](const QUrl& url, const QByteArray& bytes) {
            const QString path = ImageDownloader::shared().diskCachePath(url);
            QDir().mkpath(QFileInfo(path).path());
            if (bytes == costly && !first.isEmpty())
                return ::link(QFile::encodeName(first).constData(), QFile::encodeName(path).constData()) == 0;
            QFile file(path);
            const bool written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
            if (bytes == costly)
                first = path;
            return written;
        };
        auto shown = std::make_shared<int>(0);
        auto ended = std::make_shared<int>(0);
        for (int i = 0; i < kCostly; ++i) {
            const QUrl url(sender.baseUrl() + QStringLiteral("round%1/costly%2.png").arg(round).arg(i));
            ASSERT_TRUE(cache(url, costly));
            ImageDownloader::shared().loadImage(
                url,
                [shown, ended](const QPixmap& got) {
                    ++*ended;
                    *shown += got.isNull() ? 0 : 1;
                },
                ImageDownloader::CacheOption::MemoryAndDisk, QSize(100, 75), costlySender);
        }
        const QUrl url(c.thumbnailHost->baseUrl() + QStringLiteral("round%1/thumbnail.png").arg(round));
        ASSERT_TRUE(cache(url, thumbnail));
        int before = -1;
        QPixmap got;
        const ImageAsker thumbnailSender{QString::fromLatin1(c.requester)};
        ImageDownloader::shared().loadImage(
            url,
            [&](const QPixmap& picture) {
                before = *ended;
                got = picture;
            },
            ImageDownloader::CacheOption::MemoryAndDisk, QSize(100, 75), thumbnailSender);
        ASSERT_TRUE(testsupport::waitUntil([&] { return before >= 0; }, 120000));
        std::printf("%s: %d of %d costly pictures shown before the thumbnail\n", c.name, before, kCostly);
        EXPECT_FALSE(got.isNull());
        EXPECT_EQ(got.toImage().pixelColor(50, 37), QColor(40, 140, 200));
        EXPECT_LE(before, 2 * threads) << "the thumbnail waited behind the costly pictures";
        ASSERT_TRUE(testsupport::waitUntil([&] { return *ended == kCostly; }, 300000));
        EXPECT_EQ(*shown, kCostly);
        EXPECT_EQ(sender.requestCount() + other.requestCount(), 0) << "everything came from the disk cache";
    }
}

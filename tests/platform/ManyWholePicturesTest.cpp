// Many whole pictures asked at once through the picture downloader: every
// one is shown, and the process's memory stays bounded while they come.
// The asking runs in a process of its own, whose peak memory is counted.

#include "platform/net/ImageDownloader.h"
#include "tests/support/AppTest.h"
#include "tests/support/ChildPeakMemory.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/PicturesOfSize.h"
#include "tests/support/RealPhotos.h"
#include "tests/support/SanitizerSlowdown.h"

#include <QFile>
#include <QPixmap>

namespace {

constexpr const char* kPngPath = "VZ_TEST_WHOLE_PNG";
constexpr const char* kPhotoPath = "VZ_TEST_WHOLE_PHOTO";
constexpr int kEachKind = 100;
// The whole process: the app's libraries (some 30 MB), the server of the
// test, and every picture under way.
constexpr double kMostPeakMb = 300;

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A server that sends its one copy of `bytes` for every address and closes
// the connection after it (a copy for each reply would count in the peak).
testsupport::StandInReply whole(const QByteArray& bytes, const QByteArray& type)
{
    return testsupport::StandInReply::stream("HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: "
                                                 + QByteArray::number(bytes.size()) + "\r\nConnection: close\r\n\r\n",
                                             bytes, bytes.size());
}

} // namespace

class ManyWholePicturesTest : public testsupport::AppTest {};

PEER_TEST_F(ManyWholePicturesTest, AsksForThemAll)
{
    const QByteArray png = fileBytes(qEnvironmentVariable(kPngPath));
    const QByteArray photo = fileBytes(qEnvironmentVariable(kPhotoPath));
    ASSERT_FALSE(png.isEmpty());
    ASSERT_FALSE(photo.isEmpty());
    testsupport::HttpStandIn pngs;
    pngs.setFallback(whole(png, "image/png"));
    testsupport::HttpStandIn photos;
    photos.setFallback(whole(photo, "image/jpeg"));
    int answered = 0;
    int shown = 0;
    const auto count = [&](const QPixmap& picture) {
        ++answered;
        shown += picture.isNull() ? 0 : 1;
    };
    for (int i = 0; i < kEachKind; ++i) {
        plat::ImageDownloader::shared().loadImage(QUrl(pngs.baseUrl() + QStringLiteral("p%1.png").arg(i)), count,
                                                  plat::ImageDownloader::CacheOption::MemoryOnly);
        plat::ImageDownloader::shared().loadImage(QUrl(photos.baseUrl() + QStringLiteral("p%1.jpg").arg(i)), count,
                                                  plat::ImageDownloader::CacheOption::MemoryOnly);
    }
    testsupport::waitUntil([&] { return answered == 2 * kEachKind; }, 600000);
    testsupport::tellPeerParent(QStringLiteral("SHOWN %1 PEAK %2")
                                    .arg(shown)
                                    .arg(testsupport::statusKb(QStringLiteral("/proc/self/status"), "VmHWM:")));
}

TEST_F(ManyWholePicturesTest, AHundredPngsAndAHundredPhotosAtOnceAreAllShownWithinABoundedPeak)
{
    // 24 MP PNGs of a photo's noise (some 16 MB each) and 12 MP phone
    // photos; made here, so that making them does not count in the peak.
    const QString png = homePath() + QStringLiteral("/whole.png");
    {
        QFile file(png);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(testsupport::photoOfSize(QSize(6000, 4000), "PNG", -1, 2));
    }
    const QString photo = testsupport::realPhotoPath({QSize(4000, 3000), "2x2", false});
    ASSERT_FALSE(photo.isEmpty());

    testsupport::PeerProcess asker;
    QProcessEnvironment environment;
    environment.insert(QString::fromLatin1(kPngPath), png);
    environment.insert(QString::fromLatin1(kPhotoPath), photo);
    ASSERT_TRUE(asker.start(QStringLiteral("ManyWholePicturesTest.AsksForThemAll"), environment));
    const QStringList report = asker.waitForReport("SHOWN ", 600000).split(QLatin1Char(' '));
    EXPECT_TRUE(asker.waitForExit());
    ASSERT_EQ(report.size(), 3) << report.join(QLatin1Char(' ')).toStdString() << asker.errors().right(2000).data();
    EXPECT_EQ(report[0].toInt(), 2 * kEachKind) << asker.errors().right(3000).data();
    EXPECT_LT(report[2].toDouble() / 1024, testsupport::memoryAllowanceMb(kMostPeakMb));
}

// On a full disk a picture comes into memory instead of its file: it is then
// charged to the budget of replies in memory as its bytes come, as any reply
// held there is. Two hosts that send large pictures (one at once and then
// falling silent, one at a steady pace) cannot make the process hold more
// than that budget, while honest pictures and a screen's list arrive beside
// them through the app's own picture downloader and HTTP client; the large
// ones wait for room or end by their own rules, and every byte charged comes
// back. A disk that fills while pictures come fails them with its reason,
// and pictures held in memory leave room for a screen's answer.
#include "platform/net/HttpActivity.h"
#include "platform/net/HttpClient.h"
#include "platform/net/ImageDownloader.h"
#include "platform/net/ReplyLimits.h"
#include "tests/support/AppTest.h"
#include "tests/support/CostWatch.h"
#include "tests/support/FullDisk.h"
#include "tests/support/HonestReplies.h"
#include "tests/support/HostileReplies.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/PicturesOfSize.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using plat::HttpClient;
using plat::HttpError;
using plat::HttpResponse;
using plat::ImageDownloader;
using testsupport::HttpStandIn;
using testsupport::StandInReply;
using testsupport::waitUntil;

namespace {

constexpr qint64 kMB = 1024 * 1024;
constexpr qint64 kBudget = 16 * kMB;
constexpr int kLargePerHost = 6;
constexpr int kHonestPictures = 10;

// A picture announcing 20 MB of which `bytes` come, in chunks of 64 kB
// every `everyMs` (at once for 0), and then nothing.
StandInReply largePicture(qint64 bytes, int everyMs)
{
    return StandInReply::stream("HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: "
                                    + QByteArray::number(plat::ReplyLimits::PictureBytes) + "\r\n\r\n",
                                QByteArray(64 * 1024, '\xff'), bytes, everyMs);
}

// The warnings the process logs while it lives whose text holds `part`,
// from any thread.
class WarningsHolding {
public:
    explicit WarningsHolding(QString part)
    {
        part_ = std::move(part);
        previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            const QMutexLocker lock(&mutex_);
            if (type == QtWarningMsg && text.contains(part_))
                lines_.append(text);
        });
    }
    ~WarningsHolding()
    {
        qInstallMessageHandler(previous_);
        const QMutexLocker lock(&mutex_);
        lines_.clear();
    }
    QStringList lines() const
    {
        const QMutexLocker lock(&mutex_);
        return lines_;
    }

private:
    QtMessageHandler previous_ = nullptr;
    static inline QMutex mutex_;
    static inline QString part_;
    static inline QStringList lines_;
};

class FullDiskPicturesTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        plat::ReplyLimits::setInMemoryBudgetBytes(kBudget);
        // Room held by a silent host goes to the replies that wait soon.
        plat::ReplyLimits::setStalledReplyMs(400);
        honest.setFallback(StandInReply::text(testsupport::honestPhoto(), "image/png"));
        honest.onPath("/list", StandInReply::json(testsupport::classListBody()));
        silent.setFallback(largePicture(8 * kMB, 0));
        steady.setFallback(largePicture(6 * kMB, 25));
    }
    void TearDown() override
    {
        plat::ReplyLimits::setInMemoryBudgetBytes(0);
        plat::ReplyLimits::setStalledReplyMs(0);
        AppTest::TearDown();
    }

    // Ten pictures and a list, all at once; true once all came, with how
    // many pictures were shown and whether the list was answered.
    bool honestWork(const QString& round, int* shown, bool* listAnswered)
    {
        auto pictures = std::make_shared<int>(0);
        auto missing = std::make_shared<int>(0);
        auto answered = std::make_shared<bool>(false);
        auto failed = std::make_shared<bool>(false);
        HttpClient client{QUrl(honest.baseUrl())};
        client.get(
            QStringLiteral("list"), {}, [answered](const HttpResponse&, const QVariant&) { *answered = true; },
            [failed](const HttpResponse&, const HttpError&) { *failed = true; });
        for (int i = 0; i < kHonestPictures; ++i)
            ImageDownloader::shared().loadImage(
                QUrl(honest.baseUrl() + QStringLiteral("%1-honest%2.png").arg(round).arg(i)),
                [pictures, missing](const QPixmap& got) { ++*(got.isNull() ? missing : pictures); },
                ImageDownloader::CacheOption::MemoryAndDisk, QSize(80, 60));
        const bool done =
            waitUntil([&] { return (*answered || *failed) && *pictures + *missing == kHonestPictures; }, 30000);
        *shown = *pictures;
        *listAnswered = *answered;
        return done;
    }

    // A picture that sends `burstBytes` at once, then trickles above the
    // low-speed rule for as long as it is asked.
    static StandInReply tricklingPicture(qint64 burstBytes)
    {
        StandInReply trickle =
            StandInReply::stream("HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: "
                                     + QByteArray::number(plat::ReplyLimits::PictureBytes) + "\r\n\r\n",
                                 QByteArray(2 * 1024, '\xff'), -1, 500);
        trickle.burstBytes = burstBytes;
        return trickle;
    }

    // Whether the trickling pictures come to hold all the room pictures
    // may take (within `slack` bytes) with more waiting for it.
    static bool tricklesHoldTheRoom(qint64 slack)
    {
        return waitUntil(
            [slack] {
                return plat::replyBytesInMemory() >= plat::ReplyLimits::InMemoryBudgetBytes / 2 - slack
                       && plat::repliesWaitingForRoom() > 0;
            },
            60000);
    }

    // The honest work ends while the trickling pictures `asked` (`ended` of
    // them came back so far) are still on their way; then they are
    // cancelled and every byte they held is given back.
    void honestWorkBeforeTrickles(const QString& round, const QList<quint64>& asked, const std::shared_ptr<int>& ended)
    {
        int shown = 0;
        bool listAnswered = false;
        QElapsedTimer took; // printed, never judged
        took.start();
        EXPECT_TRUE(honestWork(round, &shown, &listAnswered)) << "the honest work did not end";
        EXPECT_EQ(shown, kHonestPictures) << "honest pictures were not shown";
        EXPECT_TRUE(listAnswered);
        const int endedWhenShown = *ended;
        std::printf("%s: honest work done in %lld ms, with %d of %lld trickling pictures ended\n", qPrintable(round),
                    took.elapsed(), endedWhenShown, static_cast<long long>(asked.size()));
        EXPECT_LT(endedWhenShown, asked.size()) << "the honest pictures waited for every trickling one to end";
        for (const quint64 id : asked)
            ImageDownloader::shared().cancel(id);
        EXPECT_TRUE(waitUntil([] { return plat::replyBytesInMemory() == 0 && plat::repliesWaitingForRoom() == 0; }))
            << plat::replyBytesInMemory() << " bytes still charged";
    }

    HttpStandIn honest;
    HttpStandIn silent;
    HttpStandIn steady;
};

} // namespace

TEST_F(FullDiskPicturesTest, LargePicturesHeldInMemoryStayWithinTheBudgetAndHonestWorkArrives)
{
    // Slower than the low-speed rule for this long, a reply ends: the
    // silent ones end by it, waiting or not.
    const testsupport::ShortRequestDeadline deadline(8000);
    int shown = 0;
    bool listAnswered = false;
    // Once on a disk that takes the pictures: the threads, caches and
    // allocator's arenas the work uses are there before the watch.
    ASSERT_TRUE(honestWork(QStringLiteral("warm"), &shown, &listAnswered));
    ImageDownloader::shared().clearMemory();
    // What the honest work alone costs on a full disk, its pictures in
    // memory too.
    testsupport::CostWatch alone;
    {
        testsupport::FullDisk full;
        ASSERT_TRUE(honestWork(QStringLiteral("alone"), &shown, &listAnswered));
    }
    alone.stop();
    ImageDownloader::shared().clearMemory();

    testsupport::CostWatch cost;
    int mostWaiting = 0;
    qint64 mostCharged = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        mostWaiting = std::max(mostWaiting, plat::repliesWaitingForRoom());
        mostCharged = std::max(mostCharged, plat::replyBytesInMemory());
    });
    sampler.start(5);
    {
        testsupport::FullDisk full;
        auto ended = std::make_shared<int>(0);
        auto largeShown = std::make_shared<int>(0);
        for (HttpStandIn* host : {&silent, &steady}) {
            for (int i = 0; i < kLargePerHost; ++i)
                ImageDownloader::shared().loadImage(QUrl(host->baseUrl() + QStringLiteral("large%1.jpg").arg(i)),
                                                    [ended, largeShown](const QPixmap& got) {
                                                        ++*ended;
                                                        *largeShown += got.isNull() ? 0 : 1;
                                                    });
        }
        ASSERT_TRUE(waitUntil([&] {
            return silent.requests().size() >= kLargePerHost && steady.requests().size() >= kLargePerHost
                   && silent.streamedBytes() + steady.streamedBytes() >= kBudget;
        })) << "the large pictures did not start";

        EXPECT_TRUE(honestWork(QStringLiteral("beside"), &shown, &listAnswered)) << "the honest work did not end";
        EXPECT_EQ(shown, kHonestPictures) << "honest pictures were not shown";
        EXPECT_TRUE(listAnswered) << "the list was not answered";

        // The large ones end by their own rules, with no picture.
        EXPECT_TRUE(waitUntil([&] { return *ended == 2 * kLargePerHost; }, 60000))
            << *ended << " of the large pictures ended";
        EXPECT_EQ(*largeShown, 0);
    }
    sampler.stop();
    cost.stop();
    std::printf("full disk: honest work alone %s; beside the large pictures %s; most replies waiting for room %d, "
                "most bytes charged %.1f MB\n",
                qPrintable(alone.summary()), qPrintable(cost.summary()), mostWaiting, double(mostCharged) / kMB);
    // What the honest work alone took, the budget, and a little for what
    // is no reply's body: the transfers' buffers on their way to the file
    // worker, the room the allocator keeps of bodies let go, a body given
    // up on until its file lets go of it. (Uncharged,
    // the large pictures alone would take 84 MB.)
    EXPECT_LE(cost.peakGrowthMb(), alone.peakGrowthMb() + double(kBudget / kMB) + 24)
        << "pictures held in memory passed the budget";
    EXPECT_LE(mostCharged, kBudget);
    EXPECT_TRUE(waitUntil([] { return plat::replyBytesInMemory() == 0; }))
        << plat::replyBytesInMemory() << " bytes still charged";
}

// With the app's real budget and its real time for a silent server: one
// host sends twelve large pictures, each 11 MB at once and then a trickle
// (4 kB/s) above the low-speed rule, so that its six connections fill all the
// room pictures may take and keep moving. Honest pictures of another host
// and a screen's list asked then still arrive while the trickling ones go
// on: a host holding more than its part of the room gives way to another's
// pictures, whatever pace its bytes keep.
TEST_F(FullDiskPicturesTest, OneHostsTricklingPicturesHoldNoOtherHostsPicturesWithTheRealBudget)
{
    plat::ReplyLimits::setInMemoryBudgetBytes(0);
    plat::ReplyLimits::setStalledReplyMs(0);
    constexpr int kTrickling = 12;
    // Past a step of the room a reply asks for: what trickles then fills
    // the rest of that step for a minute before it asks again.
    HttpStandIn trickling;
    trickling.setFallback(tricklingPicture(11 * kMB + 4 * 1024));
    testsupport::FullDisk full;
    auto ended = std::make_shared<int>(0);
    QList<quint64> asked;
    for (int i = 0; i < kTrickling; ++i)
        asked.append(ImageDownloader::shared().loadImage(
            QUrl(trickling.baseUrl() + QStringLiteral("trickle%1.jpg").arg(i)), [ended](const QPixmap&) { ++*ended; }));
    // Its connections hold all the room pictures may take.
    ASSERT_TRUE(tricklesHoldTheRoom(12 * kMB)) << plat::replyBytesInMemory() << " bytes charged";

    honestWorkBeforeTrickles(QStringLiteral("trickled"), asked, ended);
}

// With the app's real budget, hosts that send pictures which stop at
// 950 kB (each within a step of the room a reply asks for) and then trickle
// above the low-speed rule, six at once from each of twelve hosts, fill all
// the room pictures may take and keep moving. Honest pictures of another
// host asked then are shown while the trickling ones are still on their
// way: a reply that brings little for the room it holds gives it up to one
// that waits, however small it is.
TEST_F(FullDiskPicturesTest, PicturesTricklingFromTwelveHostsHoldNoHonestPictureWithTheRealBudget)
{
    plat::ReplyLimits::setInMemoryBudgetBytes(0);
    plat::ReplyLimits::setStalledReplyMs(0);
    constexpr int kHosts = 12;
    constexpr int kPerHost = 6;
    const StandInReply trickle = tricklingPicture(950 * 1024);
    std::vector<std::unique_ptr<HttpStandIn>> hosts;
    testsupport::FullDisk full;
    auto ended = std::make_shared<int>(0);
    QList<quint64> asked;
    for (int h = 0; h < kHosts; ++h) {
        hosts.push_back(std::make_unique<HttpStandIn>());
        hosts.back()->setFallback(trickle);
        for (int i = 0; i < kPerHost; ++i)
            asked.append(ImageDownloader::shared().loadImage(
                QUrl(hosts.back()->baseUrl() + QStringLiteral("trickle%1.jpg").arg(i)),
                [ended](const QPixmap&) { ++*ended; }));
    }
    // They hold all the room pictures may take, and more wait for it.
    ASSERT_TRUE(tricklesHoldTheRoom(2 * kMB)) << plat::replyBytesInMemory() << " bytes charged";

    honestWorkBeforeTrickles(QStringLiteral("trickled-by-twelve"), asked, ended);
}

// With the app's real budget, eight honest photos of 12.2 MB from two
// hosts, asked at once on a full disk, take more than the room pictures
// may hold in memory: those that do not fit wait their turn (one holding
// room gives it up to the older ones when all that hold it wait, and is
// asked again), and every one is shown; none fails as too large.
TEST_F(FullDiskPicturesTest, EightHonestLargePicturesAreAllShownWithTheRealBudget)
{
    plat::ReplyLimits::setInMemoryBudgetBytes(0);
    plat::ReplyLimits::setStalledReplyMs(0);
    QByteArray photo = testsupport::pngOfSize(QSize(320, 240), Qt::darkCyan);
    photo.append(QByteArray(12 * kMB + 200 * 1024 - photo.size(), '\0'));
    HttpStandIn first;
    HttpStandIn second;
    for (HttpStandIn* host : {&first, &second})
        host->setFallback(StandInReply::text(photo, "image/png"));
    const WarningsHolding failures(QStringLiteral("picture download failed"));
    plat::mostReplyBytesInMemory();
    QStringList shown;
    int ended = 0;
    {
        testsupport::FullDisk full;
        for (HttpStandIn* host : {&first, &second}) {
            for (int i = 0; i < 4; ++i) {
                const QString url = host->baseUrl() + QStringLiteral("large%1.png").arg(i);
                ImageDownloader::shared().loadImage(
                    QUrl(url),
                    [&, url](const QPixmap& got) {
                        ++ended;
                        if (!got.isNull() && got.toImage().pixelColor(40, 5) == QColor(Qt::darkCyan))
                            shown.append(url);
                    },
                    ImageDownloader::CacheOption::MemoryAndDisk, QSize(80, 60));
            }
        }
        ASSERT_TRUE(waitUntil([&] { return ended == 8; }, 120000)) << ended << " of the pictures ended";
    }
    EXPECT_EQ(shown.size(), 8) << failures.lines().join('\n').toStdString();
    EXPECT_TRUE(failures.lines().isEmpty()) << failures.lines().join('\n').toStdString();
    // Within the pictures' half of the budget, but for a step a reply may
    // decode past the room it asked for.
    EXPECT_LE(plat::mostReplyBytesInMemory(), plat::ReplyLimits::InMemoryBudgetBytes / 2 + 256 * 1024);
    EXPECT_TRUE(waitUntil([] { return plat::replyBytesInMemory() == 0; }))
        << plat::replyBytesInMemory() << " bytes still charged";
}

TEST_F(FullDiskPicturesTest, ADiskThatFillsWhilePicturesArriveFailsThemWithItsReasonWithinTheBudget)
{
    // Eight honest photos of 12 MB from two hosts; the disk takes 6 MB of
    // each file and then no more.
    QByteArray photo = testsupport::pngOfSize(QSize(320, 240), Qt::darkCyan);
    photo.append(QByteArray(12 * kMB + 200 * 1024 - photo.size(), '\0'));
    HttpStandIn first;
    HttpStandIn second;
    for (HttpStandIn* host : {&first, &second})
        host->setFallback(StandInReply::text(photo, "image/png"));
    const WarningsHolding failures(QStringLiteral("picture download failed"));
    plat::mostReplyBytesInMemory();
    QStringList shown;
    int ended = 0;
    {
        testsupport::FullDisk full(6 * kMB);
        for (HttpStandIn* host : {&first, &second}) {
            for (int i = 0; i < 4; ++i) {
                const QString url = host->baseUrl() + QStringLiteral("photo%1.png").arg(i);
                ImageDownloader::shared().loadImage(
                    QUrl(url),
                    [&, url](const QPixmap& got) {
                        ++ended;
                        if (!got.isNull())
                            shown.append(url);
                    },
                    ImageDownloader::CacheOption::MemoryAndDisk, QSize(80, 60));
            }
        }
        ASSERT_TRUE(waitUntil([&] { return ended == 8; }, 60000)) << ended << " of the pictures ended";
    }
    // One step of room past the budget at most: what a reply may decode
    // past the room it asked for.
    EXPECT_LE(plat::mostReplyBytesInMemory(), kBudget + 256 * 1024);
    // A picture not shown says why: its file could not be stored.
    const QStringList reasons = failures.lines();
    EXPECT_EQ(reasons.size(), 8 - shown.size()) << reasons.join('\n').toStdString();
    for (const QString& reason : reasons)
        EXPECT_TRUE(reason.contains(QStringLiteral("could not be stored"))) << reason.toStdString();
    EXPECT_TRUE(waitUntil([] { return plat::replyBytesInMemory() == 0; }))
        << plat::replyBytesInMemory() << " bytes still charged";
}

TEST_F(FullDiskPicturesTest, AScreensListIsAnsweredWhilePicturesHeldInMemoryAreStuck)
{
    // Pictures that came in part and then stall keep their room as long as
    // the test runs.
    plat::ReplyLimits::setStalledReplyMs(600000);
    HttpStandIn first;
    HttpStandIn second;
    for (HttpStandIn* host : {&first, &second})
        host->setFallback(largePicture(3 * kMB, 0));
    testsupport::FullDisk full;
    plat::mostReplyBytesInMemory();
    QList<quint64> asked;
    int ended = 0;
    for (HttpStandIn* host : {&first, &second}) {
        for (int i = 0; i < 4; ++i)
            asked.append(ImageDownloader::shared().loadImage(
                QUrl(host->baseUrl() + QStringLiteral("stuck%1.jpg").arg(i)), [&](const QPixmap&) { ++ended; }));
    }
    // More than the budget asked for: the pictures hold what they may, the
    // rest wait for room (one that gave its room up is asked again).
    ASSERT_TRUE(waitUntil([&] {
        return first.requestCount() >= 4 && second.requestCount() >= 4 && plat::repliesWaitingForRoom() > 0;
    })) << "the pictures did not fill their room";

    // The list is answered while the pictures are still stuck (one that
    // waits while none moves may give way to the others, as any reply does,
    // but those that hold their room stay until they are cancelled).
    bool answered = false;
    bool failed = false;
    int endedAtAnswer = 0;
    HttpClient client{QUrl(honest.baseUrl())};
    client.get(
        QStringLiteral("list"), {},
        [&](const HttpResponse&, const QVariant&) {
            answered = true;
            endedAtAnswer = ended;
        },
        [&](const HttpResponse&, const HttpError&) { failed = true; });
    EXPECT_TRUE(waitUntil([&] { return answered || failed; }, 20000));
    EXPECT_TRUE(answered) << "the list was not answered beside the stuck pictures";
    EXPECT_LT(endedAtAnswer, int(asked.size()));
    EXPECT_LE(plat::mostReplyBytesInMemory(), kBudget);

    // Pictures nobody waits for any more hold nothing.
    for (const quint64 id : std::as_const(asked))
        ImageDownloader::shared().cancel(id);
    EXPECT_TRUE(waitUntil([] { return plat::replyBytesInMemory() == 0 && plat::repliesWaitingForRoom() == 0; }))
        << plat::replyBytesInMemory() << " bytes still charged";
}

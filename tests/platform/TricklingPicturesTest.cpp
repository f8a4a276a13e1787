// Picture hosts that announce large pictures and then trickle them hold no
// screen: the honest pictures and the list a screen waits for arrive beside
// them about as fast as alone, through the app's own picture downloader and
// HTTP client at their defaults, and the trickling ones end by their own
// rules (the low-speed rule; a cancel), never by taking the others' room.
#include "platform/net/HttpActivity.h"
#include "platform/net/HttpClient.h"
#include "platform/net/ImageDownloader.h"
#include "platform/net/ReplyLimits.h"
#include "tests/support/AppTest.h"
#include "tests/support/HonestReplies.h"
#include "tests/support/HostileReplies.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/PicturesOfSize.h"
#include "tests/support/Waits.h"

#include <QElapsedTimer>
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

constexpr int kHonestPictures = 20;
constexpr int kHostileAddressesPerHost = 6;

// A picture whose head announces `announced` bytes, then `bytesPerTick`
// of them every `everyMs`.
StandInReply tricklingPicture(qint64 announced, int bytesPerTick, int everyMs)
{
    return StandInReply::stream(
        "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: " + QByteArray::number(announced) + "\r\n\r\n",
        QByteArray(bytesPerTick, '\xff'), -1, everyMs);
}

struct Trickle {
    const char* name;
    int bytesPerTick;
    int everyMs;
    // Slower than the low-speed rule: ended by it.
    bool belowLowSpeed;
};

// The two hostile hosts of one case: twelve picture addresses, announcing
// 20 MB (the most a picture may have) on one and 1.5 MB on the other: more
// than the budget of replies in memory together, were it charged by what
// heads announce.
struct HostileHosts {
    explicit HostileHosts(const Trickle& trickle)
    {
        large.setFallback(tricklingPicture(plat::ReplyLimits::PictureBytes, trickle.bytesPerTick, trickle.everyMs));
        small.setFallback(tricklingPicture(1536 * 1024, trickle.bytesPerTick, trickle.everyMs));
    }
    // Asks for their twelve pictures; `ended` counts the ones that ended.
    void load(const QString& round, std::vector<quint64>* ids, const std::shared_ptr<int>& ended)
    {
        for (HttpStandIn* host : {&large, &small}) {
            for (int i = 0; i < kHostileAddressesPerHost; ++i)
                ids->push_back(ImageDownloader::shared().loadImage(
                    QUrl(host->baseUrl() + QStringLiteral("%1-hostile%2.jpg").arg(round).arg(i)),
                    [ended](const QPixmap&) { ++*ended; }));
        }
    }
    HttpStandIn large;
    HttpStandIn small;
};

class TricklingPicturesTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        honest.setFallback(StandInReply::text(testsupport::honestPhoto(), "image/png"));
        honest.onPath("/list", StandInReply::json(testsupport::classListBody()));
    }

    // The honest screen's work: twenty pictures and a list, all at once.
    // Answers the milliseconds until all arrived (-1: not within
    // `boundMs`), with how many pictures were shown and whether the list
    // was answered.
    qint64 honestWork(const QString& round, qint64 boundMs, int* shown, bool* listAnswered)
    {
        ImageDownloader::shared().clearMemory();
        auto pictures = std::make_shared<int>(0);
        auto missing = std::make_shared<int>(0);
        auto answered = std::make_shared<bool>(false);
        auto failed = std::make_shared<bool>(false);
        QElapsedTimer clock;
        clock.start();
        HttpClient client{QUrl(honest.baseUrl())};
        client.get(
            QStringLiteral("list"), {}, [answered](const HttpResponse&, const QVariant&) { *answered = true; },
            [failed](const HttpResponse&, const HttpError&) { *failed = true; });
        for (int i = 0; i < kHonestPictures; ++i)
            ImageDownloader::shared().loadImage(
                QUrl(honest.baseUrl() + QStringLiteral("%1-honest%2.png").arg(round).arg(i)),
                [pictures, missing](const QPixmap& got) { ++*(got.isNull() ? missing : pictures); });
        const bool done =
            waitUntil([&] { return (*answered || *failed) && *pictures + *missing == kHonestPictures; }, int(boundMs));
        const qint64 took = clock.elapsed();
        *shown = *pictures;
        *listAnswered = *answered;
        return done ? took : -1;
    }

    HttpStandIn honest;
};

} // namespace

TEST_F(TricklingPicturesTest, HonestPicturesAndAListArriveBesideHostsThatTrickleLargePictures)
{
    // The honest work alone, warmed up once, then the time it takes.
    int shown = 0;
    bool listAnswered = false;
    ASSERT_GE(honestWork(QStringLiteral("warm"), 20000, &shown, &listAnswered), 0);
    const qint64 alone = honestWork(QStringLiteral("alone"), 20000, &shown, &listAnswered);
    ASSERT_GE(alone, 0);
    ASSERT_EQ(shown, kHonestPictures);
    ASSERT_TRUE(listAnswered);
    // Twice the time alone, and a second for a loaded machine's scheduling.
    const qint64 bound = 2 * alone + 1000;

    const Trickle trickles[] = {
        {"1 byte/s", 1, 1000, true},
        {"2 kB/s", 205, 100, false},
    };
    for (const Trickle& trickle : trickles) {
        SCOPED_TRACE(trickle.name);
        HostileHosts hostile(trickle);
        std::vector<quint64> ids;
        auto ended = std::make_shared<int>(0);
        hostile.load(QString::fromLatin1(trickle.name).remove(' ').remove('/'), &ids, ended);
        // Every hostile picture has its head and first bytes.
        ASSERT_TRUE(waitUntil([&] {
            return hostile.large.requests().size() >= kHostileAddressesPerHost
                   && hostile.small.requests().size() >= kHostileAddressesPerHost
                   && hostile.large.streamedBytes() + hostile.small.streamedBytes()
                          >= qint64(2 * kHostileAddressesPerHost * trickle.bytesPerTick);
        })) << "the hostile pictures did not start";

        // No reply waits for room meanwhile: sampled on the main thread.
        int mostWaiting = 0;
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout,
                         [&] { mostWaiting = std::max(mostWaiting, plat::repliesWaitingForRoom()); });
        sampler.start(5);
        const qint64 beside = honestWork(QStringLiteral("beside%1").arg(trickle.everyMs), 30000, &shown, &listAnswered);
        sampler.stop();
        std::printf("%s: honest work alone %lld ms, beside the trickling hosts %lld ms, most waiting %d\n",
                    trickle.name, static_cast<long long>(alone), static_cast<long long>(beside), mostWaiting);
        EXPECT_EQ(shown, kHonestPictures) << "honest pictures were not shown";
        EXPECT_TRUE(listAnswered) << "the list was not answered";
        EXPECT_GE(beside, 0) << "the honest work did not end";
        EXPECT_LE(beside, bound) << "the honest work took more than twice its time alone";
        EXPECT_EQ(mostWaiting, 0) << "replies waited for room behind the trickling pictures";
        // None of the hostile ones ended for the others' sake.
        EXPECT_EQ(*ended, 0);
        for (const quint64 id : ids)
            ImageDownloader::shared().cancel(id);
    }
    EXPECT_TRUE(waitUntil([] { return plat::replyBytesInMemory() == 0; }));
}

// The trickling pictures end by their own rules: below the low-speed rule
// as timed out by its window, above it not at all until cancelled (a
// picture of 20 MB at 2 kB/s is a slow link's, not an attack the transport
// can tell).
TEST_F(TricklingPicturesTest, TricklingPicturesEndByTheLowSpeedRuleAndNotByTheBudget)
{
    const testsupport::ShortRequestDeadline deadline(1500);
    const Trickle trickles[] = {
        {"1 byte/s", 1, 1000, true},
        {"2 kB/s", 205, 100, false},
    };
    for (const Trickle& trickle : trickles) {
        SCOPED_TRACE(trickle.name);
        HostileHosts hostile(trickle);
        std::vector<quint64> ids;
        auto ended = std::make_shared<int>(0);
        hostile.load(QStringLiteral("rule%1").arg(trickle.everyMs), &ids, ended);
        const int hostileCount = 2 * kHostileAddressesPerHost;
        if (trickle.belowLowSpeed) {
            // Each ends a low-speed window (or two) after it began.
            EXPECT_TRUE(waitUntil([&] { return *ended == hostileCount; }, 20000))
                << *ended << " of " << hostileCount << " ended";
        } else {
            // Three windows on, all still come.
            ASSERT_TRUE(waitUntil(
                [&] {
                    return hostile.large.streamedBytes() + hostile.small.streamedBytes()
                           >= qint64(hostileCount) * 2048 * 45 / 10;
                },
                30000));
            EXPECT_EQ(*ended, 0);
        }
        for (const quint64 id : ids)
            ImageDownloader::shared().cancel(id);
    }
}

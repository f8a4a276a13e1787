// What many transfers at once may take: a few connections per host, one
// memory budget for every reply held in memory, room that grows with the
// bytes that came, and no download left running that nobody waits for.
#include "platform/net/HttpActivity.h"
#include "platform/net/HttpClient.h"
#include "platform/net/ImageDownloader.h"
#include "platform/net/ReplyLimits.h"
#include "tests/support/AppTest.h"
#include "tests/support/HostileReplies.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/PicturesOfSize.h"
#include "tests/support/ThrottledRelay.h"
#include "tests/support/Waits.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QSemaphore>
#include <QThreadPool>
#include <QTimer>

#include <memory>

#include <malloc.h>

using plat::HttpClient;
using plat::HttpError;
using plat::HttpResponse;
using plat::ImageDownloader;
using testsupport::HttpStandIn;
using testsupport::StandInReply;
using testsupport::waitUntil;

namespace {

QByteArray pngBytes()
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Bytes the process holds from malloc, in every arena and in blocks of
// their own: what a reserved buffer costs, whatever threads come and go.
qint64 mallocedBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

// `bytes` of body in 64 kB chunks, then silence (the connection stays open).
StandInReply thenSilent(qint64 bytes)
{
    return testsupport::endlessChunks("application/octet-stream", bytes);
}

struct Result {
    bool done = false;
    std::optional<HttpError> error;
    qint64 received = 0;
};

class TransportSharingTest : public testsupport::AppTest {
protected:
    void TearDown() override
    {
        plat::ReplyLimits::setInMemoryBudgetBytes(0);
        plat::ReplyLimits::setStalledReplyMs(0);
        AppTest::TearDown();
    }

    // A GET whose progress and end land in `result`.
    plat::HttpTaskPtr get(HttpClient& client, const QString& path, const std::shared_ptr<Result>& result,
                          const plat::HttpHeaders& headers = {})
    {
        plat::HttpRequestOptions options;
        options.headers = headers;
        options.downloadProgress = [result](qint64 received, qint64) { result->received = received; };
        return client.get(
            path, {}, [result](const HttpResponse&, const QVariant&) { result->done = true; },
            [result](const HttpResponse&, const HttpError& error) {
                result->done = true;
                result->error = error;
            },
            options);
    }

    HttpStandIn server;
};

} // namespace

TEST_F(TransportSharingTest, AHostGetsAtMostSixConnectionsAndTheOtherPicturesWaitTheirTurn)
{
    server.setFallback(StandInReply::text(pngBytes(), "image/png").heldBack());
    ImageDownloader& downloader = ImageDownloader::shared();
    int shown = 0;
    for (int i = 0; i < 20; ++i)
        downloader.loadImage(
            QUrl(server.baseUrl() + QStringLiteral("p%1.png").arg(i)),
            [&](const QPixmap& picture) { shown += picture.isNull() ? 0 : 1; },
            ImageDownloader::CacheOption::MemoryOnly);
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() >= 6; }));
    // A request to another host, answered whole: by the time its answer is
    // handled, every request that the transport sent at once has arrived.
    HttpStandIn other;
    other.onPath("/ping", StandInReply::json("{}"));
    HttpClient client{QUrl(other.baseUrl())};
    auto ping = std::make_shared<Result>();
    get(client, QStringLiteral("ping"), ping);
    ASSERT_TRUE(waitUntil([&] { return ping->done; }));
    EXPECT_EQ(server.requestCount(), 6);

    server.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return shown == 20; }, 20000));
    EXPECT_EQ(server.requestCount(), 20);
}

TEST_F(TransportSharingTest, ACancelledTransferLeavesItsPlaceToTheNextOneOfItsHost)
{
    server.onPath("/next", StandInReply::json("{}"));
    server.setFallback(StandInReply::json("{}").heldBack());
    HttpClient client{QUrl(server.baseUrl())};
    std::vector<plat::HttpTaskPtr> stuck;
    std::vector<std::shared_ptr<Result>> next;
    for (int i = 0; i < 6; ++i)
        stuck.push_back(get(client, QStringLiteral("stuck%1").arg(i), std::make_shared<Result>()));
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 6; }));
    for (int i = 0; i < 6; ++i) {
        next.push_back(std::make_shared<Result>());
        get(client, QStringLiteral("next"), next.back());
    }
    // The six in front are cancelled while their server still holds them:
    // the six behind go out at once, not when one of those ends.
    for (const plat::HttpTaskPtr& task : stuck)
        task->cancel();
    EXPECT_TRUE(waitUntil(
        [&] { return std::all_of(next.begin(), next.end(), [](const auto& r) { return r->done && !r->error; }); }));
    server.releaseHeld();
}

TEST_F(TransportSharingTest, APictureNobodyWaitsForAnyMoreStopsDownloading)
{
    // A large picture that comes slowly, as on a poor network.
    server.onPath("/slow.jpg", StandInReply::stream("HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n"
                                                    "Content-Length: 20000000\r\n\r\n",
                                                    QByteArray(1024, 'x'), -1, 20));
    // Shared with the completion, which may outlive this test should it fail.
    const auto called = std::make_shared<bool>(false);
    ImageDownloader& downloader = ImageDownloader::shared();
    const quint64 id = downloader.loadImage(
        QUrl(server.baseUrl() + "slow.jpg"), [called](const QPixmap&) { *called = true; },
        ImageDownloader::CacheOption::MemoryOnly);
    ASSERT_TRUE(waitUntil([&] { return server.streamedBytes() > 0; }));
    downloader.cancel(id);
    ASSERT_TRUE(waitUntil([&] { return server.endedStreams().size() == 1; }))
        << "the download went on after its only request was cancelled";
    EXPECT_FALSE(*called);
    EXPECT_EQ(plat::pendingImageDownloads(), 0);
}

// Past the budget a reply waits for room rather than fails: only one that
// alone cannot fit fails, and one whose server fell silent gives its room
// to the ones that wait.
TEST_F(TransportSharingTest, AReplyThatAloneCannotFitFailsAndASilentOneGivesWayToOnesThatWait)
{
    plat::ReplyLimits::setInMemoryBudgetBytes(8 * 1024 * 1024);
    plat::ReplyLimits::setStalledReplyMs(300);
    server.onPath("/a", thenSilent(5 * 1024 * 1024));
    server.onPath("/c", thenSilent(testsupport::kEndlessBodyBytes));
    server.onPath("/d", StandInReply::text(QByteArray(1024 * 1024, 'd'), "text/plain"));
    HttpClient client{QUrl(server.baseUrl())};
    auto a = std::make_shared<Result>();
    auto c = std::make_shared<Result>();
    auto d = std::make_shared<Result>();
    get(client, QStringLiteral("a"), a);
    // (their chunks' framing counts in the server's bytes, not in the body's)
    ASSERT_TRUE(waitUntil([&] { return a->received > 4900 * 1024; }));

    // The endless one waits for the silent one's room, which it is given,
    // and then fails on its own, as it cannot fit whatever gives way.
    get(client, QStringLiteral("c"), c);
    ASSERT_TRUE(waitUntil([&] { return a->done && c->done; }));
    ASSERT_TRUE(a->error);
    EXPECT_EQ(a->error->code, HttpError::ReplyTooLarge);
    ASSERT_TRUE(c->error);
    EXPECT_EQ(c->error->code, HttpError::ReplyTooLarge);
    EXPECT_LT(c->received, 8 * 1024 * 1024 + testsupport::kSocketBufferBytes);
    // The room is there again for a whole answer.
    get(client, QStringLiteral("d"), d);
    ASSERT_TRUE(waitUntil([&] { return d->done; }));
    EXPECT_FALSE(d->error);
    EXPECT_TRUE(waitUntil([] { return plat::replyBytesInMemory() == 0; }));
}

// Past the budget exactly one silent reply gives way to the one that waits,
// the largest: its bytes leave the count at once, so the next pieces of the
// others do not choose more. Silent replies and held ones stand for what a
// broken server leaves in memory; the list and the reply a screen waits
// for arrive.
TEST_F(TransportSharingTest, PastTheBudgetExactlyOneReplyGivesWayAndTheAnswerAScreenWaitsForArrives)
{
    plat::ReplyLimits::setInMemoryBudgetBytes(8 * 1024 * 1024);
    plat::ReplyLimits::setStalledReplyMs(300);
    HttpStandIn silent;
    HttpStandIn lists;
    HttpClient client;

    // Six replies of 1.25 MB that then fall silent, and a list of 0.6 MB.
    silent.setFallback(thenSilent(20 * 64 * 1024));
    std::vector<std::shared_ptr<Result>> stalled;
    for (int i = 0; i < 6; ++i) {
        stalled.push_back(std::make_shared<Result>());
        get(client, silent.baseUrl() + QStringLiteral("big%1").arg(i), stalled.back());
    }
    ASSERT_TRUE(waitUntil([] { return plat::replyBytesInMemory() >= 6 * 1300 * 1000; }, 20000));
    lists.onPath("/list", StandInReply::text(QByteArray(600 * 1024, 'l'), "text/plain"));
    auto list = std::make_shared<Result>();
    get(client, lists.baseUrl() + QStringLiteral("list"), list, {{"Accept-Encoding", "identity"}});
    ASSERT_TRUE(waitUntil([&] { return list->done; }, 20000));
    EXPECT_FALSE(list->error) << "the answer the screen waits for was failed: "
                              << list->error->description.toStdString();
    ASSERT_TRUE(testsupport::drainMainQueue());
    const auto gaveWay = std::count_if(stalled.begin(), stalled.end(), [](const auto& r) { return r->done; });
    EXPECT_EQ(gaveWay, 1) << "not exactly one reply gave way";
    client.cancelAllOperations();
    ASSERT_TRUE(
        waitUntil([&] { return std::all_of(stalled.begin(), stalled.end(), [](const auto& r) { return r->done; }); }));
    ASSERT_TRUE(waitUntil([] { return plat::replyBytesInMemory() == 0; }));

    // Fifteen replies held by their servers at 512 kB each, and one whole
    // reply of 400 kB.
    std::vector<std::shared_ptr<Result>> held;
    HttpStandIn heldServers[3];
    for (HttpStandIn& each : heldServers) {
        each.setFallback(thenSilent(8 * 64 * 1024));
        for (int i = 0; i < 5; ++i) {
            held.push_back(std::make_shared<Result>());
            get(client, each.baseUrl() + QStringLiteral("held%1").arg(i), held.back());
        }
    }
    ASSERT_TRUE(waitUntil(
        [&] { return std::all_of(held.begin(), held.end(), [](const auto& r) { return r->received >= 520 * 1000; }); },
        20000));
    // The budget as full as the held replies leave it but for half the
    // answer, which is smaller than each of them.
    constexpr qint64 AnswerBytes = 400 * 1024;
    plat::ReplyLimits::setInMemoryBudgetBytes(plat::replyBytesInMemory() + AnswerBytes / 2);
    lists.onPath("/answer", StandInReply::text(QByteArray(AnswerBytes, 'a'), "text/plain"));
    auto answer = std::make_shared<Result>();
    get(client, lists.baseUrl() + QStringLiteral("answer"), answer);
    ASSERT_TRUE(waitUntil([&] { return answer->done; }, 20000));
    EXPECT_FALSE(answer->error) << answer->error->description.toStdString();
    ASSERT_TRUE(testsupport::drainMainQueue());
    const auto failed = std::count_if(held.begin(), held.end(), [](const auto& r) { return r->done; });
    EXPECT_EQ(failed, 1) << "of the fifteen held replies, not exactly one gave way";
    client.cancelAllOperations();
    ASSERT_TRUE(
        waitUntil([&] { return std::all_of(held.begin(), held.end(), [](const auto& r) { return r->done; }); }));
}

// Honest pictures from several servers whose bytes fit the budget together
// all arrive, whatever order their pieces come in.
TEST_F(TransportSharingTest, WholePicturesThatFitTheBudgetTogetherAllArrive)
{
    plat::ReplyLimits::setInMemoryBudgetBytes(8 * 1024 * 1024);
    // A picture of 1 MB on the wire (what follows its end is no picture's).
    QByteArray picture = testsupport::pngOfSize(QSize(300, 200), Qt::blue);
    picture.append(QByteArray(1024 * 1024 - picture.size(), '\0'));
    HttpStandIn hosts[3];
    auto shown = std::make_shared<int>(0);
    auto missing = std::make_shared<int>(0);
    for (HttpStandIn& host : hosts) {
        host.setFallback(StandInReply::text(picture, "image/png"));
        for (int i = 0; i < 2; ++i)
            ImageDownloader::shared().loadImage(
                QUrl(host.baseUrl() + QStringLiteral("whole%1.png").arg(i)),
                [shown, missing](const QPixmap& got) { ++*(got.isNull() ? missing : shown); },
                ImageDownloader::CacheOption::MemoryOnly);
    }
    ASSERT_TRUE(waitUntil([&] { return *shown + *missing == 6; }, 20000));
    EXPECT_EQ(*missing, 0);
}

// A picture's body goes to its file as it comes and is decoded from there:
// pictures that came whole and wait for their decode hold no room in the
// budget of replies in memory, none waits for room, and every one is shown.
TEST_F(TransportSharingTest, PicturesWaitingForTheirDecodeHoldNoRoomAndAllAreShown)
{
    plat::ReplyLimits::setInMemoryBudgetBytes(8 * 1024 * 1024);
    ASSERT_TRUE(waitUntil([] { return plat::replyBytesInMemory() == 0; })) << "replies of an earlier test";
    // Every decoder busy until the test lets them go.
    QThreadPool* pool = QThreadPool::globalInstance();
    auto release = std::make_shared<QSemaphore>(0);
    const int busy = pool->maxThreadCount();
    for (int i = 0; i < busy; ++i)
        pool->start([release] { release->acquire(); });

    // A picture of 1 MB on the wire (what follows its end is no picture's).
    QByteArray picture = testsupport::pngOfSize(QSize(300, 200), Qt::blue);
    picture.append(QByteArray(1024 * 1024 - picture.size(), '\0'));
    server.setFallback(StandInReply::text(picture, "image/png"));
    auto shown = std::make_shared<int>(0);
    auto missing = std::make_shared<int>(0);
    for (int i = 0; i < 14; ++i)
        ImageDownloader::shared().loadImage(
            QUrl(server.baseUrl() + QStringLiteral("whole%1.png").arg(i)),
            [shown, missing](const QPixmap& got) { ++*(got.isNull() ? missing : shown); },
            ImageDownloader::CacheOption::MemoryOnly);
    qint64 most = 0;
    int mostWaiting = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        most = std::max(most, plat::replyBytesInMemory());
        mostWaiting = std::max(mostWaiting, plat::repliesWaitingForRoom());
    });
    sampler.start(1);
    // All fourteen came (six at a time: the later ones were asked for only
    // once earlier ones had come whole) while no decoder ran.
    const bool came = waitUntil([&] { return server.requests().size() >= 14; }, 20000);
    release->release(busy);
    ASSERT_TRUE(came);
    ASSERT_TRUE(waitUntil([&] { return *shown + *missing == 14; }, 30000));
    EXPECT_EQ(*missing, 0) << "pictures came back empty";
    EXPECT_EQ(most, 0) << "pictures held room in the budget of replies in memory";
    EXPECT_EQ(mostWaiting, 0);
}

// A hundred phone photos of 12 MP (some 4 MB each) asked at once, many
// times what the budget holds together (a phone's of 32 MB here): every
// one is shown.
TEST_F(TransportSharingTest, AHundredWholePhonePhotosAskedAtOnceAreAllShown)
{
    plat::ReplyLimits::setInMemoryBudgetBytes(32 * 1024 * 1024);
    const QByteArray photo = testsupport::photoOfSize(QSize(4000, 3000), "JPEG", 90, 24);
    ASSERT_GT(photo.size(), 2 * 1024 * 1024);
    server.setFallback(StandInReply::text(photo, "image/jpeg"));
    auto shown = std::make_shared<int>(0);
    auto missing = std::make_shared<int>(0);
    for (int i = 0; i < 100; ++i)
        ImageDownloader::shared().loadImage(
            QUrl(server.baseUrl() + QStringLiteral("photo%1.jpg").arg(i)),
            [shown, missing](const QPixmap& got) { ++*(got.isNull() ? missing : shown); },
            ImageDownloader::CacheOption::MemoryOnly, QSize(1024, 1024));
    ASSERT_TRUE(waitUntil([&] { return *shown + *missing == 100; }, 120000));
    EXPECT_EQ(*missing, 0) << "photos came back empty";
    EXPECT_TRUE(waitUntil([] { return plat::replyBytesInMemory() == 0; }));
}

// A request waiting behind six slow transfers to its host ends by its
// deadline, counted from when it was asked for, while those six go on.
TEST_F(TransportSharingTest, ARequestQueuedBehindSlowTransfersEndsByItsDeadline)
{
    server.setFallback(StandInReply::json("{}").heldBack());
    HttpClient client{QUrl(server.baseUrl())};
    std::vector<std::shared_ptr<Result>> slow;
    for (int i = 0; i < 6; ++i) {
        slow.push_back(std::make_shared<Result>());
        get(client, QStringLiteral("slow%1").arg(i), slow.back());
    }
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 6; }));
    const testsupport::ShortRequestDeadline deadline(1000);
    auto queued = std::make_shared<Result>();
    get(client, QStringLiteral("queued"), queued);
    ASSERT_TRUE(waitUntil([&] { return queued->done; }, 10000)) << "it waited without bound";
    ASSERT_TRUE(queued->error);
    EXPECT_EQ(queued->error->code, HttpError::TimedOut);
    EXPECT_TRUE(std::none_of(slow.begin(), slow.end(), [](const auto& r) { return r->done; }));
    server.releaseHeld();
    ASSERT_TRUE(
        waitUntil([&] { return std::all_of(slow.begin(), slow.end(), [](const auto& r) { return r->done; }); }));
}

// A transfer that a redirect took to another host counts against that host:
// the host it left has its place back for the next request.
TEST_F(TransportSharingTest, ARedirectedTransferCountsAgainstTheHostItNowTalksTo)
{
    HttpStandIn target;
    target.setFallback(StandInReply::json("{}").heldBack());
    server.onPath("/moved", testsupport::redirectTo((target.baseUrl() + "held").toUtf8()));
    server.onPath("/now", StandInReply::json("{}"));
    HttpClient client{QUrl(server.baseUrl())};
    std::vector<std::shared_ptr<Result>> moved;
    for (int i = 0; i < 6; ++i) {
        moved.push_back(std::make_shared<Result>());
        get(client, QStringLiteral("moved"), moved.back());
    }
    ASSERT_TRUE(waitUntil([&] { return target.heldCount() == 6; }));
    auto now = std::make_shared<Result>();
    get(client, QStringLiteral("now"), now);
    EXPECT_TRUE(waitUntil([&] { return now->done; }, 5000)) << "it waited for places its host no longer used";
    EXPECT_FALSE(now->error);
    target.releaseHeld();
    ASSERT_TRUE(waitUntil(
        [&] { return now->done && std::all_of(moved.begin(), moved.end(), [](const auto& r) { return r->done; }); }));
}

TEST_F(TransportSharingTest, AReplyTakesRoomAsItsBytesComeNotItsWholeBoundUpFront)
{
    // Warmed up: the transport's and the downloader's first use is paid.
    server.onPath("/warm", StandInReply::json("{}"));
    HttpClient client{QUrl(server.baseUrl())};
    auto warm = std::make_shared<Result>();
    get(client, QStringLiteral("warm"), warm);
    ASSERT_TRUE(waitUntil([&] { return warm->done; }));

    // Eighteen replies, six from each of three servers, that each sent one
    // chunk and then went silent.
    HttpStandIn second;
    HttpStandIn third;
    for (HttpStandIn* each : {&server, &second, &third})
        each->setFallback(thenSilent(64 * 1024));
    const qint64 before = mallocedBytes();
    std::vector<std::shared_ptr<Result>> results;
    for (HttpStandIn* each : {&server, &second, &third}) {
        for (int i = 0; i < 6; ++i) {
            results.push_back(std::make_shared<Result>());
            get(client, each->baseUrl() + QStringLiteral("r%1").arg(i), results.back());
        }
    }
    ASSERT_TRUE(waitUntil(
        [&] { return std::all_of(results.begin(), results.end(), [](const auto& r) { return r->received > 0; }); }));
    // Each may hold 10 MB; they hold 64 kB each.
    EXPECT_LT(mallocedBytes() - before, 30 * 1024 * 1024) << "memory was taken for the bounds";
    client.cancelAllOperations();
    ASSERT_TRUE(
        waitUntil([&] { return std::all_of(results.begin(), results.end(), [](const auto& r) { return r->done; }); }));
}

// On a slow but live link a picture waiting behind its host's moving
// transfers is alive, however long the queue takes: forty pictures through
// a link of 30 kB/s, which takes several deadlines, are all shown.
TEST_F(TransportSharingTest, PicturesQueuedOnASlowLinkThatMovesAreAllShown)
{
    QByteArray picture = testsupport::pngOfSize(QSize(60, 40), Qt::darkGreen);
    picture.append(QByteArray(20 * 1024 - picture.size(), '\0'));
    server.setFallback(StandInReply::text(picture, "image/png"));
    testsupport::ThrottledRelay relay(server.port(), 30 * 1024);
    const testsupport::ShortRequestDeadline deadline(1500);
    auto shown = std::make_shared<int>(0);
    auto missing = std::make_shared<int>(0);
    for (int i = 0; i < 40; ++i)
        ImageDownloader::shared().loadImage(
            QUrl(QStringLiteral("http://127.0.0.1:%1/slow%2.png").arg(relay.port()).arg(i)),
            [shown, missing](const QPixmap& got) { ++*(got.isNull() ? missing : shown); },
            ImageDownloader::CacheOption::MemoryOnly);
    ASSERT_TRUE(waitUntil([&] { return *shown + *missing == 40; }, 60000));
    EXPECT_EQ(*missing, 0) << "pictures timed out while their link moved";
}

// A reply waiting for room keeps its own time-outs running: held behind a
// reply that trickles on (above the low-speed rule, so it keeps its room),
// it ends by its own deadline, as a reply that stopped moving does, and does
// not wait for the trickle to end.
TEST_F(TransportSharingTest, AReplyWaitingForRoomEndsByItsOwnDeadline)
{
    plat::ReplyLimits::setInMemoryBudgetBytes(300 * 1024);
    plat::ReplyLimits::setStalledReplyMs(60000);
    const testsupport::ShortRequestDeadline deadline(1500);
    HttpStandIn trickling;
    // 8 kB/s, in chunks: it holds a step of room in the budget.
    trickling.setFallback(
        StandInReply::stream("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n",
                             "1000\r\n" + QByteArray(4096, 't') + "\r\n", -1, 500));
    server.onPath("/answer", StandInReply::text(QByteArray(200 * 1024, 'a'), "text/plain"));
    HttpClient client;
    auto held = std::make_shared<Result>();
    get(client, trickling.baseUrl() + QStringLiteral("held"), held);
    ASSERT_TRUE(waitUntil([] { return plat::replyBytesInMemory() > 0; }));

    auto waiting = std::make_shared<Result>();
    QElapsedTimer clock;
    clock.start();
    get(client, server.baseUrl() + QStringLiteral("answer"), waiting, {{"Accept-Encoding", "identity"}});
    ASSERT_TRUE(waitUntil([] { return plat::repliesWaitingForRoom() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return waiting->done; }, 20000)) << "the reply waited past its deadline";
    const qint64 tookMs = clock.elapsed();
    ASSERT_TRUE(waiting->error);
    EXPECT_EQ(waiting->error->code, HttpError::TimedOut);
    // Within a low-speed window or two, as without the wait.
    EXPECT_LT(tookMs, 2 * 1500 + 2000);
    EXPECT_FALSE(held->done) << "the trickle, which keeps its pace, was ended";
    client.cancelAllOperations();
    ASSERT_TRUE(waitUntil([&] { return held->done; }));
    EXPECT_TRUE(waitUntil([] { return plat::replyBytesInMemory() == 0; }));
}

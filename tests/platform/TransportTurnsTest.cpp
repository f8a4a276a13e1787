// A large download runs on a transport thread of its own, so the screens'
// short requests never wait behind its bytes; alone there it goes at curl's
// pace, and beside another download it takes a bounded part of the body in
// each turn of the loop, so the other's answer that is ready is read after
// at most that much of the file, not after the megabytes curl reads from a
// fast socket in one go.
#include "platform/net/FileDownload.h"
#include "platform/net/HttpActivity.h"
#include "platform/net/HttpClient.h"
#include "tests/support/AppTest.h"
#include "tests/support/CostWatch.h"
#include "tests/support/HttpStandIn.h"

#include <QFileInfo>

#include <memory>
#include <vector>

using plat::FileDownload;
using plat::HttpError;
using testsupport::HttpStandIn;
using testsupport::StandInReply;
using testsupport::waitUntil;

namespace {

class TransportTurnsTest : public testsupport::AppTest {};

} // namespace

TEST_F(TransportTurnsTest, ALargeDownloadRunsApartInBoundedTurnsWhileApiRequestsComeAndGo)
{
    constexpr qint64 FileBytes = 256LL * 1024 * 1024;
    HttpStandIn files;
    // As fast as loopback takes it: curl finds the socket full at each turn.
    files.onPath("/big.mp4", StandInReply::stream("HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: "
                                                      + QByteArray::number(FileBytes) + "\r\n\r\n",
                                                  QByteArray(256 * 1024, 'v'), FileBytes));
    HttpStandIn api;
    api.onPath("/api/list", StandInReply::json(R"({"result":1})"));

    // Asked one at a time, as a screen asks.
    plat::HttpClient client{QUrl(api.baseUrl())};
    const auto askTwenty = [&client] {
        int answered = 0;
        for (int i = 0; i < 20; ++i) {
            std::optional<bool> ok;
            client.get(
                QStringLiteral("api/list"), {}, [&](const plat::HttpResponse&, const QVariant&) { ok = true; },
                [&](const plat::HttpResponse&, const HttpError&) { ok = false; });
            if (!waitUntil([&] { return ok.has_value(); }, 60000))
                break;
            answered += *ok ? 1 : 0;
        }
        return answered;
    };
    ASSERT_EQ(askTwenty(), 20);
    // What the requests alone cost the requests' thread.
    const qint64 requestsAloneFrom = testsupport::namedThreadCpuMs("net transport");
    ASSERT_EQ(askTwenty(), 20);
    const qint64 requestsAlone = testsupport::namedThreadCpuMs("net transport") - requestsAloneFrom;

    FileDownload download(QUrl(files.baseUrl() + "big.mp4"), homePath() + "/Documents/download/big.mp4", false);
    qint64 received = 0;
    std::optional<std::optional<HttpError>> outcome;
    download.setProgress([&](qint64 bytes, qint64) { received = bytes; });
    download.setCompletion([&](const std::optional<HttpError>& error) { outcome = error; });
    const quint64 turnsBefore = plat::transferTurnsGivenWay();
    download.start();
    ASSERT_TRUE(waitUntil([&] { return received > 8 * 1024 * 1024; }, 60000));

    // The same requests while the file comes.
    const qint64 requestsThreadFrom = testsupport::namedThreadCpuMs("net transport");
    const qint64 downloadsThreadFrom = testsupport::namedThreadCpuMs("net downloads");
    EXPECT_EQ(askTwenty(), 20);
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }, 120000));
    ASSERT_FALSE(outcome->has_value()) << (*outcome)->description.toStdString();
    EXPECT_EQ(QFileInfo(homePath() + "/Documents/download/big.mp4").size(), FileBytes);

    // The requests' thread did the requests' own work only, all through the
    // download; the file's bytes went through the downloads' thread.
    const qint64 requestsThreadSpent = testsupport::namedThreadCpuMs("net transport") - requestsThreadFrom;
    EXPECT_GE(downloadsThreadFrom, 0) << "no thread of the process is the downloads' transport";
    EXPECT_GT(testsupport::namedThreadCpuMs("net downloads") - downloadsThreadFrom, 0);
    EXPECT_LE(requestsThreadSpent, 2 * requestsAlone + testsupport::cpuAllowanceMs(20))
        << "the requests' thread spent " << requestsThreadSpent << " ms during the download, " << requestsAlone
        << " ms on the same requests alone";

    // Alone on its thread, the download never gave way: no pause and
    // resumption every few buffers.
    EXPECT_EQ(plat::transferTurnsGivenWay(), turnsBefore) << "a download alone on its thread gave way";
}

// Two downloads on the downloads' thread give way to each other: each takes
// a bounded part of its body in a turn (eight of its 64 kB reads), where
// curl alone reads up to 100 times its buffer from a socket that stays
// readable before it comes back to the loop; and both come whole. Each
// giving way, a pause and a resumption, follows several reads, so the two
// cost about what two curls do.
TEST_F(TransportTurnsTest, TwoDownloadsOnOneThreadTakeBoundedTurnsAndGiveWayToEachOther)
{
    constexpr qint64 FileBytes = 64LL * 1024 * 1024;
    HttpStandIn files;
    files.setFallback(StandInReply::stream(
        "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: " + QByteArray::number(FileBytes) + "\r\n\r\n",
        QByteArray(256 * 1024, 'v'), FileBytes));
    const quint64 turnsBefore = plat::transferTurnsGivenWay();
    std::vector<std::unique_ptr<FileDownload>> downloads;
    int ended = 0;
    int failed = 0;
    for (int i = 0; i < 2; ++i) {
        downloads.push_back(std::make_unique<FileDownload>(
            QUrl(files.baseUrl() + QStringLiteral("film%1.mp4").arg(i)),
            homePath() + QStringLiteral("/Documents/download/film%1.mp4").arg(i), false));
        downloads.back()->setCompletion([&](const std::optional<HttpError>& error) {
            ++ended;
            failed += error ? 1 : 0;
        });
        downloads.back()->start();
    }
    ASSERT_TRUE(waitUntil([&] { return ended == 2; }, 120000));
    EXPECT_EQ(failed, 0);
    const quint64 turns = plat::transferTurnsGivenWay() - turnsBefore;
    EXPECT_GT(turns, 0u) << "two downloads of one thread never gave way";
    EXPECT_LE(turns, quint64(2 * FileBytes / (256 * 1024))) << "they gave way every few buffers";
    EXPECT_GT(plat::mostReplyBytesInOneTurn(), 0);
    EXPECT_LE(plat::mostReplyBytesInOneTurn(), 512 * 1024);
}

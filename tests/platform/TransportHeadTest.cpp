// What every request's head must be: one that never ends is given up on at
// the request deadline, downloads included, and a header value holding a
// line break is refused before anything is sent.
#include "platform/net/FileDownload.h"
#include "platform/net/HttpClient.h"
#include "tests/support/AppTest.h"
#include "tests/support/HostileReplies.h"
#include "tests/support/HttpStandIn.h"

#include <memory>

using plat::HttpError;
using testsupport::HttpStandIn;
using testsupport::StandInReply;
using testsupport::waitUntil;

namespace {

// A head that never ends: one more header line every 100 ms.
StandInReply endlessHead()
{
    // The opening text stops after a header line, without the blank line that would end the head,
    // so each repeated piece is read as one more header and no body ever begins.
    return StandInReply::stream("HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\n", "X-Wait: 1\r\n", -1, 100);
}

// A redirect whose body trickles, one byte every 100 ms.
StandInReply tricklingRedirect()
{
    // Here the head is complete and only the body is slow: 1,000,000 bytes at one per 100 ms would
    // take 100,000 seconds, over a day, so reading it to its end before following Location cannot
    // beat the deadline.
    return StandInReply::stream("HTTP/1.1 302 Found\r\nLocation: /file\r\nContent-Length: 1000000\r\n\r\n", " ", -1,
                                100);
}

class TransportHeadTest : public testsupport::AppTest {
protected:
    // GoogleTest builds a new fixture for each test, so the replies set and the requests counted
    // here start afresh every time.
    HttpStandIn server;
};

} // namespace

TEST_F(TransportHeadTest, ADownloadWhoseHeadNeverEndsIsGivenUpOnAtTheDeadline)
{
    // Set before the first transfer starts and kept for the whole test, so that it covers both
    // clients on both paths.
    const testsupport::ShortRequestDeadline deadline(1000);
    server.onPath("/endless", endlessHead());
    server.onPath("/redirect", tricklingRedirect());
    // The names have no leading slash because baseUrl() already ends in one; each also serves as
    // the name of the file downloaded to.
    for (const char* path : {"endless", "redirect"}) {
        SCOPED_TRACE(path);
        plat::FileDownload download(QUrl(server.baseUrl() + path), homePath() + "/Documents/" + path, true);
        // The outer optional tells whether the completion ran, the inner one whether it brought an
        // error. With a single level, a download that ended well would look like one still
        // running.
        std::optional<std::optional<HttpError>> outcome;
        download.setCompletion([&](const std::optional<HttpError>& error) { outcome = error; });
        download.start();
        ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }, 8000));
        ASSERT_TRUE(outcome->has_value());
        EXPECT_EQ((*outcome)->code, HttpError::TimedOut);

        plat::HttpClient client{QUrl(server.baseUrl())};
        std::optional<HttpError> failed;
        bool done = false;
        // The same address through HttpClient's own download, which must keep the same deadline.
        // Its file has another name, so the two transfers never share a target.
        client.download(
            QString::fromLatin1(path), homePath() + "/Documents/client-" + path,
            [&](const plat::HttpResponse&, const QVariant&) { done = true; },
            [&](const plat::HttpResponse&, const HttpError& error) {
                done = true;
                failed = error;
            });
        // Success sets done too, so a transfer that wrongly ends well stops this wait and fails on
        // the next line, not after the full 8 seconds.
        ASSERT_TRUE(waitUntil([&] { return done; }, 8000));
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->code, HttpError::TimedOut);
    }
}

TEST_F(TransportHeadTest, AHeaderValueHoldingALineBreakOrANulIsRefusedBeforeAnythingIsSent)
{
    // Any path gets a good answer, so a request that was sent despite its header would succeed and
    // leave failed empty.
    server.setFallback(StandInReply::json("{}"));
    plat::HttpClient client{QUrl(server.baseUrl())};
    // CR LF, a lone LF, a lone CR and a NUL are each tried. The last needs its length of 3 spelled
    // out: without it, QByteArray would stop at the NUL and hold a harmless "a".
    for (const QByteArray& value : {QByteArray("a\r\nX-Injected: 1"), QByteArray("a\nX-Injected: 1"),
                                    QByteArray("a\rX-Injected: 1"), QByteArray("a\0b", 3)}) {
        plat::HttpRequestOptions options;
        options.headers = {{QByteArray("X-Note"), value}};
        std::optional<HttpError> failed;
        bool done = false;
        client.get(
            QStringLiteral("list"), {}, [&](const plat::HttpResponse&, const QVariant&) { done = true; },
            [&](const plat::HttpResponse&, const HttpError& error) {
                done = true;
                failed = error;
            },
            options);
        ASSERT_TRUE(waitUntil([&] { return done; }));
        EXPECT_TRUE(failed) << value.toStdString();
    }
    // A request after them goes out: nothing of the refused ones did.
    bool done = false;
    // Either outcome will do here, as what counts is that the server has seen this request.
    client.get(
        QStringLiteral("after"), {}, [&](const plat::HttpResponse&, const QVariant&) { done = true; },
        [&](const plat::HttpResponse&, const HttpError&) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // The one request is "after" itself; any of the four before it, had it been sent, would raise
    // the count.
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/list")).isEmpty());
}

TEST_F(TransportHeadTest, AHugeHeaderLineHeadOrRedirectBodyFailsAsTooLarge)
{
    // Long enough for a size limit to be what ends these requests; isTooLarge() below tells that
    // apart from a time-out.
    const testsupport::ShortRequestDeadline deadline(5000);
    // One header line of over 1 MB in a reply that is otherwise well formed, with a complete
    // two-byte body.
    server.onPath("/header", StandInReply::rawBytes("HTTP/1.1 200 OK\r\nX-Big: " + QByteArray(1024 * 1024, 'a')
                                                    + "\r\nContent-Length: 2\r\n\r\n{}"));
    // The body is announced as 5 GB, more than 32 bits can count, and comes in 64 kB pieces. Its
    // target /list answers well, so skipping the body without any bound would end in success and
    // fail the test.
    server.onPath("/redirect", StandInReply::stream("HTTP/1.1 302 Found\r\nLocation: /list\r\n"
                                                    "Content-Length: 5368709120\r\n\r\n",
                                                    QByteArray(64 * 1024, ' '), testsupport::kEndlessBodyBytes));
    server.onPath("/list", StandInReply::json("{}"));
    // A head of 100,000 short lines.
    QByteArray lines;
    // Each line has 12 bytes plus the digits of i, so none is longer than 17, yet together they
    // make 1,688,890 bytes. A bound on single lines would let them all pass; only one on the whole
    // head or on the number of lines stops them.
    for (int i = 0; i < 100000; ++i)
        lines += "X-Line-" + QByteArray::number(i) + ": 1\r\n";
    server.onPath("/lines", StandInReply::rawBytes("HTTP/1.1 200 OK\r\n" + lines + "Content-Length: 2\r\n\r\n{}"));
    plat::HttpClient client{QUrl(server.baseUrl())};
    for (const char* path : {"header", "redirect", "lines"}) {
        std::optional<HttpError> failed;
        bool done = false;
        client.get(
            QString::fromLatin1(path), {}, [&](const plat::HttpResponse&, const QVariant&) { done = true; },
            [&](const plat::HttpResponse&, const HttpError& error) {
                done = true;
                failed = error;
            });
        ASSERT_TRUE(waitUntil([&] { return done; }, 15000)) << path;
        ASSERT_TRUE(failed) << path;
        EXPECT_TRUE(failed->isTooLarge()) << path << ": " << failed->description.toStdString() << " "
                                          << failed->userInfo.value(HttpError::DetailKey).toString().toStdString();
    }
}

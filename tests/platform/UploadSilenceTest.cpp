// An upload's silence is judged by what its far side takes: a body that
// waits in the socket's buffers and still goes out keeps it alive however
// long nothing new is handed, and a far side that takes nothing more ends it
// at its idle time-out.
#include "platform/net/HttpClient.h"
#include "tests/support/AppTest.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/PicturesOfSize.h"
#include "tests/support/ThrottledRelay.h"

using plat::HttpError;
using plat::HttpResponse;
using testsupport::HttpStandIn;
using testsupport::StandInReply;
using testsupport::ThrottledRelay;
using testsupport::waitUntil;

namespace {

struct Ended {
    int successes = 0;
    int failures = 0;
    HttpError error;
    int calls() const { return successes + failures; }
};

} // namespace

class UploadSilenceTest : public testsupport::AppTest {
protected:
    // A photo posted as a multipart form through the relay, with an idle
    // time-out of `idleMs`.
    std::shared_ptr<Ended> upload(const ThrottledRelay& relay, int idleMs)
    {
        plat::MultipartForm form;
        form.addField(QStringLiteral("fromid"), 7);
        form.addFile(QStringLiteral("filedata"), QStringLiteral("slow.jpg"), QStringLiteral("image/jpg"), photo);
        plat::HttpRequestOptions options;
        options.timeoutMs = idleMs;
        auto ended = std::make_shared<Ended>();
        client.postMultipart(
            QStringLiteral("http://127.0.0.1:%1/upload").arg(relay.port()), form,
            [ended](const HttpResponse&, const QVariant&) { ++ended->successes; },
            [ended](const HttpResponse&, const HttpError& error) {
                ++ended->failures;
                ended->error = error;
            },
            options);
        return ended;
    }

    HttpStandIn server;
    plat::HttpClient client;
    // Some 600 kB: the system's buffers on loopback take all of it at once.
    const QByteArray photo = testsupport::photoOfSize(QSize(1900, 1400), "JPEG", 90, 24);
};

TEST_F(UploadSilenceTest, AnUploadTimesOutOnlyOnceItsFarSideTakesNothingMore)
{
    server.onPath("/upload", StandInReply::json(R"({"result":1})"));
    ASSERT_GT(photo.size(), 550 * 1024);
    {
        SCOPED_TRACE("a slow link that moves");
        // Some ten seconds for the body at 60 kB/s, five times the idle
        // time-out, with nothing handed after the first.
        ThrottledRelay relay(server.port(), 60 * 1024);
        const std::shared_ptr<Ended> ended = upload(relay, 2000);
        ASSERT_TRUE(waitUntil([&] { return ended->calls() > 0; }, 120000));
        EXPECT_EQ(ended->successes, 1) << ended->error.description.toStdString();
        const auto uploads = server.requestsTo("/upload");
        ASSERT_EQ(uploads.size(), 1);
        EXPECT_EQ(uploads[0].parts.last().data, photo);
        EXPECT_EQ(relay.connections(), 1);
    }
    server.clearRequests();
    {
        SCOPED_TRACE("a link that dies on the way");
        ThrottledRelay relay(server.port(), 60 * 1024);
        const std::shared_ptr<Ended> ended = upload(relay, 2000);
        // Part of the body went; the rest waits in the socket for good.
        ASSERT_TRUE(waitUntil([&] { return relay.bytesFromClient(0) > 100 * 1024; }, 60000));
        relay.killOpenLinks();
        ASSERT_TRUE(waitUntil([&] { return ended->calls() > 0; }, 60000));
        EXPECT_EQ(ended->failures, 1);
        EXPECT_TRUE(ended->error.isTimeout()) << ended->error.description.toStdString();
        EXPECT_EQ(relay.connections(), 1);
        EXPECT_TRUE(server.requestsTo("/upload").isEmpty());
    }
}

// The kit's HTTP requests against the loopback stand-in, with the kit clock
// ten times faster (retries 100 ms apart).
#include "imkit/http/MQHttpRquestManager.h"
#include "imkit/VYImKit.h"
#include "tests/support/AppTest.h"
#include "tests/support/ClockPace.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/PicturesOfSize.h"
#include "tests/support/ThrottledRelay.h"

#include <mutex>

using testsupport::HttpStandIn;
using testsupport::spinFor;
using testsupport::StandInReply;
using testsupport::waitUntil;

namespace {

// Finish calls: the reply (or "nothing") and whether it came on the send-file queue.
class Finishes {
public:
    MQHttpRquestManager::Finish block()
    {
        return [this](const QString&, const QVariant& reply) {
            const bool onQueue = VYImKitInstance()->isCurrentQueueSendFileQueue();
            std::lock_guard lock(mutex_);
            replies_.append(reply);
            onSendFileQueue_ = onSendFileQueue_ && onQueue;
        };
    }
    QVariantList replies() const
    {
        std::lock_guard lock(mutex_);
        return replies_;
    }
    bool allOnSendFileQueue() const
    {
        std::lock_guard lock(mutex_);
        return onSendFileQueue_;
    }

private:
    mutable std::mutex mutex_;
    QVariantList replies_;
    bool onSendFileQueue_ = true;
};

} // namespace

class MQHttpRquestManagerTest : public testsupport::AppTest {
protected:
    // The kit's clock runs ten times faster.
    testsupport::ClockPace kitPace{10};
    void SetUp() override { AppTest::SetUp(); }

    QString url(const QString& path) const { return server.baseUrl() + path.mid(1); }

    HttpStandIn server;
    Finishes finishes;
    MQHttpRquestManager* manager = MQHttpRquestManager::getInstance();
};

TEST_F(MQHttpRquestManagerTest, JsonUnderEveryAcceptedContentTypeFinishesWithTheReply)
{
    const QByteArray types[] = {"application/json", "text/json", "text/javascript", "text/html"};
    for (const QByteArray& type : types) {
        SCOPED_TRACE(type.toStdString());
        server.clearRequests();
        server.onPath("/ClientAPI/checkuserpwd", StandInReply::text(R"({"result":0,"userid":123})", type));
        const int before = int(finishes.replies().size());
        manager->doRequestRawHttp(url("/ClientAPI/checkuserpwd"), 3,
                                  {{"account", "1023_42"}, {"nobadge", true}, {"userid", 123}}, finishes.block(),
                                  nullptr);
        ASSERT_TRUE(waitUntil([&] { return finishes.replies().size() == before + 1; }));
        const QVariantMap reply = finishes.replies().last().toMap();
        EXPECT_EQ(reply.value("userid").toInt(), 123);
        ASSERT_EQ(server.requestCount(), 1);
        const auto request = server.lastRequest();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.body, "account=1023_42&nobadge=1&userid=123");
    }
    EXPECT_TRUE(finishes.allOnSendFileQueue());
}

TEST_F(MQHttpRquestManagerTest, FailedAttemptsAreRetriedUpToTheLimitThenFinishWithNothing)
{
    server.onPath("/ClientAPI/gettime", StandInReply::text("12345", "text/plain"));
    manager->doRequestRawHttp(url("/ClientAPI/gettime"), 3, {}, finishes.block(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return finishes.replies().size() == 1; }));
    EXPECT_FALSE(finishes.replies()[0].isValid());
    EXPECT_EQ(server.requestCount(), 3);
    EXPECT_TRUE(server.lastRequest().body.isEmpty());

    // Without a limit it goes on until an attempt succeeds.
    server.clearRequests();
    server.onPath("/ClientAPI/gettime", {StandInReply::json("{}", 500), StandInReply::json("{}", 500),
                                         StandInReply::json("{}", 500), StandInReply::json(R"({"time":7})")});
    manager->doRequestRawHttp(url("/ClientAPI/gettime"), -1, {}, finishes.block(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return finishes.replies().size() == 2; }));
    EXPECT_EQ(finishes.replies()[1].toMap().value("time").toInt(), 7);
    EXPECT_EQ(server.requestCount(), 4);
    EXPECT_TRUE(finishes.allOnSendFileQueue());
}

TEST_F(MQHttpRquestManagerTest, UploadIsOneMultipartPostWithItsFileAsFiledata)
{
    server.onPath("/ClientAPI/uploadfile", StandInReply::json(R"({"result":"upload/a.jpg"})"));
    const QByteArray jpeg(70000, 'j');
    std::atomic<float> lastProgress{0};
    manager->doUploadFile(url("/ClientAPI/uploadfile"), jpeg, {{"filename", "a.jpg"}, {"randomfile", 1}, {"fromid", 7}},
                          "a.jpg", finishes.block(), [&](float value) { lastProgress = value; });
    ASSERT_TRUE(waitUntil([&] { return finishes.replies().size() == 1; }));
    EXPECT_EQ(finishes.replies()[0].toMap().value("result").toString(), "upload/a.jpg");
    const auto request = server.lastRequest();
    EXPECT_EQ(request.fieldNames(), (QStringList{"filename", "randomfile", "fromid", "filedata"}));
    EXPECT_EQ(request.field("randomfile"), "1");
    EXPECT_EQ(request.field("fromid"), "7");
    const auto file = request.parts.last();
    EXPECT_EQ(file.fileName, "a.jpg");
    EXPECT_EQ(file.contentType, "image/jpg");
    EXPECT_EQ(file.data, jpeg);
    EXPECT_TRUE(waitUntil([&] { return lastProgress == 1.0f; }));
}

// A photo of some 600 kB sent over a 6 kB/s link: the system's socket
// buffers take its whole body within seconds, then pass it on for some
// 100 s while nothing more is handed to them. It is sent once, on one
// connection, whole, and its answer finishes it; a minute with nothing
// handed is no silence while the far side still takes the bytes.
TEST_F(MQHttpRquestManagerTest, APhotoOnASlowLinkIsSentOnceWhileItsBytesStillMove)
{
    server.onPath("/ClientAPI/uploadfile", StandInReply::json(R"({"result":"upload/slow.jpg"})"));
    testsupport::ThrottledRelay relay(server.port(), 6 * 1024);
    const QByteArray photo = testsupport::photoOfSize(QSize(1900, 1400), "JPEG", 90, 24);
    ASSERT_GT(photo.size(), 550 * 1024);
    const QString address = QStringLiteral("http://127.0.0.1:%1/ClientAPI/uploadfile").arg(relay.port());
    manager->doUploadFile(address, photo, {{"filename", "slow.jpg"}, {"randomfile", 1}, {"fromid", 7}}, "slow.jpg",
                          finishes.block(), nullptr);
    // Past its three attempts of a minute's silence each, had it been
    // timed out while its bytes were on their way.
    ASSERT_TRUE(waitUntil([&] { return finishes.replies().size() == 1; }, 280000));
    EXPECT_EQ(finishes.replies()[0].toMap().value("result").toString(), "upload/slow.jpg");
    const auto uploads = server.requestsTo("/ClientAPI/uploadfile");
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_EQ(uploads[0].parts.last().data, photo);
    EXPECT_EQ(relay.connections(), 1);
}

TEST_F(MQHttpRquestManagerTest, CancelledRequestNeverFinishes)
{
    server.onPath("/slow", StandInReply::json("{}").delayed(300));
    const MQHttpRequsetPtr running = manager->doRequestRawHttp(url("/slow"), 3, {}, finishes.block(), nullptr);
    ASSERT_TRUE(server.waitForRequests(1));
    manager->cancelRequestByToken(running);

    // One cancelled while it waits for its retry sends nothing more.
    server.onPath("/failing", StandInReply::json("{}", 500));
    const MQHttpRequsetPtr waiting = manager->doRequestRawHttp(url("/failing"), 3, {}, finishes.block(), nullptr);
    ASSERT_TRUE(server.waitForRequests(2));
    manager->cancelRequestByToken(waiting);
    spinFor(600);
    EXPECT_TRUE(finishes.replies().isEmpty());
    EXPECT_EQ(server.requestCount(), 2);
}

/*
 * Drives the push service through its BPush front and checks that binding, tagging and moving the
 * home folder answer as the app relies on. A test registers, binds, and then reads the outcome
 * from an Answer that the completion handler fills in while the event loop runs. The service is
 * one shared object, so its memory is reset before each test, while the channel itself lives on in
 * a file under the app's library folder. Several tests also read the service's log of recorded
 * calls, which makes the order and number of calls part of what they check.
 */
#include "platform/push/PushService.h"
#include "platform/foundation/AppFolders.h"
#include "platform/push/BPush.h"
#include "tests/support/AppTest.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

using plat::PushService;

namespace {

class PushServiceTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        PushService::shared().resetForTesting();
    }

    struct Answer {
        int calls = 0;
        bool onMainThread = false;
        QVariant result;
        QVariant error;
    };
    using AnswerPtr = std::shared_ptr<Answer>;

    // The handler holds its own reference to the Answer, so one that comes after a wait has timed
    // out still writes to live memory.
    static PushService::CompleteHandler recordInto(const AnswerPtr& answer)
    {
        return [answer](const QVariant& result, const QVariant& error) {
            ++answer->calls;
            answer->onMainThread = QThread::currentThread() == qApp->thread();
            answer->result = result;
            answer->error = error;
        };
    }

    // Requires the answer to come through the event loop: the count must still be 0 when the call
    // returns. The extra round of events after the first answer lets a queued second one arrive,
    // so a caller that finds calls == 1 knows it was not answered twice.
    static AnswerPtr bind()
    {
        auto answer = std::make_shared<Answer>();
        BPush::bindChannelWithCompleteHandler(recordInto(answer));
        EXPECT_EQ(answer->calls, 0) << "answered inside the call";
        EXPECT_TRUE(testsupport::waitUntil([&] { return answer->calls > 0; }));
        QCoreApplication::processEvents();
        return answer;
    }

    static void registerApp()
    {
        BPush::registerChannel({}, "Ab3dEf6hIj9kLm2nOp5qRs8t", 1, QVariant(), QVariant(), QVariant(), true);
    }

    static QString channelFile() { return plat::AppFolders::library() + "/PushService/channel.json"; }
};

} // namespace

TEST_F(PushServiceTest, BindAnswersOnceOnTheMainQueueWithAChannelKeptAcrossStarts)
{
    registerApp();
    EXPECT_EQ(BPush::getChannelId(), "") << "no channel before the first bind";
    BPush::registerDeviceToken(QByteArray::fromHex("00ff10"));

    const AnswerPtr answer = bind();
    EXPECT_EQ(answer->calls, 1);
    EXPECT_TRUE(answer->onMainThread);
    EXPECT_FALSE(answer->error.isValid());
    const QVariantMap result = answer->result.toMap();
    for (const char* key : {"channel_id", "user_id", "app_id", "request_id"})
        EXPECT_TRUE(QRegularExpression("^[1-9][0-9]+$").match(result.value(key).toString()).hasMatch()) << key;
    EXPECT_EQ(result.value("error_code").toInt(), 0);
    EXPECT_EQ(result.value("channel_id").toString().size(), 19);
    const QString channelId = BPush::getChannelId();
    EXPECT_EQ(channelId, result.value("channel_id").toString());
    EXPECT_TRUE(QFile::exists(channelFile()));

    // A later start (fresh in-memory state) finds the same channel.
    PushService::shared().resetForTesting();
    // Read before registering again, so the id has to come from what was kept on disk.
    EXPECT_EQ(BPush::getChannelId(), channelId);
    registerApp();
    EXPECT_EQ(bind()->result.toMap().value("channel_id").toString(), channelId);

    // The log starts anew at the reset above, so index 0 is the getChannelId call made just after
    // it, 1 the registration and 2 the bind.
    const QList<PushService::Call> calls = PushService::shared().recordedCalls();
    ASSERT_GE(calls.size(), 3);
    EXPECT_EQ(calls[0].name, "getChannelId");
    EXPECT_EQ(calls[1].name, "registerChannel");
    EXPECT_EQ(calls[1].arguments.value(1).toString(), "Ab3dEf6hIj9kLm2nOp5qRs8t");
    EXPECT_EQ(calls[1].arguments.value(2).toInt(), 1);
    EXPECT_TRUE(calls[1].arguments.value(6).toBool());
}

// The registration and the binding are the app's in its home: a home moved
// finds the channel stopped and unregistered, and a bind there is refused
// until the app registers again.
TEST_F(PushServiceTest, AMovedHomeStopsTheChannelAndStartsUnregistered)
{
    PushService::shared().setServerAddress(QUrl("mqtt://127.0.0.1:9")); // closed: the channel only retries
    registerApp();
    ASSERT_FALSE(bind()->error.isValid());
    ASSERT_NE(PushService::shared().channel(), nullptr);

    QTemporaryDir other;
    plat::AppFolders::setHome(other.path());
    // No events are run after the move, so the old channel must be gone by the time it is next
    // asked for.
    EXPECT_EQ(PushService::shared().channel(), nullptr);
    EXPECT_EQ(BPush::getChannelId(), "");
    const AnswerPtr refused = bind();
    EXPECT_TRUE(refused->error.isValid());
    EXPECT_FALSE(refused->result.isValid());
    // Puts the home back before the temporary folder is deleted at the end of the scope. The
    // checks since the move are all EXPECTs, so a failing one doesn't skip this.
    plat::AppFolders::setHome(homePath());
}

TEST_F(PushServiceTest, FailuresAnswerWithAnErrorAndNoResult)
{
    // Bind before any registration, a forced failure, then tags before and after a bind.
    const AnswerPtr unregistered = bind();
    EXPECT_FALSE(unregistered->result.isValid());
    EXPECT_NE(unregistered->error.toMap().value("error_code").toInt(), 0);

    registerApp();
    auto tagTooEarly = std::make_shared<Answer>();
    // Registered but not yet bound, which is not enough for a tag.
    BPush::setTag("Mytag", recordInto(tagTooEarly));
    ASSERT_TRUE(testsupport::waitUntil([&] { return tagTooEarly->calls > 0; }));
    EXPECT_FALSE(tagTooEarly->result.isValid());

    PushService::shared().failNextBindForTesting(30607, "timeout");
    const AnswerPtr failed = bind();
    EXPECT_EQ(failed->calls, 1);
    EXPECT_FALSE(failed->result.isValid());
    EXPECT_EQ(failed->error.toMap().value("error_code").toInt(), 30607);
    EXPECT_EQ(BPush::getChannelId(), "");

    EXPECT_TRUE(bind()->result.isValid()) << "only the next bind fails";
    auto tag = std::make_shared<Answer>();
    BPush::setTag("Mytag", recordInto(tag));
    ASSERT_TRUE(testsupport::waitUntil([&] { return tag->calls > 0; }));
    EXPECT_EQ(tag->result.toMap().value("tag").toString(), "Mytag");
    EXPECT_FALSE(tag->error.isValid());

    BPush::handleNotification({{"code", "1011"}, {"aps", QVariantMap{{"alert", "新闻"}}}});
    // Taken straight after the call, since another recorded call in between, even getChannelId,
    // would become the last one.
    const PushService::Call last = PushService::shared().recordedCalls().last();
    EXPECT_EQ(last.name, "handleNotification");
    EXPECT_EQ(last.arguments.value(0).toMap().value("code").toString(), "1011");
    // Failed binds are logged too: the unregistered one, the forced failure and the one that
    // succeeded make 3.
    EXPECT_EQ(PushService::shared().recordedCallNames().count("bindChannelWithCompleteHandler"), 3);
}

TEST_F(PushServiceTest, UnreadableChannelFileIsReplaced)
{
    // Opening a file for writing doesn't create its folder, and no bind has run yet in this test
    // to make it.
    QDir().mkpath(QFileInfo(channelFile()).absolutePath());
    QFile file(channelFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Broken in two ways: the closing brace is missing, and the id is not all digits. It has 8
    // characters, so the length of 19 checked below can't come from it.
    file.write("{\"channel_id\": \"12; DROP\"");
    file.close();

    registerApp();
    const QString channelId = bind()->result.toMap().value("channel_id").toString();
    EXPECT_EQ(channelId.size(), 19);
    EXPECT_EQ(BPush::getChannelId(), channelId);
}

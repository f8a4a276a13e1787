/*
 * Exercises the shared kit object: one instance across threads, its file-sending queue, the server
 * URLs and the corrected clock. The instance lives for the whole process, so an address set by one
 * test is still there for the next, and the URLs without an address can be checked only before
 * that. TearDown releases the pinned clock.
 */
#include "imkit/VYImKit.h"
#include "imkit/connection/TGSession.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/foundation/DateFormatter.h"
#include "tests/support/AppTest.h"

#include <QThread>

#include <atomic>

class VYImKitTest : public testsupport::AppTest {
protected:
    void TearDown() override
    {
        plat::clearNowForTesting();
        AppTest::TearDown();
    }
};

TEST_F(VYImKitTest, OneFacadeForEveryThread)
{
    std::atomic<VYImKit*> seen[4] = {};
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back(QThread::create([&seen, i] { seen[i] = VYImKitInstance(); }));
        threads.back()->start();
    }
    // The threads must have finished before seen is read and before their QThread objects are
    // destroyed; a slot left unwritten would stay null and fail the comparison.
    for (auto& thread : threads)
        thread->wait();
    for (auto& kit : seen)
        EXPECT_EQ(kit.load(), VYImKitInstance());
    EXPECT_EQ(VYImKitInstance()->session, TGSession::instance());
    EXPECT_TRUE(VYImKitInstance()->prefix().isEmpty());
    EXPECT_TRUE(VYImKitInstance()->userIdf().isEmpty());
}

TEST_F(VYImKitTest, SendFileQueueRunsInlineOnlyFromItself)
{
    VYImKit* kit = VYImKitInstance();
    EXPECT_FALSE(kit->isCurrentQueueSendFileQueue());
    std::atomic<bool> ran{false};
    std::atomic<bool> onQueue{false};
    std::atomic<bool> innerRanBeforeReturn{false};
    kit->dispatchOnSendFileQueue([&] {
        onQueue = kit->isCurrentQueueSendFileQueue();
        bool inner = false;
        // Already on the queue, so this block runs at once; if it were queued behind the running
        // one, inner would still be false on the next line.
        kit->dispatchOnSendFileQueue([&] { inner = true; });
        innerRanBeforeReturn = inner;
        ran = true;
    });
    // The queue is serial, so this empty block runs after the one above, which writes to locals of
    // this test and must end before they are read.
    kit->sendFileDispatchQueue().sync([] {});
    EXPECT_TRUE(ran);
    EXPECT_TRUE(onQueue);
    EXPECT_TRUE(innerRanBeforeReturn);
}

TEST_F(VYImKitTest, BeforeAnAddressIsSetTheUrlsNameNoServer)
{
    VYImKit* kit = VYImKitInstance();
    // The address is set once a launch and kept for the process.
    if (!kit->httpServerAddress().isEmpty())
        GTEST_SKIP() << "an earlier test of this process set the kit's server address";
    EXPECT_EQ(kit->uploadUrl(), "http:///ClientAPI/uploadfile");
    EXPECT_EQ(kit->loginUrl(), "http:///ClientAPI/checkuserpwd");
}

TEST_F(VYImKitTest, AddressesAndStandardTime)
{
    VYImKit* kit = VYImKitInstance();
    kit->setHttpServerAddress("10.0.0.5:8080");
    EXPECT_EQ(kit->loginUrl(), "http://10.0.0.5:8080/ClientAPI/checkuserpwd");
    EXPECT_EQ(kit->logoutUrl(), "http://10.0.0.5:8080/ClientAPI/cancellationuserinfo");
    EXPECT_EQ(kit->uploadUrl(), "http://10.0.0.5:8080/ClientAPI/uploadfile");
    EXPECT_EQ(kit->getTimeUrl(), "http://10.0.0.5:8080/ClientAPI/gettime");

    plat::setNowForTesting(QDateTime::fromSecsSinceEpoch(1460000000));
    EXPECT_EQ(kit->getStandardTime(), 1460000000);
    struct Step {
        qint32 difference;
        qint32 expected; // the kept difference: changes of 10 s or less are ignored
    };
    // Each step starts from the difference kept by the one before: 11 to 1 is a change of 10, so
    // 11 stays; 11 to 0 is a change of 11, so 0 is taken.
    const Step steps[] = {{10, 0}, {11, 11}, {1, 11}, {0, 0}, {-300, -300}};
    for (const Step& step : steps) {
        TGSession::instance()->setTimeDifference(step.difference);
        EXPECT_EQ(kit->getStandardTime(), 1460000000 + step.expected) << step.difference;
    }
}

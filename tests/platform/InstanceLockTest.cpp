// One app per home, across processes: the second process is this test
// executable again, running the peer test below in the same home.
#include "platform/foundation/InstanceLock.h"
#include "tests/support/AppTest.h"
#include "tests/support/PeerProcess.h"

#include <QProcessEnvironment>

#include <unistd.h>

namespace {

constexpr const char* kLockPath = "VZ_INSTANCE_LOCK_PATH";
constexpr const char* kHold = "VZ_INSTANCE_LOCK_HOLD";
constexpr const char* kOther = "InstanceLockTest.OtherProcess";

class InstanceLockTest : public testsupport::AppTest {
protected:
    QString lockPath() const { return homePath() + "/Library/vari_zidu.lock"; }

    // Runs the peer: it tries the lock and says LOCKED or REFUSED <holder>;
    // with `hold` it then waits to be killed. Answers what it said.
    QString runOther(testsupport::PeerProcess& other, bool hold)
    {
        QProcessEnvironment environment;
        environment.insert(kLockPath, lockPath());
        if (hold)
            environment.insert(kHold, "1");
        if (!other.start(kOther, environment))
            return QStringLiteral("(did not start)");
        return other.waitForReport("SAID ");
    }
};

} // namespace

PEER_TEST_F(InstanceLockTest, OtherProcess)
{
    plat::InstanceLock lock(qEnvironmentVariable(kLockPath));
    if (lock.tryLock())
        testsupport::tellPeerParent(QStringLiteral("SAID LOCKED"));
    else
        testsupport::tellPeerParent(QStringLiteral("SAID REFUSED ") + lock.holder());
    if (qEnvironmentVariableIsSet(kHold))
        ::pause();
}

TEST_F(InstanceLockTest, ASecondProcessInTheSameHomeIsRefusedUntilTheFirstEnds)
{
    {
        plat::InstanceLock first(lockPath());
        ASSERT_TRUE(first.tryLock());
        testsupport::PeerProcess other;
        EXPECT_EQ(runOther(other, false), "REFUSED " + QString::number(qint64(::getpid())));
        EXPECT_TRUE(other.waitForExit());
    }
    // Let go when the object goes.
    testsupport::PeerProcess after;
    EXPECT_EQ(runOther(after, false), "LOCKED");
    EXPECT_TRUE(after.waitForExit());

    // A holder that dies leaves nothing stale behind.
    testsupport::PeerProcess holder;
    ASSERT_EQ(runOther(holder, true), "LOCKED");
    plat::InstanceLock refused(lockPath());
    EXPECT_FALSE(refused.tryLock());
    EXPECT_EQ(refused.holder(), QString::number(holder.processId()));
    holder.stop();
    EXPECT_TRUE(refused.tryLock());
}

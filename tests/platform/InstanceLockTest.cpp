// One app per home, across processes: the second process is this test
// executable again, running the disabled helper below in the same home.
#include "platform/foundation/InstanceLock.h"
#include "tests/support/AppTest.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <unistd.h>

namespace {

constexpr const char* kLockPath = "VZ_INSTANCE_LOCK_PATH";
constexpr const char* kHold = "VZ_INSTANCE_LOCK_HOLD";

class InstanceLockTest : public testsupport::AppTest {
protected:
    QString lockPath() const { return homePath() + "/Library/vari_zidu.lock"; }

    // Runs the helper: it tries the lock and prints LOCKED or REFUSED <holder>;
    // with `hold` it then waits to be killed.
    void startOther(QProcess& other, bool hold)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kLockPath, lockPath());
        if (hold)
            environment.insert(kHold, "1");
        other.setProcessEnvironment(environment);
        other.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_also_run_disabled_tests", "--gtest_filter=InstanceLockTest.DISABLED_OtherProcess"});
        ASSERT_TRUE(other.waitForStarted());
    }

    static QByteArray said(QProcess& other)
    {
        QByteArray output;
        for (;;) {
            for (const QByteArray& line : output.split('\n')) {
                if ((line.startsWith("LOCKED") || line.startsWith("REFUSED")) && output.contains(line + '\n'))
                    return line.trimmed();
            }
            if (!other.waitForReadyRead(10000))
                return output;
            output += other.readAllStandardOutput();
        }
    }
};

} // namespace

TEST_F(InstanceLockTest, DISABLED_OtherProcess)
{
    plat::InstanceLock lock(qEnvironmentVariable(kLockPath));
    if (lock.tryLock())
        std::printf("LOCKED\n");
    else
        std::printf("REFUSED %s\n", qPrintable(lock.holder()));
    std::fflush(stdout);
    if (qEnvironmentVariableIsSet(kHold))
        ::pause();
}

TEST_F(InstanceLockTest, ASecondProcessInTheSameHomeIsRefusedUntilTheFirstEnds)
{
    {
        plat::InstanceLock first(lockPath());
        ASSERT_TRUE(first.tryLock());
        QProcess other;
        startOther(other, false);
        EXPECT_EQ(said(other), "REFUSED " + QByteArray::number(qint64(::getpid())));
        other.waitForFinished();
    }
    // Let go when the object goes.
    QProcess after;
    startOther(after, false);
    EXPECT_EQ(said(after), "LOCKED");
    after.waitForFinished();

    // A holder that dies leaves nothing stale behind.
    QProcess holder;
    startOther(holder, true);
    ASSERT_EQ(said(holder), "LOCKED");
    plat::InstanceLock refused(lockPath());
    EXPECT_FALSE(refused.tryLock());
    EXPECT_EQ(refused.holder(), QString::number(holder.processId()));
    holder.kill();
    holder.waitForFinished();
    EXPECT_TRUE(refused.tryLock());
}

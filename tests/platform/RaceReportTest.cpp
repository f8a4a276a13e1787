// In a thread-sanitizer build, the suppressions of scripts/sanitize leave out
// only the frames of Qt's event queue: a race between two QThreads' event
// loops is still reported, and a reply handed to another thread through the
// queue is not. Each case runs in a child process of this test binary, under
// the run's suppressions, and its report is read.
#include "tests/support/AppTest.h"
#include "tests/support/ToolRun.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr int kRounds = 200;

bool inChild()
{
    return qEnvironmentVariableIsSet("VZ_RACE_REPORT_CHILD");
}

// Runs one of the cases below in a child under the run's suppressions and
// answers what the sanitizer wrote.
QString reportOf(const char* test, int* exitCode)
{
    testsupport::ChildSetup setup;
    setup.environment << QStringLiteral("VZ_RACE_REPORT_CHILD=1")
                      << QStringLiteral("TSAN_OPTIONS=halt_on_error=1:suppressions=") + testsupport::sourceDir()
                             + QStringLiteral("/scripts/tsan.supp");
    const testsupport::ToolRun child = testsupport::runTool(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=RaceReportTest.") + QString::fromLatin1(test)}, {}, 120000, setup);
    if (!child.finished)
        return QStringLiteral("the child did not end");
    *exitCode = child.exitCode;
    return QString::fromLocal8Bit(child.err);
}

int unguarded = 0;

} // namespace

// The child: two threads bump one plain int from their own timers.
TEST(RaceReportTest, ChildTwoThreadsBumpOneCounter)
{
    if (!inChild())
        GTEST_SKIP() << "run by ARaceBetweenTwoQThreadsIsReported";
    QThread first;
    QThread second;
    std::vector<std::unique_ptr<QTimer>> timers;
    for (QThread* thread : {&first, &second}) {
        auto& timer = timers.emplace_back(std::make_unique<QTimer>());
        timer->setInterval(1);
        timer->moveToThread(thread);
        QTimer* ticking = timer.get();
        QObject::connect(thread, &QThread::started, ticking, [ticking] { ticking->start(); });
        QObject::connect(ticking, &QTimer::timeout, ticking, [ticking, thread] {
            if (++unguarded > 2 * kRounds) {
                ticking->stop();
                thread->quit();
            }
        });
        thread->start();
    }
    first.wait();
    second.wait();
}

// The child: a worker thread makes replies and hands each to the main thread
// through the event queue, where it is read and freed.
TEST(RaceReportTest, ChildRepliesHandedThroughTheQueue)
{
    if (!inChild())
        GTEST_SKIP() << "run by AReplyHandedThroughTheQueueIsNotReported";
    struct Reply {
        std::vector<int> body;
        QString text;
    };
    QThread worker;
    QObject onWorker;
    onWorker.moveToThread(&worker);
    worker.start();
    int read = 0;
    int sum = 0;
    for (int i = 0; i < kRounds; ++i) {
        QMetaObject::invokeMethod(
            &onWorker,
            [&read, &sum, i] {
                auto* reply = new Reply{std::vector<int>(100, i), QString::number(i)};
                QMetaObject::invokeMethod(
                    qApp,
                    [&read, &sum, reply] {
                        sum += reply->body[50] + int(reply->text.size());
                        delete reply;
                        ++read;
                    },
                    Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    }
    EXPECT_TRUE(testsupport::waitUntil([&] { return read == kRounds; }, 60000));
    worker.quit();
    worker.wait();
    EXPECT_GT(sum, 0);
}

TEST(RaceReportTest, ARaceBetweenTwoQThreadsIsReported)
{
#ifndef __SANITIZE_THREAD__
    GTEST_SKIP() << "a thread-sanitizer build's case";
#endif
    if (inChild())
        GTEST_SKIP();
    int exitCode = 0;
    const QString report = reportOf("ChildTwoThreadsBumpOneCounter", &exitCode);
    EXPECT_NE(exitCode, 0);
    EXPECT_TRUE(report.contains(QStringLiteral("WARNING: ThreadSanitizer: data race"))) << qPrintable(report);
    EXPECT_TRUE(report.contains(QStringLiteral("RaceReportTest.cpp"))) << qPrintable(report);
}

TEST(RaceReportTest, AReplyHandedThroughTheQueueIsNotReported)
{
#ifndef __SANITIZE_THREAD__
    GTEST_SKIP() << "a thread-sanitizer build's case";
#endif
    if (inChild())
        GTEST_SKIP();
    int exitCode = -1;
    const QString report = reportOf("ChildRepliesHandedThroughTheQueue", &exitCode);
    EXPECT_EQ(exitCode, 0) << qPrintable(report);
    EXPECT_FALSE(report.contains(QStringLiteral("ThreadSanitizer"))) << qPrintable(report);
}

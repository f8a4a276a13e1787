// The one starter of a test's children (tests/support/ToolRun.h): a child
// talks over time with the environment it was given, ends with the exit code
// it gave, and whichever way it ends, none is left behind, not even as a
// zombie.
#include "tests/support/ToolRun.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QString>
#include <QThread>

#include <cerrno>
#include <functional>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using testsupport::ChildProcess;
using testsupport::ChildSetup;
using testsupport::runTool;

namespace {

// Whether this process has no child left, running or ended but not reaped.
bool noChildLeft()
{
    return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

ChildSetup withEnvironment(const QStringList& entries)
{
    ChildSetup setup;
    setup.environment = entries;
    return setup;
}

} // namespace

TEST(ChildProcessTest, TalksOverTimeWithTheEnvironmentGiven)
{
    ChildProcess child;
    // HOME replaces this process's value; VZ_CHILD_WORD is new.
    ASSERT_TRUE(
        child.start(QStringLiteral("sh"),
                    {QStringLiteral("-c"), QStringLiteral("echo \"$VZ_CHILD_WORD $HOME\"; while read line; do "
                                                          "echo \"got $line\"; echo \"err $line\" >&2; done")},
                    withEnvironment({QStringLiteral("VZ_CHILD_WORD=one"), QStringLiteral("HOME=/child-home")})));
    ASSERT_TRUE(child.waitForLine(30000));
    EXPECT_EQ(child.takeLine(), "one /child-home\n");
    EXPECT_EQ(child.takeLine(), ""); // nothing more is whole yet

    child.write("a\n");
    ASSERT_TRUE(child.waitForLine(30000));
    EXPECT_EQ(child.takeLine(), "got a\n");
    child.write("b\nc");
    child.write("\n");
    child.closeInput();
    ASSERT_TRUE(child.waitForExit(30000));
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_EQ(child.takeLine(), "got b\n");
    EXPECT_EQ(child.takeLine(), "got c\n");
    EXPECT_FALSE(child.waitForLine(0));
    EXPECT_EQ(child.output(), "one /child-home\ngot a\ngot b\ngot c\n");
    EXPECT_EQ(child.errors(), "err a\nerr b\nerr c\n");
    EXPECT_TRUE(noChildLeft());
}

// A server's ready line is waited for as long as the server takes, past
// what it says on its errors first; a child that ends without one ends the
// wait, even when a child of its own still holds its output open.
TEST(ChildProcessTest, ALineIsWaitedForWhileTheChildLivesAndNoLonger)
{
    struct Case {
        const char* script;
        bool lined;
    };
    for (const Case& c : {
             Case{"echo starting >&2; sleep 0.3; echo ready", true},
             Case{"echo partial; exit 3", true},
             Case{"printf 'no line'; exit 3", false},
             // Its own child reads the test's end of its input, so it ends
             // with the ChildProcess.
             Case{"exec 4<&0; cat <&4 >/dev/null & exit 0", false},
         }) {
        SCOPED_TRACE(c.script);
        ChildProcess child;
        ASSERT_TRUE(child.start(QStringLiteral("sh"), {QStringLiteral("-c"), QString::fromLatin1(c.script)}));
        EXPECT_EQ(child.waitForLine(ChildProcess::kWhileItLives), c.lined);
        EXPECT_EQ(!child.takeLine().isEmpty(), c.lined);
    }
}

TEST(ChildProcessTest, ToolsGiveTheirExitCodeAndOutput)
{
    struct Case {
        const char* name;
        QString program;
        QStringList arguments;
        QByteArray input;
        int exitCode;
        QByteArray out;
    };
    const QByteArray lots(4 * 1024 * 1024, 'x'); // more than a pipe holds, both ways
    const QList<Case> cases{
        {"input back on its output", "cat", {}, lots, 0, lots},
        {"a code of its own", "sh", {"-c", "echo said; exit 3"}, {}, 3, "said\n"},
        // The test must not stop at a write the tool does not read.
        {"input it does not read", "true", {}, lots, 0, {}},
        {"killed by a signal", "sh", {"-c", "kill -9 $$"}, {}, -1, {}},
        {"no such program", "vz-no-such-program", {}, {}, 127, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testsupport::ToolRun run = runTool(c.program, c.arguments, c.input);
        EXPECT_TRUE(run.started);
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.out.size(), c.out.size());
        EXPECT_TRUE(run.out == c.out);
        EXPECT_TRUE(noChildLeft());
    }
}

TEST(ChildProcessTest, HoweverItEndsNoChildIsLeft)
{
    // No grandchild: one would outlive the test.
    const QStringList sleeper{QStringLiteral("sleep"), QStringLiteral("600")};
    const QStringList deaf{QStringLiteral("sh"), QStringLiteral("-c"),
                           QStringLiteral("trap '' TERM; echo deaf; read x")};
    struct Case {
        const char* name;
        QStringList command;
        std::function<void(std::unique_ptr<ChildProcess>&)> end;
    };
    const QList<Case> cases{
        {"killed", sleeper, [](auto& child) { child->kill(); }},
        {"terminated", sleeper, [](auto& child) { EXPECT_TRUE(child->terminate(30000)); }},
        {"deaf to terminate", deaf,
         [](auto& child) {
             ASSERT_TRUE(child->waitForLine(30000));
             EXPECT_FALSE(child->terminate(200));
         }},
        {"gone with its owner", sleeper, [](auto& child) { child.reset(); }},
        {"waited on in vain", sleeper, [](auto& child) { EXPECT_FALSE(child->waitForExit(100)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            auto child = std::make_unique<ChildProcess>();
            ASSERT_TRUE(child->start(c.command.first(), c.command.mid(1)));
            const pid_t pid = child->processId();
            c.end(child);
            if (child) {
                child->kill();
                EXPECT_FALSE(child->isRunning());
                EXPECT_EQ(child->exitCode(), -1);
            }
            EXPECT_EQ(kill(pid, 0), -1); // not even a zombie
        }
        EXPECT_TRUE(noChildLeft());
    }
    // A tool that outlives its time is killed.
    const testsupport::ToolRun slow = runTool(QStringLiteral("sleep"), {QStringLiteral("600")}, {}, 100);
    EXPECT_TRUE(slow.started);
    EXPECT_FALSE(slow.finished);
    EXPECT_TRUE(noChildLeft());
}

// What the desktop tests' servers need: a descriptor handed over as 3 (Xvfb
// writes its display there), and an end with the thread that started them.
TEST(ChildProcessTest, APassedDescriptorArrivesAsThreeAndTheChildEndsWithItsStarter)
{
    int pipeFds[2];
    ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
    ChildSetup passing;
    passing.passedAsFd3 = pipeFds[1];
    const testsupport::ToolRun told =
        runTool(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo display >&3")}, {}, 30000, passing);
    ::close(pipeFds[1]);
    char buffer[32] = {};
    const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer - 1);
    ::close(pipeFds[0]);
    EXPECT_EQ(told.exitCode, 0) << told.err.toStdString();
    EXPECT_EQ(QByteArray(buffer, n > 0 ? int(n) : 0), "display\n");

    ChildSetup ending;
    ending.endsWithStarter = true;
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    int ready[2];
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    pid_t pid = -1;
    std::thread starter([&] {
        pid = testsupport::startChild(QStringLiteral("sh"),
                                      {QStringLiteral("-c"), QStringLiteral("echo ready; exec sleep 600")}, null,
                                      ready[1], null, ending);
        ::close(ready[1]);
        char c;
        [[maybe_unused]] const ssize_t got = ::read(ready[0], &c, 1); // it runs its program
    });
    starter.join();
    ::close(ready[0]);
    ::close(null);
    ASSERT_GT(pid, 0);
    int status = 0;
    const QDeadlineTimer deadline(30000);
    pid_t reaped = 0;
    while ((reaped = waitpid(pid, &status, WNOHANG)) == 0 && !deadline.hasExpired())
        QThread::msleep(5); // a bound on a failing test only
    if (reaped == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    EXPECT_EQ(reaped, pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_TRUE(noChildLeft());
}

// The desktop's opener: an address handed on whole to xdg-open, and nothing
// of it (an app's token travels in its query) on the app's console or in its
// log, whether the desktop takes it or fails and prints it back.
#include "tests/support/AppTest.h"
#include "tests/support/VoiceFixtures.h"

#include "platform/foundation/DesktopOpener.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <optional>

namespace {

// The process's standard output and error go to a file while it lives.
class ConsoleCapture {
public:
    explicit ConsoleCapture(const QString& path) : path_(path)
    {
        fflush(stdout);
        fflush(stderr);
        savedOut_ = dup(STDOUT_FILENO);
        savedErr_ = dup(STDERR_FILENO);
        const int file = open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(file, STDOUT_FILENO);
        dup2(file, STDERR_FILENO);
        close(file);
    }
    ~ConsoleCapture() { restore(); }
    // Puts the console back; answers what was written meanwhile.
    QByteArray restore()
    {
        if (savedOut_ >= 0) {
            fflush(stdout);
            fflush(stderr);
            dup2(savedOut_, STDOUT_FILENO);
            dup2(savedErr_, STDERR_FILENO);
            close(savedOut_);
            close(savedErr_);
            savedOut_ = savedErr_ = -1;
        }
        QFile file(path_);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QString path_;
    int savedOut_ = -1;
    int savedErr_ = -1;
};

class DesktopOpenerTest : public testsupport::AppTest {
protected:
    void TearDown() override
    {
        qputenv("PATH", path_);
        AppTest::TearDown();
    }
    // The desktop's xdg-open as a shell script, alone on the search path.
    void putXdgOpen(const QByteArray& script)
    {
        const QString bin = homePath() + "/bin-" + QString::number(++bins_);
        ASSERT_TRUE(QDir().mkpath(bin));
        QFile file(bin + "/xdg-open");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + script);
        file.close();
        ASSERT_TRUE(QFile::setPermissions(bin + "/xdg-open", QFile::ReadOwner | QFile::ExeOwner));
        qputenv("PATH", bin.toUtf8());
    }

private:
    const QByteArray path_ = qgetenv("PATH");
    int bins_ = 0;
};

} // namespace

TEST_F(DesktopOpenerTest, TheAddressIsHandedWholeAndNeverEchoedToTheConsoleOrTheLog)
{
    const QString handedTo = homePath() + "/handed.txt";
    const QUrl address("zyreading://open?token=secret-token#secret-fragment");
    struct Case {
        const char* name;
        QByteArray tail; // after the address is recorded and printed back
        bool taken;
    };
    const QList<Case> cases{
        {"the desktop takes it", "exit 0\n", true},
        {"no method available", "exit 3\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        putXdgOpen("echo \"$1\" > '" + handedTo.toUtf8() + "'\necho \"opening $1\"\n"
                   + "echo \"xdg-open: no method available for opening '$1'\" >&2\n" + c.tail);
        QFile::remove(handedTo);
        voicetest::LogCapture log;
        ConsoleCapture console(homePath() + "/console.txt");
        std::optional<bool> answer;
        QObject context;
        plat::DesktopOpener::open(address, &context, [&](bool taken) { answer = taken; });
        const bool answered = testsupport::waitUntil([&] { return answer.has_value(); }, 10000);
        const QByteArray printed = console.restore();
        ASSERT_TRUE(answered);
        EXPECT_EQ(*answer, c.taken);

        QFile handed(handedTo);
        ASSERT_TRUE(handed.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(handed.readAll()).trimmed(), address.toString()) << "handed on whole";
        EXPECT_FALSE(printed.contains("secret")) << printed.constData();
        EXPECT_FALSE(log.contains("secret")) << log.lines().join('\n').toStdString();
        if (!c.taken) {
            EXPECT_TRUE(log.contains("the desktop has no application for zyreading://open"));
        }
    }
}

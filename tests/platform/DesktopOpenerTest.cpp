// The desktop's opener: an address handed on whole to the desktop's
// application for its scheme, and nothing of it (an app's token travels in
// its query) on the app's console or in its log, whether an application
// takes it and prints it back or none is there.
#include "tests/support/AppTest.h"
#include "tests/support/DesktopFolders.h"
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
    // An application for the app's scheme whose program records the address
    // it was given and prints it back on both its outputs, as failing
    // openers do.
    void putSchemeHandler(const QString& handedTo)
    {
        const QString program = homePath() + "/reader";
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho \"opening $1\"\necho \"reader: cannot open '$1'\" >&2\necho \"$1\" > '"
                     + handedTo.toUtf8() + ".part'\nmv '" + handedTo.toUtf8() + ".part' '" + handedTo.toUtf8()
                     + "'\nexit 3\n");
        script.close();
        ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
        QFile entry(homePath() + "/share/applications/reader.desktop");
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Reader\nExec=" + program.toUtf8()
                    + " %u\nMimeType=x-scheme-handler/zyreading;\n");
    }
};

} // namespace

TEST_F(DesktopOpenerTest, TheAddressIsHandedWholeAndNeverEchoedToTheConsoleOrTheLog)
{
    const testsupport::DesktopFolders desktop(homePath());
    ASSERT_TRUE(desktop.ready());
    const QString handedTo = homePath() + "/handed.txt";
    const QUrl address("zyreading://open?token=secret-token#secret-fragment");
    for (const bool installed : {true, false}) {
        SCOPED_TRACE(installed ? "an application takes the scheme" : "no application for the scheme");
        if (installed)
            putSchemeHandler(handedTo);
        else
            QFile::remove(homePath() + "/share/applications/reader.desktop");
        QFile::remove(handedTo);
        voicetest::LogCapture log;
        ConsoleCapture console(homePath() + "/console.txt");
        std::optional<bool> answer;
        QObject context;
        plat::DesktopOpener::open(address, &context, [&](bool taken) { answer = taken; });
        const bool answered = testsupport::waitUntil([&] { return answer.has_value(); }, 10000);
        // The application runs on its own: what it prints comes after the answer.
        const bool handed = installed && testsupport::waitUntil([&] { return QFile::exists(handedTo); }, 10000);
        const QByteArray printed = console.restore();
        ASSERT_TRUE(answered);
        EXPECT_EQ(*answer, installed);

        if (installed) {
            ASSERT_TRUE(handed);
            QFile file(handedTo);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(QString::fromUtf8(file.readAll()).trimmed(), address.toString()) << "handed on whole";
        } else {
            EXPECT_TRUE(log.contains("the desktop has no application for x-scheme-handler/zyreading"));
        }
        EXPECT_FALSE(printed.contains("secret")) << printed.constData();
        EXPECT_FALSE(log.contains("secret")) << log.lines().join('\n').toStdString();
    }
}

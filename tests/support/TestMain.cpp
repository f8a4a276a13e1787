#include "tests/support/TestMain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace testsupport {

void enterRunFolder()
{
    const QByteArray runs = qgetenv("VZ_TEST_RUNS");
    if (runs.isEmpty())
        return;
    // The processes a test starts keep to its folder, whatever their parent.
    qunsetenv("VZ_TEST_RUNS");
    const QByteArray run = runs + '/' + QByteArray::number(getppid());
    QDir().mkpath(QFile::decodeName(run));
    qputenv("TMPDIR", run);
}

int runTests(int argc, char** argv)
{
    enterRunFolder();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "Asia/Shanghai");
    // The web engine refuses to start as root with its sandbox on; tests run
    // as root on the build machines.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    tzset();
    // A server a test does not name (the chat sign-in of the shell's own
    // flows, the content server the tab bar asks after a sign-in, ...) is a
    // closed loopback port, never the service: no test leaves the machine.
    if (qEnvironmentVariableIsEmpty("VARI_ZIDU_DEFAULT_SERVER"))
        qputenv("VARI_ZIDU_DEFAULT_SERVER", "127.0.0.1:9");
    // Tests never use the machine's camera: those that take pictures give
    // their own camera (a picture file).
    if (!qEnvironmentVariableIsSet("VARI_ZIDU_CAMERA"))
        qputenv("VARI_ZIDU_CAMERA", "none");
    // The store logs every statement it runs at debug level: tests leave
    // those lines out, so what CTest shows of a failed test is its failure.
    if (!qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "services.debug=false");
    // The process's temporary folders, and those of the processes it starts
    // (they inherit TMPDIR), go in one folder of its own, removed when its
    // tests end, passed or failed. So nothing outlives the run: a home that a
    // late cache write or log line made again after its test removed it, a
    // peer killed before its fixture ended, the photos made once a process.
    // The folder goes after the application, whose end waits for the writes
    // still queued on the thread pool. (A TMPDIR named but not made yet is
    // made.)
    QDir().mkpath(QDir::tempPath());
    const QTemporaryDir temporary(QDir::tempPath() + QStringLiteral("/vari_zidu_tests-XXXXXX"));
    if (temporary.isValid())
        qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    QApplication app(argc, argv);
    QApplication::setApplicationName("vari_zidu_tests");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

} // namespace testsupport

/*
 * Gives each test a temporary home and runs the Qt event loop while it waits. The fixture
 * redirects process-wide folders before the test body starts; the waiting functions handle events
 * in short slices until a deadline, so timers and queued calls keep running.
 */
#include "tests/support/AppTest.h"

#include "tests/support/SanitizerSlowdown.h"

#include "platform/foundation/AppFolders.h"
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/PhotoAlbum.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QThread>

namespace testsupport {

void AppTest::SetUp()
{
    ASSERT_TRUE(home_.isValid());
    plat::AppFolders::setHome(home_.path());
    plat::PhotoAlbum::setFolder(home_.path() + "/Pictures");
    plat::Keyboard::setSystemKeyboardHeight(0);
}

void AppTest::TearDown() {}

plat::Application* freshApplication()
{
    delete plat::Application::sharedApplication();
    return plat::Application::sharedApplication();
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs * kSanitizerSlowdown);
    // Tested before the deadline, so a condition that already holds succeeds even with a timeout
    // of 0.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents() leaves deleteLater() objects alone; without this a condition that waits
        // for such an object to go would never hold.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

void spinFor(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

QString sourceDir()
{
    const QString fromEnv = qEnvironmentVariable("VZ_SOURCE_DIR");
    return fromEnv.isEmpty() ? QStringLiteral(VZ_SOURCE_DIR_FALLBACK) : fromEnv;
}

QString pythonExecutable()
{
    // Searched once per process; later calls reuse the result, even an empty one.
    static const QString found = [] {
        const QString system = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
        return system.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("python3")) : system;
    }();
    return found;
}

} // namespace testsupport

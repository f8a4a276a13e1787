#include "tests/support/Waits.h"

#include "tests/support/AppTest.h"

#include "platform/dispatch/DelayClock.h"
#include "platform/net/HttpActivity.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <memory>

namespace testsupport {

bool drainMainQueue(int timeoutMs)
{
    // Tasks on the main queue run in the order posted: once a marker posted
    // now has run, so has everything before it. A few rounds catch the
    // tasks those posted.
    for (int round = 0; round < 4; ++round) {
        auto reached = std::make_shared<bool>(false);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [reached] { *reached = true; }, Qt::QueuedConnection);
        if (!waitUntil([&] { return *reached; }, timeoutMs))
            return false;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
}

namespace {

bool untilIdle(const std::function<bool()>& idle, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Draining can start more (a callback asks again, a delay starts
    // another): idle only when it stays idle across a drain.
    for (;;) {
        if (!waitUntil(idle, int(qMax<qint64>(1, deadline.remainingTime()))))
            return false;
        if (!drainMainQueue(int(qMax<qint64>(1, deadline.remainingTime()))))
            return false;
        if (idle())
            return true;
    }
}

bool httpIdle()
{
    return plat::undeliveredHttpRequests() == 0 && plat::pendingImageDownloads() == 0;
}

} // namespace

bool waitForHttpIdle(int timeoutMs)
{
    return untilIdle(httpIdle, timeoutMs);
}

bool waitForDelays(int timeoutMs)
{
    return untilIdle([] { return plat::DelayClock::pending() == 0; }, timeoutMs);
}

bool waitForIdle(int timeoutMs)
{
    return untilIdle([] { return plat::DelayClock::pending() == 0 && httpIdle(); }, timeoutMs);
}

} // namespace testsupport

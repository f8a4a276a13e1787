/*
 * Keeps the near state and the idle timer switch as flags in the process. Both Proximity setters
 * work the same way: they compare state() before and after their write and, when it differs, have
 * the main queue post the notification.
 */
#include "platform/audio/Proximity.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"

namespace plat {

const QString Proximity::kStateDidChangeNotification = QStringLiteral("UIDeviceProximityStateDidChangeNotification");

namespace {
std::atomic<bool> idleTimerDisabled{false};
}

Proximity& Proximity::current()
{
    static Proximity proximity;
    return proximity;
}

void Proximity::setMonitoringEnabled(bool enabled)
{
    const bool wasNear = state();
    monitoring_ = enabled;
    // Switching monitoring off with the phone at the ear ends the near state.
    if (wasNear != state())
        mainQueue().async(
            [] { NotificationCenter::defaultCenter().postNotificationName(kStateDidChangeNotification); });
}

// An object that comes near while monitoring is off posts nothing, as state() is false before and
// after; near_ is still kept, so switching monitoring on later makes the state true and posts
// then.
void Proximity::setObjectNear(bool near)
{
    const bool before = state();
    near_ = near;
    if (before != state())
        mainQueue().async(
            [] { NotificationCenter::defaultCenter().postNotificationName(kStateDidChangeNotification); });
}

void IdleTimer::setDisabled(bool disabled)
{
    idleTimerDisabled = disabled;
}

bool IdleTimer::isDisabled()
{
    return idleTimerDisabled;
}

} // namespace plat

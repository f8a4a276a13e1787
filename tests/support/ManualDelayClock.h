#pragma once

#include "platform/dispatch/DelayClock.h"

namespace testsupport {

// While one of these lives, the app's and the kit's delays (`after`, the
// progress HUD's hides, the kit's retries and sign-out waits) run on the
// platform's manual clock, which moves only by advance(). Main thread.
class ManualDelayClock {
public:
    ManualDelayClock() { plat::DelayClock::setManual(true); }
    ~ManualDelayClock() { plat::DelayClock::setManual(false); }
    ManualDelayClock(const ManualDelayClock&) = delete;
    ManualDelayClock& operator=(const ManualDelayClock&) = delete;

    // Moves the clock on by `ms`, running what falls due meanwhile.
    void advance(int ms) { plat::DelayClock::advance(ms); }
};

} // namespace testsupport

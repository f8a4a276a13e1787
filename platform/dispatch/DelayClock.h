#pragma once

#include "platform/dispatch/Dispatch.h"

#include <QObject>

namespace plat {

// The clock that `after` delays (and the timed hides of the progress HUD)
// run on: the real one, or a manual one that moves only when told to, so a
// caller can look at a state that lasts for a given time at its start and
// at its end. Main thread only.
class DelayClock {
public:
    // Switching to manual starts the manual clock at zero; delays already
    // under way keep the clock they started on.
    static void setManual(bool manual);
    static bool isManual();
    // Moves the manual clock on by `ms` and runs, in order of their time,
    // the delays that fall due meanwhile (those they start included).
    static void advance(int ms);
    // Delays on the real clock started and not yet run nor dropped (those
    // on the manual clock wait for advance()).
    static int pending();
    // Runs `task` after `ms` on the current clock, unless `receiver` is
    // gone by then.
    static void schedule(int ms, QObject* receiver, Task task);

    // How many times faster than the wall clock the long waits counted on
    // this clock run (the messaging kit's periods and retries, the push
    // channel's waits and keep-alive): 1 in the app. Any thread.
    static double pace();
    // A wait of `ms` on this clock as wall-clock milliseconds, rounded.
    static int wallMs(double ms);
    // Wall time as time on this clock: the inverse of wallMs().
    static double clockMs(qint64 wallMs);
};

} // namespace plat

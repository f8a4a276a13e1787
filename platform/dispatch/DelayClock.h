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
};

} // namespace plat

#pragma once

#include <QString>

#include <atomic>

namespace plat {

// The device's proximity sensor: while monitoring is on, an object near the
// screen (the phone held to the ear) blanks it, and every change of the
// state posts kStateDidChangeNotification (no object) on the main queue.
// The state reads false while monitoring is off.
class Proximity {
public:
    static const QString kStateDidChangeNotification;

    static Proximity& current();

    void setMonitoringEnabled(bool enabled);
    bool isMonitoringEnabled() const { return monitoring_; }
    bool state() const { return monitoring_ && near_; }

    // What the sensor sees; a test holds the phone to the ear with it.
    void setObjectNear(bool near);

private:
    Proximity() = default;
    std::atomic<bool> monitoring_{false};
    std::atomic<bool> near_{false};
};

// The application's idle timer: while it is disabled the screen never locks
// by itself.
class IdleTimer {
public:
    static void setDisabled(bool disabled);
    static bool isDisabled();
};

} // namespace plat

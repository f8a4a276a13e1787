#pragma once

#include <QString>
#include <QtGlobal>

#include <atomic>

namespace plat {

// What bounds one decode as it runs. Each reader counts the work its data
// asks for (blocks decoded over a JPEG's scans, a PNG's deflate blocks and
// chunks against the rows they make, a GIF frame's clear codes against its
// pixels) against what that data can honestly carry, and
// stops it through stop() when the work runs past; those counts decide,
// the same on any machine. Besides, check() (cheap enough for every row)
// stops a decode that was cancelled (the application going), and holds a
// watchdog: the decoding thread's processor clock, which also counts the
// machine (fresh pages provided, a busy host), so it only logs a decode
// that runs long and stops one only far past what any honest picture
// takes. Its bounds, and the readers', are in DecodeLimits. Made and
// checked on the decoding thread.
class DecodeMeter {
public:
    enum class Stop { None, Work, Cancelled, Watchdog };

    // `what` names the decode in the watchdog's log line. Decodes begun
    // before the latest cancelAll() are stopped at their first check.
    explicit DecodeMeter(const QString& what = QString(), int generation = currentGeneration());

    // False once the decode is stopped: cancelled, past the watchdog, or
    // by stop(). Reads the clock once in a few calls.
    bool check();
    // Stops the decode for `reason`: its work ran past what its data pays
    // for. Always false, to return.
    bool stop(const QString& reason);

    bool stopped() const { return stop_ != Stop::None; }
    Stop stopKind() const { return stop_; }
    // Why the decode stopped, said for a log line.
    QString reason() const { return reason_; }

    // Every decode under way, and every one begun before this returns,
    // stops at its next check: the application is going.
    static void cancelAll();
    static int currentGeneration();

    // While one lives on a thread, a decode checked on that thread stops at
    // its next check once `flag` holds true: its caller no longer wants the
    // picture (a pick the user cancelled). A null flag changes nothing.
    class StopFlagScope {
    public:
        explicit StopFlagScope(const std::atomic<bool>* flag);
        ~StopFlagScope();
        StopFlagScope(const StopFlagScope&) = delete;
        StopFlagScope& operator=(const StopFlagScope&) = delete;

    private:
        const std::atomic<bool>* previous_;
    };

private:
    qint64 spentNs() const;

    QString what_;
    int generation_;
    qint64 startNs_;
    int calls_ = 0;
    bool logged_ = false;
    Stop stop_ = Stop::None;
    QString reason_;
};

} // namespace plat

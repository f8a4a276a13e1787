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
// takes. Made and checked on the decoding thread.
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

    // The watchdog reads the thread's clock times `scale` (tests show that
    // no clock decides: an honest picture still decodes when it reads ten
    // times slower). Process-wide; 1 by default.
    static void setClockScale(double scale);

    // Logged past this much of the thread's processor; stopped past the
    // second: some twenty times the largest honest decode on a loaded
    // machine, times ten.
    static constexpr qint64 LogAfterNs = 2'000'000'000;
    static constexpr qint64 StopAfterNs = 120'000'000'000;

    // Work that makes nothing, which a decode may do at most so often,
    // whatever the size of its file (the readers count it and stop()).
    // A GIF frame's clear codes that follow no code (one after a code costs
    // a step, as that code did: an encoder writes one as its table fills,
    // or, one that does not compress, one every code or few).
    static constexpr qint64 MostGifClearsWithoutPixels = 4096;
    // A PNG's deflate blocks, in steps: a stored or fixed block one, one
    // with codes of its own the making of its tables. Each row made pays
    // for two (an encoder that flushes each row writes a block and an
    // empty one), each so many bytes of rows for one; beyond, so many
    // blocks of codes of their own.
    static constexpr qint64 MostDeflateBlocksWithoutRows = 4096;
    static constexpr qint64 DeflateStepsPerTableBlock = 64;
    static constexpr qint64 DeflateStepsPerRow = 2;
    static constexpr qint64 PngRowBytesPerDeflateStep = 32;
    // A PNG's empty image data chunks beyond one for so many bytes of rows
    // (one that carries data, a byte in a test suite's, is paid by it).
    static constexpr qint64 MostPngChunksWithoutRows = 16384;
    static constexpr qint64 PngRowBytesPerChunk = 64;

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

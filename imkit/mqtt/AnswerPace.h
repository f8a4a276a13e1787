#pragma once

#include <cstdint>
#include <deque>

namespace mqtt {

// When the broker can have the bytes written on one connection, at the
// earliest, were the link as slow as the slowest one the kit supports.
//
// A socket that has handed everything over says nothing of where the bytes
// are: something that acknowledges them for the broker (a TCP-terminating
// proxy, a relay) may still be passing them on slowly. The broker's answers
// say how far it has read (an acknowledgement answers the packet it names,
// and all before it); the bytes after that need their length at the
// slowest rate from when they were written, or from that answer, whichever
// is later. An answer awaited behind them is allowed that long.
class AnswerPace {
public:
    explicit AnswerPace(int64_t slowestBytesPerSecond) : bytesPerSecond_(slowestBytesPerSecond) {}

    // A new connection: nothing written, nothing answered.
    void reset();
    // The bytes up to `end` (counted from the connection's first) were
    // handed to the socket at `nowMs`.
    void written(uint64_t end, int64_t nowMs);
    // An answer of the broker shows it has read the bytes up to `end`.
    void answered(uint64_t end, int64_t nowMs);
    // The earliest moment (ms) by which the broker can have read the bytes
    // up to `end` at the slowest rate.
    int64_t readBy(uint64_t end) const;

    uint64_t answeredUpTo() const { return answered_; }

private:
    struct Written {
        uint64_t end;
        int64_t atMs;
    };

    const int64_t bytesPerSecond_;
    std::deque<Written> written_; // beyond answered_, in order
    uint64_t answered_ = 0;
    int64_t answeredAtMs_ = 0;
};

} // namespace mqtt

#pragma once

// The delay clock's pace, defined beside the clock (platform/dispatch) and
// declared only here: the app never runs it faster.
namespace plat::clockpace {
void set(double pace);
} // namespace plat::clockpace

namespace testsupport {

// While one of these lives, the long waits counted on the platform's delay
// clock (the messaging kit's periods and retries, every push channel's
// waits, keep-alive and hellos) run `pace` times faster than real time, so
// a test passes minutes of them in seconds; below 1 they run slower.
class ClockPace {
public:
    explicit ClockPace(double pace) { plat::clockpace::set(pace); }
    ~ClockPace() { realTime(); }
    ClockPace(const ClockPace&) = delete;
    ClockPace& operator=(const ClockPace&) = delete;

    // Another pace from here on.
    void set(double pace) { plat::clockpace::set(pace); }
    // Back to real time before this ends.
    void realTime() { plat::clockpace::set(1); }
};

} // namespace testsupport

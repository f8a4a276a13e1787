#pragma once

namespace plat {

// The waits between attempts to reach something out of reach (the chat
// broker, the push server): each attempt wakes the app and its network, so
// the waits double after each failed attempt up to `longest`, and a long
// outage costs one attempt each `longest`. The first wait is none
// (`firstAtOnce`) or `shortest`, the next `shortest`, then double. Whatever
// makes an attempt worth making again (a connection that held, a change of
// network) calls reset(): the waits start over. Units are the caller's
// (service ticks, milliseconds). Not thread-safe: one owner.
class RetryWaits {
public:
    RetryWaits(int shortest, int longest, bool firstAtOnce);

    // The wait before the next attempt; the one after it is doubled.
    int next();
    // The next wait is the first again.
    void reset();

private:
    const int shortest_;
    const int longest_;
    const bool firstAtOnce_;
    int next_;
};

} // namespace plat

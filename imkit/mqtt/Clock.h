#pragma once

#include <cstdint>

namespace mqtt::clock {

// Whole seconds of the monotonic clock: the keep-alive and the re-send check
// count in these, so a change of the wall clock never drops a connection.
int64_t now();
// The same clock in milliseconds.
int64_t nowMs();

// Moves the clock forward for the whole process, so tests can pass a
// keep-alive period without waiting for it.
void advanceForTesting(int64_t seconds);

// Lets the clock run `scale` times faster from now on (1: real time), for
// the whole process, so a test can let a real transfer outlast the link
// check without waiting as long; it never steps back.
void setScaleForTesting(int scale);

} // namespace mqtt::clock

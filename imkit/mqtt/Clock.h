#pragma once

#include <cstdint>

namespace mqtt::clock {

// Whole seconds of the monotonic clock: the keep-alive and the re-send check
// count in these, so a change of the wall clock never drops a connection.
int64_t now();

// Moves the clock forward for the whole process, so tests can pass a
// keep-alive period without waiting for it.
void advanceForTesting(int64_t seconds);

} // namespace mqtt::clock

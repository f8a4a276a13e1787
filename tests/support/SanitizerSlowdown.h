#pragma once

#include <QtGlobal>

namespace testsupport {

// How many times slower the code runs in a sanitizer's build (the build
// sets VZ_SANITIZER_SLOWDOWN), 1 in any other: a test's bound on processor
// time, and the guard on its waits, are stretched by it.
constexpr qint64 kSanitizerSlowdown =
#ifdef VZ_SANITIZER_SLOWDOWN
    VZ_SANITIZER_SLOWDOWN;
#else
    1;
#endif

} // namespace testsupport

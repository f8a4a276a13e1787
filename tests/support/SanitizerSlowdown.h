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

// How many times more memory a process holds in the address sanitizer's
// build: the shadow of its memory, the red zones around every block, and
// the freed blocks held back (up to 256 MB) to catch a later use of them,
// which count in a peak as if they were still live. A bound on memory is
// stretched by it.
#if defined(__SANITIZE_ADDRESS__)
#define VZ_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VZ_ADDRESS_SANITIZER 1
#endif
#endif
constexpr double kSanitizerMemoryFactor =
#ifdef VZ_ADDRESS_SANITIZER
    3;
#else
    1;
#endif

// A bound of `mb` on a process's memory in a plain build, stretched in the
// address sanitizer's build.
constexpr double memoryAllowanceMb(double mb)
{
    return mb * kSanitizerMemoryFactor;
}

} // namespace testsupport

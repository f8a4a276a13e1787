#include "platform/graphics/DecodeMeter.h"

#include <time.h>

namespace plat {

namespace {

qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The thread's clock is a system call: read once in so many checks (a
// row of a narrow picture costs far less than the call).
constexpr int kCallsPerReading = 16;

} // namespace

DecodeMeter::DecodeMeter(const Rates& rates) : rates_(rates), startNs_(threadCpuNs()) {}

bool DecodeMeter::within(qint64 bytesConsumed, qint64 pixelsPut)
{
    if (!reason_.isEmpty())
        return false;
    if (++calls_ % kCallsPerReading != 0)
        return true;
    return withinNow(bytesConsumed, pixelsPut);
}

bool DecodeMeter::withinNow(qint64 bytesConsumed, qint64 pixelsPut)
{
    if (!reason_.isEmpty())
        return false;
    const qint64 spent = spentNs();
    const double allowed =
        double(rates_.baseNs) + rates_.nsPerByte * double(bytesConsumed) + rates_.nsPerPixel * double(pixelsPut);
    if (double(spent) <= allowed)
        return true;
    reason_ = QStringLiteral("%1 ms of processor for %2 bytes read and %3 pixels made, more than its %4 ms")
                  .arg(spent / 1'000'000)
                  .arg(bytesConsumed)
                  .arg(pixelsPut)
                  .arg(qint64(allowed / 1e6));
    return false;
}

qint64 DecodeMeter::spentNs() const
{
    return threadCpuNs() - startNs_;
}

} // namespace plat

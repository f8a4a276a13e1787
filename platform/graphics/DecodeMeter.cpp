#include "platform/graphics/DecodeMeter.h"

#include <sys/resource.h>

namespace plat {

namespace {

// The decoder's own work is the thread's time in user mode. Its time in the
// kernel is mostly the pages of a large picture being provided, which its
// memory bound already limits, and which grows many times over when other
// large decodes of the process fault pages at once: counted here, an honest
// photo would be refused on a busy machine.
qint64 threadCpuNs()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return qint64(usage.ru_utime.tv_sec) * 1'000'000'000 + qint64(usage.ru_utime.tv_usec) * 1000;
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

// libFuzzer target: picture bytes from outside (JPEG, PNG, GIF), decoded to
// a thumbnail as the image downloader asks for one. Whatever the bytes, the
// decoder answers a picture of the size asked or none, and never costs more
// than its bounds: an input whose decode takes more than a second of
// processor, or leaves the process's peak memory past what one decode may
// hold, fails as a crash does.
#include "platform/graphics/PictureDecoder.h"

#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>

#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr qint64 kMostCpuMs = 1000;
// One decode at its bound, and what the process held before the first.
constexpr qint64 kMostGrowthBytes = plat::PictureDecoder::MostJpegBytes + 64'000'000;

qint64 threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// The most resident memory the process has held (VmHWM), in bytes.
qint64 peakResidentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_picture_decoder";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* const app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false\nqt.gui.imageio*=false"));
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
    static const qint64 startPeak = peakResidentBytes();
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const qint64 cpu = threadCpuMs();
    const QImage image = plat::PictureDecoder::decode(bytes, QStringLiteral("fuzz input"), {QSize(200, 200)});
    const qint64 spent = threadCpuMs() - cpu;
    if (!image.isNull()
        && (image.width() > plat::PictureDecoder::ScreenSide || image.height() > plat::PictureDecoder::ScreenSide))
        std::abort();
    if (spent > kMostCpuMs) {
        std::fprintf(stderr, "decode took %lld ms of processor, more than %lld\n", spent, kMostCpuMs);
        std::abort();
    }
    if (const qint64 growth = peakResidentBytes() - startPeak; growth > kMostGrowthBytes) {
        std::fprintf(stderr, "decode raised the peak memory by %lld bytes, more than %lld\n", growth, kMostGrowthBytes);
        std::abort();
    }
    return 0;
}

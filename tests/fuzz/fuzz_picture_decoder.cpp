// libFuzzer target: pictures from outside (PNGs and GIFs as they are; any
// other bytes after a JPEG's start), decoded to a thumbnail as the image
// downloader asks for one. Whatever the bytes, the decoder answers a
// picture of the size asked or none, and never costs more than its bounds:
// an input whose decode takes more than a second of processor, or holds
// more memory than one decode may, fails as a crash does. Besides the
// stored seeds, the run starts from files made here whose data makes a
// decoder work on (tests/support/HostilePictures.h, HostileJpegs.h and
// ArithmeticJpegs.h), written into the first corpus folder it is given.
#include "platform/graphics/PictureDecoder.h"
#include "tests/support/ArithmeticJpegs.h"
#include "tests/support/HostileJpegs.h"
#include "tests/support/HostilePictures.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>

#include <sanitizer/allocator_interface.h>
#include <time.h>

#include <atomic>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// A second of processor in a plain build; this build's sanitizers make a
// decode some three times slower (a 4800x4800 PNG, inflated whole, takes a
// second of it).
constexpr qint64 kMostCpuMs = 3000;
// One decode at its bound, and a picture of the most pixels whole.
constexpr qint64 kMostGrowthBytes = plat::DecodeLimits::MostJpegBytes + 96'000'000;

qint64 threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// The bytes the process holds on its heap and the most it has held since
// the last reset, kept by the allocator's hooks (the build's address
// sanitizer sees every allocation, the JPEG library's too).
std::atomic<qint64> heldBytes{0};
std::atomic<qint64> peakBytes{0};

void resetPeak()
{
    peakBytes = heldBytes.load();
}

} // namespace

extern "C" void __sanitizer_malloc_hook(const volatile void*, size_t size)
{
    const qint64 now = heldBytes += qint64(size);
    qint64 seen = peakBytes;
    while (now > seen && !peakBytes.compare_exchange_weak(seen, now)) {
    }
}

extern "C" void __sanitizer_free_hook(const volatile void* pointer)
{
    heldBytes -= qint64(__sanitizer_get_allocated_size(const_cast<const void*>(pointer)));
}

// Writes the made seeds into the first folder among the arguments (the
// corpus libFuzzer adds its new inputs to), before it reads its corpus.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    for (int i = 1; i < *argc; ++i) {
        const QString folder = QString::fromLocal8Bit((*argv)[i]);
        if (folder.startsWith(QLatin1Char('-')) || !QDir(folder).exists())
            continue;
        const auto write = [&](const char* name, const QByteArray& bytes) {
            QFile file(QDir(folder).filePath(QString::fromLatin1(name)));
            if (file.open(QIODevice::WriteOnly))
                file.write(bytes);
        };
        for (const testsupport::HostilePicture& picture : testsupport::costlyPictures())
            write(picture.name, picture.bytes);
        for (const testsupport::ArithmeticJpeg& jpeg : testsupport::arithmeticZeroRuns())
            write(jpeg.name, jpeg.bytes);
        write("progressive12400-zeros-after-each.jpg",
              testsupport::emptyScansThenZeros(QSize(12400, 12400), 15, false, 135'000, -1));
        break;
    }
    return 0;
}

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
    static const QByteArray start("\xFF\xD8\xFF", 3);
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!plat::PictureDecoder::isPicture(bytes.left(8)))
        bytes.prepend(start);
    resetPeak();
    const qint64 before = heldBytes;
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
    if (const qint64 growth = peakBytes - before; growth > kMostGrowthBytes) {
        std::fprintf(stderr, "decode held up to %lld bytes more, more than %lld\n", growth, kMostGrowthBytes);
        std::abort();
    }
    return 0;
}

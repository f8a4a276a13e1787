// A GIF of a phone's size (1080x1920, 256 colours, one frame, written by
// giflib's encoder) shown at its own size: decoded by the app's picture
// decoder beside QImageReader, both warm, in turns (the order changing
// each round, so a change of the machine's load moves both alike). The
// medians of the processor time of each, their ratio (goal: at most 1.2)
// and the load average before and after are printed.
//
// Usage: bench_gif_decode [--rounds=N] (default 21) [--size=WxH]
#include "tests/support/BenchFigures.h"

#include "platform/graphics/PictureDecoder.h"
#include "tests/support/QtReader.h"

#include <QGuiApplication>
#include <QLoggingCategory>

#include <gif_lib.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <time.h>

using testsupport::loadAverage;
using testsupport::median;

namespace {

int writeToArray(GifFileType* gif, const GifByteType* data, int length)
{
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
    return length;
}

// Shades across and down in 256 colours, with blocks of flat colour and a
// little noise, as a phone's animated picture has.
QByteArray phoneGif(QSize size)
{
    QByteArray bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, writeToArray, &error);
    if (!gif)
        return {};
    EGifSetGifVersion(gif, true);
    std::vector<GifColorType> colours(256);
    for (int i = 0; i < 256; ++i)
        colours[size_t(i)] = {GifByteType(i), GifByteType((i * 3) & 0xFF), GifByteType(255 - i)};
    ColorMapObject* map = GifMakeMapObject(256, colours.data());
    bool ok = EGifPutScreenDesc(gif, size.width(), size.height(), 8, 0, map) == GIF_OK
              && EGifPutImageDesc(gif, 0, 0, size.width(), size.height(), false, nullptr) == GIF_OK;
    std::vector<GifPixelType> line(size_t(size.width()));
    unsigned noise = 12345;
    for (int y = 0; ok && y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            noise = noise * 1103515245 + 12345;
            const bool flat = (x / 120 + y / 160) % 3 == 0;
            line[size_t(x)] = GifPixelType(flat ? (x / 120) * 20 : (x / 5 + y / 9 + ((noise >> 16) & 3)) & 0xFF);
        }
        ok = EGifPutLine(gif, line.data(), size.width()) == GIF_OK;
    }
    GifFreeMapObject(map);
    if (EGifCloseFile(gif, &error) != GIF_OK || !ok)
        return {};
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.info=false"));
    int rounds = 21;
    QSize size(1080, 1920);
    for (const QString& argument : QCoreApplication::arguments()) {
        if (argument.startsWith(QLatin1String("--rounds=")))
            rounds = std::max(1, argument.section(QLatin1Char('='), 1).toInt());
        if (argument.startsWith(QLatin1String("--size=")))
            size = QSize(argument.section(QLatin1Char('='), 1).section(QLatin1Char('x'), 0, 0).toInt(),
                         argument.section(QLatin1Char('='), 1).section(QLatin1Char('x'), 1, 1).toInt());
    }
    const QString loadBefore = loadAverage();
    const QByteArray gif = phoneGif(size);
    const auto ours = [&] { return plat::PictureDecoder::decode(gif, QStringLiteral("a GIF"), {QSize(), 0}); };
    const auto theirs = [&] { return testsupport::readWithQt(gif, "gif"); };
    // Warm: the first of each is not counted.
    if (gif.isEmpty() || ours().size() != size || theirs().size() != size) {
        std::printf("a decode gave no picture, or one of another size\n");
        return 1;
    }
    std::vector<double> oursCpu, theirsCpu;
    const auto measure = [](const auto& decode, std::vector<double>& into) {
        const double before = testsupport::benchCpuMs(CLOCK_THREAD_CPUTIME_ID);
        const QImage image = decode();
        into.push_back(testsupport::benchCpuMs(CLOCK_THREAD_CPUTIME_ID) - before);
        return !image.isNull();
    };
    for (int round = 0; round < rounds; ++round) {
        const bool ok = round % 2 == 0 ? measure(ours, oursCpu) && measure(theirs, theirsCpu)
                                       : measure(theirs, theirsCpu) && measure(ours, oursCpu);
        if (!ok) {
            std::printf("a decode gave no picture\n");
            return 1;
        }
    }
    const double ratio = median(theirsCpu) > 0 ? median(oursCpu) / median(theirsCpu) : 0;
    std::printf("GIF %dx%d (%.1f kB) at its size, warm, in turns: decoder median cpu %.2f ms, QImageReader median "
                "cpu %.2f ms, x_reader_cpu %.2f (goal <= 1.2)\n",
                size.width(), size.height(), gif.size() / 1024.0, median(oursCpu), median(theirsCpu), ratio);
    std::printf("load average %s before, %s after\n", qPrintable(loadBefore), qPrintable(loadAverage()));
    return 0;
}

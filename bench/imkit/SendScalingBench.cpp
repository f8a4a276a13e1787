// A picked 12 MP photo (4000x3000, as the picker hands it over whole)
// scaled to the sizes it is sent at: the 800 px picture and the 320 px
// thumbnail, each pixel the mean of the area it covers. The processor time
// of each, opaque and with an alpha channel (a PNG of the user's own).
#include "imkit/util/UIImagePreloading.h"

#include <QImage>

#include <benchmark/benchmark.h>

namespace {

QImage photo(QImage::Format format)
{
    QImage image(4000, 3000, format);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgba(x * 255 / 4000, y * 255 / 3000, (x ^ y) & 0xff, 255 - (x & 0x3f));
    }
    return image;
}

void SentSizes(benchmark::State& state)
{
    const QImage picture = photo(state.range(0) ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (auto _ : state) {
        for (const QSizeF box : {QSizeF(800, 800), QSizeF(320, 320)}) {
            const QImage scaled =
                UIImagePreloading::redraw(picture, UIImagePreloading::fitSize(QSizeF(picture.size()), box));
            benchmark::DoNotOptimize(scaled.constBits());
        }
    }
}
BENCHMARK(SentSizes)->Arg(0)->Arg(1)->ArgName("alpha")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

} // namespace

BENCHMARK_MAIN();

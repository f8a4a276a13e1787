// Sixteen phone photos of 12 MP (4000x3000 JPEGs) decoded to grid
// thumbnails all at once, each on a thread of its own as sixteen cells that
// arrive together are: through the app's picture decoder, whose decodes
// share a budget of pixel memory, beside the same decodes made with
// QImageReader alone at the same sizes (no budget). The two are timed in
// turns, several rounds, and the medians and their ratio printed (the
// decoder's budget should cost little: within 1.2x). Also the load average
// before and after. Run build/bench/albums/bench_decode_budget.
#include "tests/support/ChildPeakMemory.h"

#include "platform/graphics/PictureDecoder.h"
#include "tests/support/QtReader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace {

constexpr int kPhotos = 16;
constexpr int kRounds = 7;
const QSize kStored(4000, 3000);
// A grid cell of 100x100 points, asked at twice its size.
const QSize kCover(200, 200);

// A photo-like JPEG: a gradient with a few shapes, so it does not compress
// to nothing.
QByteArray photo(int seed)
{
    QImage image(kStored, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, kStored.width(), kStored.height());
    gradient.setColorAt(0, QColor::fromHsv(seed * 20 % 360, 120, 200));
    gradient.setColorAt(1, QColor::fromHsv((seed * 20 + 140) % 360, 160, 90));
    painter.fillRect(image.rect(), gradient);
    for (int i = 0; i < 40; ++i) {
        painter.setBrush(QColor::fromHsv((seed * 37 + i * 23) % 360, 200, 220));
        painter.drawEllipse(QPoint((i * 977 + seed * 131) % kStored.width(), (i * 613 + seed * 71) % kStored.height()),
                            150 + i * 7, 100 + i * 5);
    }
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// Runs `decode` on every photo at once, one thread each; milliseconds until
// the last ends. Every decode must give a thumbnail.
double allAtOnce(const std::vector<QByteArray>& photos, const std::function<QImage(const QByteArray&)>& decode)
{
    std::vector<QSize> sizes(photos.size());
    QElapsedTimer clock;
    clock.start();
    {
        std::vector<std::jthread> threads;
        for (size_t i = 0; i < photos.size(); ++i)
            threads.emplace_back([&, i] { sizes[i] = decode(photos[i]).size(); });
    }
    const double ms = clock.nsecsElapsed() / 1e6;
    for (const QSize& size : sizes)
        if (size.isEmpty()) {
            std::printf("a decode gave no picture\n");
            std::exit(1);
        }
    return ms;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::printf("load average before: %s\n", qPrintable(testsupport::loadAverage()));
    std::vector<QByteArray> photos;
    for (int i = 0; i < kPhotos; ++i)
        photos.push_back(photo(i));
    const plat::PictureDecoder::Options options{kCover, plat::PictureDecoder::ScreenSide};
    const QSize thumbnail = plat::PictureDecoder::decodedSize(kStored, options);

    const auto withBudget = [&](const QByteArray& bytes) {
        return plat::PictureDecoder::decode(bytes, QStringLiteral("a photo"), options);
    };
    const auto withoutBudget = [&](const QByteArray& bytes) {
        return testsupport::readWithQt(bytes, nullptr, thumbnail);
    };
    // One untimed round each: the image plugins loaded, caches warm.
    allAtOnce(photos, withBudget);
    allAtOnce(photos, withoutBudget);
    std::vector<double> budgeted;
    std::vector<double> plain;
    for (int round = 0; round < kRounds; ++round) {
        budgeted.push_back(allAtOnce(photos, withBudget));
        plain.push_back(allAtOnce(photos, withoutBudget));
    }
    const double a = median(budgeted);
    const double b = median(plain);
    std::printf("%d photos of %dx%d to %dx%d thumbnails at once, %d rounds (median ms)\n", kPhotos, kStored.width(),
                kStored.height(), thumbnail.width(), thumbnail.height(), kRounds);
    std::printf("%-28s %10.1f\n", "decoder (with its budget)", a);
    std::printf("%-28s %10.1f\n", "QImageReader (no budget)", b);
    std::printf("%-28s %10.2fx %s\n", "ratio", a / b, a / b <= 1.2 ? "(within 1.2x)" : "(OVER 1.2x)");
    std::printf("load average after: %s\n", qPrintable(testsupport::loadAverage()));
    return 0;
}

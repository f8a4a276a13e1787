// A phone screenshot (1080x2340 PNG: flat bars and rows, lines of text, a
// photo) decoded to the 2,048 px view through the app's picture decoder,
// beside QImageReader making the same picture (read whole, then scaled
// smooth to the same size), saved interlaced and not. Both are warmed
// first, then run in turns, the order changing each round, so a change of
// the machine's load moves both alike. The medians of the process's
// processor time of each, their ratio (goal: at most 1.2) and the load
// average before and after are printed.
//
// Usage: bench_png_decode [--rounds=N] (default 21)
#include "tests/support/BenchFigures.h"
#include "tests/support/HostilePictures.h"

#include "platform/graphics/PictureDecoder.h"
#include "tests/support/QtReader.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <time.h>

using testsupport::loadAverage;
using testsupport::median;

namespace {

// What a chat screen's screenshot holds: a bar, rows with an avatar and
// two lines of text each, and a photo with fine noise.
QImage screenshot()
{
    QImage image(1080, 2340, QImage::Format_RGB32);
    image.fill(QColor(245, 245, 245));
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, 1080, 180), QColor(40, 150, 90));
    for (int row = 0; row < 10; ++row) {
        const int top = 200 + row * 140;
        painter.fillRect(QRect(0, top + 138, 1080, 2), QColor(220, 220, 220));
        QLinearGradient avatar(30, top, 130, top + 100);
        avatar.setColorAt(0, QColor(30 * row, 120, 200));
        avatar.setColorAt(1, QColor(200, 60, 20 * row));
        painter.fillRect(QRect(30, top + 20, 100, 100), avatar);
    }
    painter.end();
    unsigned noise = 7;
    for (int row = 0; row < 10; ++row) {
        const int top = 200 + row * 140;
        for (int line = 0; line < 2; ++line)
            for (int y = top + 30 + line * 50; y < top + 60 + line * 50; ++y) {
                auto* pixels = reinterpret_cast<QRgb*>(image.scanLine(y));
                // Glyphs of 28 px, each a few strokes down its cells.
                for (int x = 160; x < 1000 - row * 40; ++x) {
                    const int glyph = x / 28;
                    noise = unsigned(glyph * 2654435761u + unsigned(line) * 97u + unsigned(row) * 31u);
                    if (x % 28 < 24 && ((noise >> ((x % 28) / 3)) & 1) && ((y + glyph) % 6 < 3 || x % 7 == 0))
                        pixels[x] = qRgb(40, 40, 40);
                }
            }
    }
    for (int y = 1650; y < 2100; ++y) {
        auto* pixels = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 40; x < 1040; ++x) {
            noise = noise * 1103515245 + 12345;
            const int n = int((noise >> 16) % 4);
            pixels[x] = qRgb(std::min(255, x / 5 + n), std::min(255, (y - 1650) / 2 + n), 120 + n);
        }
    }
    return image;
}

QByteArray plainPng(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The medians of the processor time of each over `rounds`, in turns; 0
// when a decode gave no picture.
bool measure(const QByteArray& png, int rounds, double& ours, double& theirs)
{
    const auto decoded = [&] { return plat::PictureDecoder::decode(png, QStringLiteral("a screenshot")); };
    const QSize shown = decoded().size();
    if (shown.isEmpty() || testsupport::readWithQt(png, "png", shown).size() != shown)
        return false;
    std::vector<double> oursCpu, theirsCpu;
    const auto timed = [](const auto& decode, std::vector<double>& into) {
        const double before = testsupport::benchCpuMs();
        const bool ok = !decode().isNull();
        into.push_back(testsupport::benchCpuMs() - before);
        return ok;
    };
    const auto theirDecode = [&] { return testsupport::readWithQt(png, "png", shown); };
    for (int round = 0; round < rounds; ++round) {
        const bool ok = round % 2 == 0 ? timed(decoded, oursCpu) && timed(theirDecode, theirsCpu)
                                       : timed(theirDecode, theirsCpu) && timed(decoded, oursCpu);
        if (!ok)
            return false;
    }
    ours = median(oursCpu);
    theirs = median(theirsCpu);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.info=false"));
    int rounds = 21;
    for (const QString& argument : QCoreApplication::arguments())
        if (argument.startsWith(QLatin1String("--rounds=")))
            rounds = std::max(1, argument.section(QLatin1Char('='), 1).toInt());
    const QString loadBefore = loadAverage();
    const QImage picture = screenshot();
    const QByteArray interlaced = testsupport::interlacedPng(picture);
    const QByteArray plain = plainPng(picture);
    for (const auto& [name, png] : {std::pair{"interlaced", interlaced}, std::pair{"not interlaced", plain}}) {
        double ours = 0;
        double theirs = 0;
        if (!measure(png, rounds, ours, theirs)) {
            std::printf("a decode gave no picture, or pictures of two sizes\n");
            return 1;
        }
        std::printf("screenshot 1080x2340 %s (%.0f kB) to the view, warm, in turns: decoder median cpu %.2f ms, "
                    "QImageReader median cpu %.2f ms, x_reader_cpu %.2f (goal <= 1.2)\n",
                    name, png.size() / 1024.0, ours, theirs, theirs > 0 ? ours / theirs : 0);
    }
    std::printf("load average %s before, %s after\n", qPrintable(loadBefore), qPrintable(loadAverage()));
    return 0;
}

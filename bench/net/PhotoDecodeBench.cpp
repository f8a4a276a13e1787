// A phone photo of 12 MP (4000x3000 JPEG, some 3 MB) decoded to the 2,048 px
// view through the app's picture decoder, beside QImageReader making the
// same decode (scaled by the JPEG library to the same size), both in this
// process, whose HTTP transport has started (as the app's always has). Both
// are warmed first (a first decode maps and fills what later ones reuse),
// then run in turns, the order changing each round, so a change of the
// machine's load moves both alike. The medians of each (the time and the
// process's processor time), their ratios (goal: at most 1.2) and
// the load average before and after are printed. The transport once
// changed how every large allocation of its process was made, which slowed
// every decode in it (QImageReader's too): this shows it.
//
// Usage: bench_photo_decode [--rounds=N] (default 15) [--no-transport]
#include "tests/support/BenchFigures.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/PicturesOfSize.h"

#include "platform/graphics/PictureDecoder.h"
#include "platform/net/HttpClient.h"
#include "tests/support/QtReader.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <time.h>

using testsupport::loadAverage;
using testsupport::median;

namespace {

// One request through the app's HTTP client, answered: the transport runs.
bool startTransport()
{
    testsupport::HttpStandIn server;
    server.setFallback(testsupport::StandInReply::json("{}"));
    plat::HttpClient client;
    QEventLoop loop;
    bool answered = false;
    client.get(
        server.baseUrl() + QStringLiteral("ping"), {},
        [&](const plat::HttpResponse&, const QVariant&) {
            answered = true;
            loop.quit();
        },
        [&](const plat::HttpResponse&, const plat::HttpError&) { loop.quit(); });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    return answered;
}

struct Timed {
    QImage image;
    double ms = 0;
    double cpu = 0;
};

template <typename Decode>
Timed timed(Decode&& decode)
{
    Timed t;
    QElapsedTimer clock;
    const double cpu = testsupport::benchCpuMs();
    clock.start();
    t.image = decode();
    t.ms = clock.nsecsElapsed() / 1e6;
    t.cpu = testsupport::benchCpuMs() - cpu;
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.info=false"));
    int rounds = 15;
    bool transport = true;
    for (const QString& argument : QCoreApplication::arguments()) {
        if (argument.startsWith(QLatin1String("--rounds=")))
            rounds = std::max(1, argument.section(QLatin1Char('='), 1).toInt());
        if (argument == QLatin1String("--no-transport"))
            transport = false;
    }
    const QString loadBefore = loadAverage();
    const QByteArray photo = testsupport::photoOfSize(QSize(4000, 3000), "JPEG", 90, 24);
    if (transport && !startTransport()) {
        std::printf("the transport did not answer\n");
        return 1;
    }
    const auto ourDecode = [&] { return plat::PictureDecoder::decode(photo, QStringLiteral("a phone photo")); };
    QSize shown;
    const auto readerDecoded = [&] { return testsupport::readWithQt(photo, "jpeg", shown); };
    // Warm: the first of each is not counted.
    shown = ourDecode().size();
    if (shown.isEmpty() || readerDecoded().isNull()) {
        std::printf("a decode gave no picture\n");
        return 1;
    }
    std::vector<double> ours, theirs, oursCpu, theirsCpu;
    for (int round = 0; round < rounds; ++round) {
        Timed a, b;
        if (round % 2 == 0) {
            a = timed(ourDecode);
            b = timed(readerDecoded);
        } else {
            b = timed(readerDecoded);
            a = timed(ourDecode);
        }
        if (a.image.isNull() || b.image.isNull() || a.image.size() != b.image.size()) {
            std::printf("a decode gave no picture, or pictures of two sizes\n");
            return 1;
        }
        ours.push_back(a.ms);
        oursCpu.push_back(a.cpu);
        theirs.push_back(b.ms);
        theirsCpu.push_back(b.cpu);
        std::printf("round %d: QImageReader %.1f ms (cpu %.1f), decoder %.1f ms (cpu %.1f)\n", round + 1, b.ms, b.cpu,
                    a.ms, a.cpu);
    }
    const double ratio = median(theirs) > 0 ? median(ours) / median(theirs) : 0;
    const double cpuRatio = median(theirsCpu) > 0 ? median(oursCpu) / median(theirsCpu) : 0;
    std::printf("12 MP photo (%.1f MB) to %dx%d, both warm, in turns, transport %s: decoder median %.1f ms (cpu %.1f), "
                "QImageReader median %.1f ms (cpu %.1f), x_reader %.2f, x_reader_cpu %.2f (goal <= 1.2)\n",
                photo.size() / 1048576.0, shown.width(), shown.height(), transport ? "started" : "not started",
                median(ours), median(oursCpu), median(theirs), median(theirsCpu), ratio, cpuRatio);
    std::printf("load average %s before, %s after\n", qPrintable(loadBefore), qPrintable(loadAverage()));
    return 0;
}

// A phone photo of 12 MP (4000x3000 JPEG, some 3 MB) decoded to the 2,048 px
// view through the app's picture decoder in a process whose HTTP transport
// has started (as the app's always has), beside QImageReader making the
// same decode (scaled by the JPEG library to the same size) in a fresh
// process of its own, started for each round. The two run in turns,
// several rounds; the medians of each, their ratio (goal: at most 1.3) and
// the processor time of each are printed, and the load average before and
// after. The transport once changed how every large allocation of its
// process was made, which slowed every decode in it (QImageReader's too):
// this shows it.
//
// Usage: bench_photo_decode [--rounds=N] (default 9) [--no-transport]
#include "tests/support/BenchFigures.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/PicturesOfSize.h"

#include "platform/graphics/PictureDecoder.h"
#include "platform/net/HttpClient.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImageReader>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <time.h>

using testsupport::loadAverage;
using testsupport::median;

namespace {

double cpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
}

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

QImage readerDecode(const QByteArray& bytes, QSize size)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    reader.setScaledSize(size);
    return reader.read();
}

// The child's part: one decode of the file by QImageReader, "ms cpu".
int readerOnce(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray bytes = file.readAll();
    QElapsedTimer clock;
    const double cpu = cpuMs();
    clock.start();
    const QImage image = readerDecode(bytes, QSize(2048, 1536));
    std::printf("%.3f %.3f\n", clock.nsecsElapsed() / 1e6, cpuMs() - cpu);
    return image.isNull() ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.info=false"));
    int rounds = 9;
    bool transport = true;
    for (const QString& argument : QCoreApplication::arguments()) {
        if (argument.startsWith(QLatin1String("--reader=")))
            return readerOnce(argument.section(QLatin1Char('='), 1));
        if (argument.startsWith(QLatin1String("--rounds=")))
            rounds = std::max(1, argument.section(QLatin1Char('='), 1).toInt());
        if (argument == QLatin1String("--no-transport"))
            transport = false;
    }
    const QString loadBefore = loadAverage();
    const QByteArray photo = testsupport::photoOfSize(QSize(4000, 3000), "JPEG", 90, 24);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("photo.jpg"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(photo) != photo.size())
            return 1;
    }
    if (transport && !startTransport()) {
        std::printf("the transport did not answer\n");
        return 1;
    }
    std::vector<double> ours, theirs, oursCpu, theirsCpu;
    QSize shown;
    for (int round = 0; round < rounds; ++round) {
        QProcess reader;
        reader.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--reader=") + path});
        const bool read = reader.waitForFinished(60000) && reader.exitCode() == 0;
        const QList<QByteArray> figures = reader.readAllStandardOutput().trimmed().split(' ');
        theirs.push_back(figures.value(0).toDouble());
        theirsCpu.push_back(figures.value(1).toDouble());
        QElapsedTimer clock;
        const double cpu = cpuMs();
        clock.start();
        const QImage decoded = plat::PictureDecoder::decode(photo, QStringLiteral("a phone photo"));
        ours.push_back(clock.nsecsElapsed() / 1e6);
        oursCpu.push_back(cpuMs() - cpu);
        if (decoded.isNull() || !read) {
            std::printf("a decode gave no picture\n");
            return 1;
        }
        shown = decoded.size();
        std::printf("round %d: QImageReader %.1f ms, decoder %.1f ms\n", round + 1, theirs.back(), ours.back());
    }
    const double ratio = median(theirs) > 0 ? median(ours) / median(theirs) : 0;
    std::printf("12 MP photo (%.1f MB) to %dx%d, transport %s: decoder median %.1f ms (cpu %.1f), QImageReader "
                "median %.1f ms (cpu %.1f), x_reader %.2f (goal <= 1.3)\n",
                photo.size() / 1048576.0, shown.width(), shown.height(), transport ? "started" : "not started",
                median(ours), median(oursCpu), median(theirs), median(theirsCpu), ratio);
    std::printf("load average %s before, %s after\n", qPrintable(loadBefore), qPrintable(loadAverage()));
    return 0;
}

// What many large replies at once cost the app: pictures and ordinary
// requests whose servers send nearly their whole bound and then go silent,
// as a broken or hostile server does. Each case runs in a process of its own
// (the platform's picture downloader or HTTP client against loopback servers
// in that process), watched for a fixed time while the replies sit there;
// the parent samples the child's peak resident memory, the child counts its
// connections to the servers (established client sockets, sampled every
// 50 ms).
//
// Cases:
//   pictures-1-host   100 pictures from one server, 19.9 MB each, then silence
//   pictures-4-hosts  the same 100 from four servers (25 each)
//   requests-20       20 ordinary requests at once, 9.9 MB each, then silence
//   idle              the same process with its servers, no request
//   photos-12mp       100 whole phone photos (12 MP JPEGs, some 4 MB) at once
//   pngs-24mp         100 whole 24 MP PNGs (some 16 MB) at once
//   photos-48mp       100 whole 48 MP photos (JPEGs, some 11 MB) at once
//
// Printed per case: peak memory, the most connections open at once, and the
// answers delivered while watched (for the whole pictures: how many were
// shown, and when the last came); also the load average. Goals: the
// pictures under 300 MB with 6 to 16 connections to a host, and every whole
// picture shown.
//
// Usage: bench_many_replies [--watch-ms=N] (default 15000)

#include "tests/support/ChildPeakMemory.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/PicturesOfSize.h"

#include "platform/net/HttpClient.h"
#include "platform/net/ImageDownloader.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr qint64 kPictureSent = qint64(19.9 * 1024 * 1024);
constexpr qint64 kReplySent = qint64(9.9 * 1024 * 1024);

// A reply that announces `announced` bytes, sends `sent` and goes silent.
testsupport::StandInReply nearlyWhole(const QByteArray& type, qint64 announced, qint64 sent)
{
    return testsupport::StandInReply::stream("HTTP/1.1 200 OK\r\nContent-Type: " + type
                                                 + "\r\nContent-Length: " + QByteArray::number(announced) + "\r\n\r\n",
                                             QByteArray(64 * 1024, 'p'), sent);
}

// Established client sockets of this process to any of `ports`.
int connectionsTo(const QSet<quint16>& ports)
{
    int count = 0;
    for (const char* table : {"/proc/self/net/tcp", "/proc/self/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QList<QByteArray> fields = lines[i].simplified().split(' ');
            if (fields.size() < 4 || fields[3] != "01")
                continue;
            const quint16 remotePort = fields[2].mid(fields[2].lastIndexOf(':') + 1).toUShort(nullptr, 16);
            if (ports.contains(remotePort))
                count++;
        }
    }
    return count;
}

// Where the parent keeps the whole pictures of a case (the child has a
// home of its own).
QString pictureFile(const QString& which)
{
    return qEnvironmentVariable("BENCH_PICTURE_FOLDER") + QStringLiteral("/") + which;
}

bool makePicture(const QString& which)
{
    const QByteArray bytes =
        which == QLatin1String("photos-12mp")   ? testsupport::photoOfSize(QSize(4000, 3000), "JPEG", 90, 24)
        : which == QLatin1String("photos-48mp") ? testsupport::photoOfSize(QSize(8064, 6048), "JPEG", 90, 24)
                                                : testsupport::photoOfSize(QSize(6000, 4000), "PNG", -1, 2);
    QFile file(pictureFile(which));
    std::printf("%s: one picture of %.1f MB\n", qPrintable(which), bytes.size() / 1048576.0);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// 100 whole pictures of `bytes` asked at once, waited for (at most
// `watchMs`): "connections|answered|shown|ms".
int runWholePictures(const QByteArray& bytes, const QByteArray& type, int watchMs)
{
    // Sent from the one copy of the bytes: a server that copied them for
    // each reply would count in the app's peak. Each connection closes
    // after its picture, as the stream holds it open otherwise.
    testsupport::HttpStandIn server;
    server.setFallback(testsupport::StandInReply::stream("HTTP/1.1 200 OK\r\nContent-Type: " + type
                                                             + "\r\nContent-Length: " + QByteArray::number(bytes.size())
                                                             + "\r\nConnection: close\r\n\r\n",
                                                         bytes, bytes.size()));
    int answered = 0;
    int shown = 0;
    int mostConnections = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout,
                     [&] { mostConnections = std::max(mostConnections, connectionsTo({server.port()})); });
    sampler.start(50);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 100; ++i)
        plat::ImageDownloader::shared().loadImage(
            QUrl(server.baseUrl() + QStringLiteral("whole%1").arg(i)),
            [&](const QPixmap& picture) {
                ++answered;
                shown += picture.isNull() ? 0 : 1;
                if (answered == 100)
                    QCoreApplication::exit(0);
            },
            plat::ImageDownloader::CacheOption::MemoryOnly);
    QTimer::singleShot(watchMs, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    std::printf("%d|%d|%d|%lld\n", mostConnections, answered, shown, clock.elapsed());
    std::fflush(stdout);
    return 0;
}

int runCase(const QString& which, int watchMs)
{
    if (which == QLatin1String("photos-12mp") || which == QLatin1String("photos-48mp")
        || which == QLatin1String("pngs-24mp")) {
        // Made by the parent: making it here would count in the peak.
        QFile file(pictureFile(which));
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        return runWholePictures(file.readAll(), which.startsWith(QLatin1String("photos")) ? "image/jpeg" : "image/png",
                                std::max(watchMs, 240000));
    }
    const int hosts = which == QLatin1String("pictures-4-hosts") ? 4 : 1;
    std::vector<std::unique_ptr<testsupport::HttpStandIn>> servers;
    QSet<quint16> ports;
    for (int i = 0; i < hosts; ++i) {
        servers.push_back(std::make_unique<testsupport::HttpStandIn>());
        servers.back()->setFallback(which.startsWith(QLatin1String("pictures"))
                                        ? nearlyWhole("image/jpeg", 20900000, kPictureSent)
                                        : nearlyWhole("application/json", 10400000, kReplySent));
        ports.insert(servers.back()->port());
    }
    int answered = 0;
    int mostConnections = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout,
                     [&] { mostConnections = std::max(mostConnections, connectionsTo(ports)); });
    sampler.start(50);
    plat::HttpClient client;
    if (which.startsWith(QLatin1String("pictures"))) {
        for (int i = 0; i < 100; ++i)
            plat::ImageDownloader::shared().loadImage(
                QUrl(servers[size_t(i % hosts)]->baseUrl() + QStringLiteral("p%1.jpg").arg(i)),
                [&](const QPixmap&) { ++answered; }, plat::ImageDownloader::CacheOption::MemoryOnly);
    } else if (which == QLatin1String("requests-20")) {
        for (int i = 0; i < 20; ++i)
            client.get(
                servers[0]->baseUrl() + QStringLiteral("list%1").arg(i), {},
                [&](const plat::HttpResponse&, const QVariant&) { ++answered; },
                [&](const plat::HttpResponse&, const plat::HttpError&) { ++answered; });
    }
    QTimer::singleShot(watchMs, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    std::printf("%d|%d\n", mostConnections, answered);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The home outlives the application: a case ends with downloads still
    // under way (the silent replies), whose files the downloader writes in
    // the home until the application's teardown ends its transfers and its
    // file workers.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/bench_many_replies-XXXXXX"));
    qputenv("VARI_ZIDU_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.warning=false\n*.info=false"));
    if (qEnvironmentVariableIsEmpty("BENCH_PICTURE_FOLDER")) // the parent's, for its children
        qputenv("BENCH_PICTURE_FOLDER", home.path().toUtf8());
    int watchMs = 15000;
    QString only;
    for (const QString& argument : QCoreApplication::arguments()) {
        if (argument.startsWith(QLatin1String("--watch-ms=")))
            watchMs = argument.section(QLatin1Char('='), 1).toInt();
        if (argument.startsWith(QLatin1String("--case=")))
            return runCase(argument.section(QLatin1Char('='), 1), watchMs);
        if (argument.startsWith(QLatin1String("--only=")))
            only = argument.section(QLatin1Char('='), 1);
    }
    std::printf("load average before: %s\n", qPrintable(testsupport::loadAverage()));
    for (const char* name :
         {"idle", "pictures-1-host", "pictures-4-hosts", "requests-20", "photos-12mp", "pngs-24mp", "photos-48mp"}) {
        if (!only.isEmpty() && !only.split(QLatin1Char(',')).contains(QLatin1String(name)))
            continue;
        const bool whole = QByteArray(name).startsWith("photos") || QByteArray(name).startsWith("pngs");
        if (whole && !makePicture(QLatin1String(name)))
            return 1;
        const testsupport::ChildRun run = testsupport::runChildForPeakMemory(
            {QStringLiteral("--case=%1").arg(QLatin1String(name)), QStringLiteral("--watch-ms=%1").arg(watchMs)},
            (whole ? 240000 : watchMs) + 30000);
        const QList<QByteArray> figures = run.output.trimmed().split('|');
        if (whole)
            std::printf("%-17s peak memory %7.1f MB, most connections at once %3d, shown %3d of 100 (answered %d) "
                        "in %.1f s%s\n",
                        name, run.peakMb, figures.value(0).toInt(), figures.value(2).toInt(), figures.value(1).toInt(),
                        figures.value(3).toDouble() / 1000, run.ended ? "" : " (killed: it did not end)");
        else
            std::printf("%-17s peak memory %7.1f MB, most connections at once %3d, answers while watched %3d%s\n", name,
                        run.peakMb, figures.value(0).toInt(), figures.value(1).toInt(),
                        run.ended ? "" : " (killed: it did not end)");
        std::fflush(stdout);
    }
    std::printf("load average after: %s\n", qPrintable(testsupport::loadAverage()));
    return 0;
}

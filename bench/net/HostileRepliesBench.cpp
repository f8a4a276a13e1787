// What hostile servers cost the app: each case runs in a process of its own
// (the platform's HTTP client and picture downloader, as every screen uses
// them) against a loopback server, and the parent samples the child's peak
// resident memory (VmHWM) until it ends or a cap passes:
//
//   list without end:   a JSON list reply whose body never ends;
//   list chunked, no end: the same in chunks of 64 kB, one a millisecond
//                       (64 MB/s, faster than any network a phone uses);
//   the same, flat out: as fast as loopback takes them. Qt's own chunked
//                       reader then reads on for as long as its socket has
//                       bytes, before the app sees any: no bound of the
//                       app's applies there;
//   list of 5 GB:       "Content-Length: 5368709120", then bytes without end;
//   picture without end: a PNG reply whose body never ends;
//   list that trickles: one byte every 2 s of a 1 MB reply (the request
//                       deadline set to 5 s for the run, where there is one).
//
// Printed per case: how the request ended (or that it had not by the cap),
// after how long, and the peak memory beside its reference: the peak of a
// child that sends no request, plus the case's byte bound, plus 16 MB for
// Qt's buffers and the decoder. Also the load average before and after.

#include "tests/support/ChildPeakMemory.h"
#include "tests/support/HttpStandIn.h"

#include "platform/net/BoundedReply.h"
#include "platform/net/HttpClient.h"
#include "platform/net/ImageDownloader.h"
#include "platform/net/JSONRequestOperation.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int kDeadlineMs = 5000;

// The child: one request, its outcome on standard output.
int runCase(const QString& which, const QString& base, int capMs)
{
    plat::ReplyLimits::setRequestDeadlineMs(kDeadlineMs);
    QElapsedTimer clock;
    clock.start();
    auto report = [&](const QString& outcome) {
        std::printf("%s|%.1f\n", qPrintable(outcome), clock.elapsed() / 1000.0);
        std::fflush(stdout);
        QCoreApplication::exit(0);
    };
    QTimer::singleShot(capMs, [&] { report(QStringLiteral("no answer yet")); });
    if (which == QLatin1String("idle")) {
        // The reference: the same process and libraries, no request.
        QTimer::singleShot(500, [&] { report(QStringLiteral("sent nothing")); });
        return QCoreApplication::exec();
    }
    plat::HttpClient client{QUrl(base)};
    client.setDefaultHeader("Accept", "application/json");
    client.registerOperationClass([] { return std::make_unique<plat::JSONRequestOperation>(); });
    if (which == QLatin1String("picture")) {
        plat::ImageDownloader::shared().loadImage(
            QUrl(base + "picture.png"),
            [&](const QPixmap& picture) { report(picture.isNull() ? "no picture" : "a picture"); },
            plat::ImageDownloader::CacheOption::MemoryOnly);
    } else {
        client.postForm(
            "list/" + which, {{"commandtype", "getAppList"}},
            [&](const plat::HttpResponse&, const QVariant&) { report(QStringLiteral("a list")); },
            [&](const plat::HttpResponse&, const plat::HttpError& error) {
                report(QStringLiteral("failed: %1").arg(error.description));
            });
    }
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.info=false\n*.debug=false\n*.warning=false"));
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1].startsWith("--case="))
        return runCase(args[1].mid(7), args[2], args[3].toInt());

    QTemporaryDir home;
    qputenv("VARI_ZIDU_HOME", home.path().toUtf8());
    using testsupport::StandInReply;
    testsupport::HttpStandIn server;
    const QByteArray json = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    const QByteArray chunk(64 * 1024, ' ');
    server.onPath("/list/endless", StandInReply::stream(json + "Connection: close\r\n\r\n", chunk));
    server.onPath("/list/chunked", StandInReply::stream(json + "Transfer-Encoding: chunked\r\n\r\n",
                                                        "10000\r\n" + chunk + "\r\n", -1, 1));
    server.onPath("/list/chunked-flat-out",
                  StandInReply::stream(json + "Transfer-Encoding: chunked\r\n\r\n", "10000\r\n" + chunk + "\r\n"));
    server.onPath("/list/5gb", StandInReply::stream(json + "Content-Length: 5368709120\r\n\r\n", chunk));
    server.onPath("/list/trickle", StandInReply::stream(json + "Content-Length: 1048576\r\n\r\n", " ", -1, 2000));
    server.onPath(
        "/picture.png",
        StandInReply::stream("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n", chunk));

    struct Case {
        const char* name;
        const char* which;
        int capMs;
        qint64 boundBytes;
    };
    constexpr qint64 reply = plat::ReplyLimits::ReplyBytes;
    const Case cases[] = {
        {"no request", "idle", 3000, 0},
        {"list without end", "endless", 3000, reply},
        {"list chunked, no end", "chunked", 3000, reply},
        {"the same, flat out", "chunked-flat-out", 3000, reply},
        {"list of 5 GB", "5gb", 3000, reply},
        {"picture without end", "picture", 3000, plat::ReplyLimits::PictureBytes},
        {"list that trickles", "trickle", 12000, reply},
    };
    constexpr double kSlackMb = 16;
    double idleMb = 0;
    std::printf("load average before: %s\n", qPrintable(testsupport::loadAverage()));
    std::printf("%-22s %-40s %8s %9s %13s\n", "case", "outcome", "seconds", "peak MB", "reference MB");
    for (const Case& c : cases) {
        const testsupport::ChildRun run = testsupport::runChildForPeakMemory(
            {QStringLiteral("--case=") + c.which, server.baseUrl(), QString::number(c.capMs)}, c.capMs + 20000);
        if (!run.started)
            return 1;
        const QList<QByteArray> said = run.output.trimmed().split('|');
        const double peakMb = run.peakMb;
        if (c.boundBytes == 0) {
            idleMb = peakMb;
            std::printf("%-22s %-40s %8s %9.1f %13s\n", c.name, said.value(0).left(40).constData(),
                        said.value(1, "?").constData(), peakMb, "-");
        } else {
            const double referenceMb = idleMb + c.boundBytes / (1024.0 * 1024.0) + kSlackMb;
            std::printf("%-22s %-40s %8s %9.1f %8s%5.1f %s\n", c.name, said.value(0).left(40).constData(),
                        said.value(1, "?").constData(), peakMb, "<= ", referenceMb,
                        peakMb <= referenceMb ? "" : "OVER");
        }
        std::fflush(stdout);
    }
    std::printf("load average after: %s\n", qPrintable(testsupport::loadAverage()));
    return 0;
}

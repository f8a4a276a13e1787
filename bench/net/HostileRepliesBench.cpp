// What hostile servers cost the app: each try of a case runs in a process of
// its own (the platform's HTTP client and picture downloader, as every
// screen uses them) against a loopback server, and the parent samples the
// child's peak resident memory (VmHWM) until it ends, a time cap passes or
// it passes 600 MB (then it is killed, so a runaway cannot take the
// machine). Every case is tried 10 times; in each round all cases run at
// once, while busy threads (one per core unless --load=N says otherwise)
// keep the machine loaded, so the app's thread is slower than the sender.
//
// Cases, each a reply that never ends unless the client ends it:
//   a list without end, one in 64 kB chunks as fast as loopback takes them
//   (to a GET, a form POST and a 1 MB multipart upload, and after a 302),
//   one declared chunk of 2^48 - 1 bytes, "Content-Length: 5368709120",
//   gzip and deflate bodies of 100 kB that decode to 100 MB, a picture
//   without end, a picture in chunks after a 302, and a list that trickles
//   one byte every 2 s of a 1 MB reply (the request deadline set to 5 s).
//
// Printed per case: the tries, how they ended, the slowest, and the peak
// memory of the worst try beside the reference: the peak of a child that
// sends no request plus the case's byte bound plus 16 MB; the goal is every
// try under 100 MB. Also the load average before and after.
//
// Usage: bench_hostile_replies [--tries=N] [--load=N] [--only=<case key>]

#include "tests/support/ChildPeakMemory.h"
#include "tests/support/HostileReplies.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/ToolRun.h"

#include "platform/net/HttpClient.h"
#include "platform/net/ImageDownloader.h"
#include "platform/net/JSONRequestOperation.h"
#include "platform/net/ReplyLimits.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QMap>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kDeadlineMs = 5000;
constexpr qint64 kKillKb = 600 * 1024;
constexpr double kGoalMb = 100;

// The child: one request ("get", "post", "upload" or "picture" to a path),
// its outcome on standard output.
int runCase(const QString& how, const QString& path, const QString& base, int capMs)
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
    if (how == QLatin1String("idle")) {
        // The reference: the same process and libraries, no request.
        QTimer::singleShot(500, [&] { report(QStringLiteral("sent nothing")); });
        return QCoreApplication::exec();
    }
    plat::HttpClient client{QUrl(base)};
    client.setDefaultHeader("Accept", "application/json");
    client.registerOperationClass([] { return std::make_unique<plat::JSONRequestOperation>(); });
    const auto success = [&](const plat::HttpResponse& response, const QVariant& parsed) {
        report(QStringLiteral("ok %1, %2").arg(response.statusCode).arg(parsed.isValid() ? "a value" : "no value"));
    };
    const auto failure = [&](const plat::HttpResponse&, const plat::HttpError& error) {
        report(QStringLiteral("failed: %1").arg(error.description));
    };
    if (how == QLatin1String("picture")) {
        plat::ImageDownloader::shared().loadImage(
            QUrl(base + path), [&](const QPixmap& picture) { report(picture.isNull() ? "no picture" : "a picture"); },
            plat::ImageDownloader::CacheOption::MemoryOnly);
    } else if (how == QLatin1String("get")) {
        client.get(path, {{"commandtype", "getAppList"}}, success, failure);
    } else if (how == QLatin1String("upload")) {
        plat::MultipartForm form;
        form.addField("commandtype", "uploadToNetDisk");
        form.addFile("fileupload", "photo.jpg", "image/jpeg", QByteArray(1024 * 1024, 'p'));
        client.postMultipart(path, form, success, failure);
    } else {
        client.postForm(path, {{"commandtype", "getAppList"}}, success, failure);
    }
    return QCoreApplication::exec();
}

struct Case {
    const char* name;
    const char* how;
    const char* path;
    int capMs;
    qint64 boundBytes;
};

struct Try {
    QString outcome;
    double seconds = -1;
    double peakMb = 0;
    bool killed = false;
};

// Runs one try of every case at once; answers their results in order.
std::vector<Try> runRound(const std::vector<Case>& cases, const QString& base)
{
    std::vector<std::unique_ptr<testsupport::ChildProcess>> children;
    std::vector<Try> tries(cases.size());
    std::vector<qint64> peakKb(cases.size(), 0);
    for (const Case& c : cases) {
        auto child = std::make_unique<testsupport::ChildProcess>();
        child->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--case"), c.how, c.path, base, QString::number(c.capMs)});
        children.push_back(std::move(child));
    }
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        bool running = false;
        for (size_t i = 0; i < cases.size(); ++i) {
            testsupport::ChildProcess& child = *children[i];
            child.collect();
            if (!child.isRunning())
                continue;
            const qint64 kb = testsupport::statusKb(QStringLiteral("/proc/%1/status").arg(child.processId()), "VmHWM:");
            peakKb[i] = std::max(peakKb[i], kb);
            if (kb > kKillKb || clock.elapsed() > cases[i].capMs + 20000) {
                tries[i].killed = true;
                child.kill();
                continue;
            }
            running |= child.isRunning();
        }
        if (!running)
            break;
        QThread::msleep(5);
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        children[i]->collect();
        const QList<QByteArray> said = children[i]->output().trimmed().split('|');
        tries[i].outcome = tries[i].killed ? QStringLiteral("killed past 600 MB") : QString::fromUtf8(said.value(0));
        tries[i].seconds = said.value(1, "-1").toDouble();
        tries[i].peakMb = peakKb[i] / 1024.0;
    }
    return tries;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.info=false\n*.debug=false\n*.warning=false"));
    const QStringList args = app.arguments();
    if (args.size() == 6 && args[1] == QLatin1String("--case"))
        return runCase(args[2], args[3], args[4], args[5].toInt());
    int tries = 10;
    int load = QThread::idealThreadCount();
    QString only;
    for (const QString& arg : args.mid(1)) {
        if (arg.startsWith(QLatin1String("--tries=")))
            tries = arg.mid(8).toInt();
        else if (arg.startsWith(QLatin1String("--load=")))
            load = arg.mid(7).toInt();
        else if (arg.startsWith(QLatin1String("--only=")))
            only = arg.mid(7);
    }

    QTemporaryDir home;
    qputenv("VARI_ZIDU_HOME", home.path().toUtf8());
    using testsupport::StandInReply;
    testsupport::HttpStandIn server;
    const QByteArray json = "application/json";
    const QByteArray chunk(64 * 1024, ' ');
    server.onPath("/list/endless", testsupport::endlessBody(json));
    server.onPath("/list/chunked", testsupport::endlessChunks(json));
    server.onPath("/list/moved", testsupport::redirectTo("/list/chunked"));
    server.onPath("/list/huge-chunk", testsupport::oneHugeChunk(json));
    server.onPath("/list/5gb", testsupport::claimsFiveGigabytes(json));
    server.onPath("/list/gzip", testsupport::compressionBomb(json, "gzip", false));
    server.onPath("/list/deflate", testsupport::compressionBomb(json, "deflate", false));
    server.onPath("/list/trickle", StandInReply::stream("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                                        "Content-Length: 1048576\r\n\r\n",
                                                        " ", -1, 2000));
    server.onPath("/picture.png", testsupport::endlessBody("image/png"));
    server.onPath("/chunked.png", testsupport::endlessChunks("image/png"));
    server.onPath("/moved.png", testsupport::redirectTo("/chunked.png"));

    constexpr qint64 reply = plat::ReplyLimits::ReplyBytes;
    constexpr qint64 picture = plat::ReplyLimits::PictureBytes;
    const std::vector<Case> all{
        {"list without end", "post", "list/endless", 6000, reply},
        {"chunked, flat out, GET", "get", "list/chunked", 6000, reply},
        {"chunked, flat out, POST", "post", "list/chunked", 6000, reply},
        {"chunked, 1 MB upload", "upload", "list/chunked", 6000, reply},
        {"chunked after a 302", "get", "list/moved", 6000, reply},
        {"one huge chunk", "post", "list/huge-chunk", 6000, reply},
        {"list of 5 GB", "post", "list/5gb", 6000, reply},
        {"gzip bomb, streamed", "post", "list/gzip", 6000, reply},
        {"deflate bomb, streamed", "post", "list/deflate", 6000, reply},
        {"picture without end", "picture", "picture.png", 6000, picture},
        {"picture chunked, 302", "picture", "moved.png", 6000, picture},
        {"list that trickles", "post", "list/trickle", 12000, reply},
    };
    std::vector<Case> cases;
    for (const Case& c : all) {
        if (only.isEmpty() || QString::fromLatin1(c.path) == only)
            cases.push_back(c);
    }

    const double idleMb = runRound({{"no request", "idle", "", 3000, 0}}, server.baseUrl()).front().peakMb;
    std::printf("load average before: %s; %d busy threads, %d tries of each case, all cases at once\n",
                qPrintable(testsupport::loadAverage()), load, tries);

    std::atomic<bool> busy{true};
    std::vector<std::thread> burners;
    for (int i = 0; i < load; ++i) {
        burners.emplace_back([&busy] {
            volatile quint64 spin = 0;
            while (busy.load(std::memory_order_relaxed))
                spin = spin + 1;
        });
    }
    std::vector<std::vector<Try>> results(cases.size());
    for (int round = 0; round < tries; ++round) {
        const std::vector<Try> got = runRound(cases, server.baseUrl());
        for (size_t i = 0; i < cases.size(); ++i)
            results[i].push_back(got[i]);
    }
    busy = false;
    for (std::thread& burner : burners)
        burner.join();

    std::printf("no request: peak %.1f MB\n", idleMb);
    std::printf("%-24s %5s %-44s %7s %8s %8s %9s %6s\n", "case", "tries", "outcomes", "max s", "min MB", "peak MB",
                "ref MB", "<100MB");
    for (size_t i = 0; i < cases.size(); ++i) {
        QMap<QString, int> outcomes;
        double slowest = 0, lowest = 1e9, highest = 0;
        int under = 0;
        for (const Try& t : results[i]) {
            ++outcomes[t.outcome.left(36)];
            slowest = std::max(slowest, t.seconds);
            lowest = std::min(lowest, t.peakMb);
            highest = std::max(highest, t.peakMb);
            under += t.peakMb < kGoalMb && !t.killed;
        }
        QStringList said;
        for (auto it = outcomes.begin(); it != outcomes.end(); ++it)
            said << QStringLiteral("%1x %2").arg(it.value()).arg(it.key());
        const double referenceMb = idleMb + cases[i].boundBytes / (1024.0 * 1024.0) + 16;
        std::printf("%-24s %5d %-44s %7.1f %8.1f %8.1f %9.1f %3d/%d\n", cases[i].name, int(results[i].size()),
                    qPrintable(said.join(QStringLiteral("; "))), slowest, lowest, highest, referenceMb, under,
                    int(results[i].size()));
        for (qsizetype k = 44; k < said.join(QStringLiteral("; ")).size(); k += 44)
            std::printf("%-24s %5s %-44s\n", "", "", qPrintable(said.join(QStringLiteral("; ")).mid(k, 44)));
    }
    std::printf("load average after: %s\n", qPrintable(testsupport::loadAverage()));
    return 0;
}

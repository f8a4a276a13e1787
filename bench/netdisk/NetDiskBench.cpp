// A large file downloaded on loopback the way the net-disk lists download it
// (the download panel over a screen, its bar and labels following the data,
// the file written into the user's download folder), beside `curl -o` of the
// same address, run in turns (curl, panel, curl, panel, …) so both see the
// same machine:
//
//   panel: the download panel from its start to its completion call, waited
//          for on the event loop as the app waits (no polling);
//   curl:  `curl -s -o <file>` of the same address, as a process.
//
// Then the same file uploaded as the net disk uploads it (a multipart form
// through plat::HttpClient with the file as a part read from its path), to a
// loopback sink that reads and drops the body, beside `curl -F` of the same
// file to the same sink, also in turns.
//
// Last, small API requests (one at a time, as a screen asks) alone, and
// then while the panel downloads the file: the median time of each, and
// their ratio (goal: at most 2).
//
// It prints every turn, the medians, their ratios `x_curl`, the main
// thread's longest stall during the app's turns (the longest gap between
// the ticks of a 2 ms timer, less 2 ms), how far the process's peak memory
// rose above what it held before the first download, how far the resident
// memory rose during an upload, and the load average before and after. The
// goals: x_curl at most 1.3 both ways, stalls at most 50 ms, a download's
// growth under 32 MB and an upload's under 20 MB. The file the panel wrote
// is checked byte for byte against curl's.
//
// Usage: bench_netdisk [--size-mb=N] (default 200: the local service's
// generated file; another size is served by a loopback server of this
// process, its bytes streamed).

#include "netdisk/DownloadView.h"
#include "tests/support/StandinService.h"

#include "app/base/globinfo.h"

#include "tests/support/BenchFigures.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/UploadSink.h"

#include "platform/foundation/AppFolders.h"
#include "platform/net/FileDownload.h"
#include "platform/net/HttpClient.h"
#include "platform/net/MultipartForm.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

using testsupport::loadAverage;
using testsupport::median;

namespace {

qint64 kSize = 200LL * 1024 * 1024;
constexpr int kRuns = 5; // turns of curl and the app

QString address;
QString home;
std::vector<double> panelSeconds;
std::vector<double> curlSeconds;
std::vector<double> panelStallsMs;
std::vector<double> uploadSeconds;
std::vector<double> curlUploadSeconds;
std::vector<double> uploadStallsMs;
std::vector<double> uploadGrowthMb;
std::vector<double> apiAloneMs;
std::vector<double> apiDuringMs;
qint64 rssBeforeKb = 0;
testsupport::UploadSink* sink = nullptr;

// A line of /proc/self/status in kB ("VmRSS", "VmHWM").
qint64 statusKb(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qstrlen(key) + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

QByteArray sha256Of(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result().toHex() : QByteArray();
}

// The main thread's longest stall while it lives: the longest gap between
// the ticks of a 2 ms timer, less the 2 ms. Also samples the resident
// memory at each tick.
class StallMeter {
public:
    StallMeter()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            longestNs_ = std::max(longestNs_, now - lastNs_);
            lastNs_ = now;
            if (++ticks_ % 16 == 0)
                peakRssKb_ = std::max(peakRssKb_, statusKb("VmRSS:"));
        });
        clock_.start();
        timer_.start(2);
    }
    double longestMs() const { return std::max<double>(0, double(longestNs_) / 1e6 - 2); }
    qint64 peakRssKb() const { return std::max(peakRssKb_, statusKb("VmRSS:")); }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 lastNs_ = 0;
    qint64 longestNs_ = 0;
    qint64 ticks_ = 0;
    qint64 peakRssKb_ = 0;
};

// Ends the event loop when the panel reports the file, or goes without.
class Listener : public DownloadViewDelegate {
public:
    explicit Listener(QEventLoop* loop) : loop_(loop) {}
    void downloadViewCompleted(DownloadView*) override
    {
        done = true;
        loop_->quit();
    }
    bool done = false;

private:
    QEventLoop* loop_;
};

// One download through the panel; its seconds, or a negative value.
double panelOnce(plat::ViewController* screen, const QString& target)
{
    QFile::remove(target);
    QFile::remove(plat::FileDownload::temporaryPathForUrl(QUrl(address)));
    QFile::remove(plat::FileDownload::validatorPathForUrl(QUrl(address)));
    QEventLoop loop;
    Listener listener(&loop);
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    StallMeter stalls;
    QElapsedTimer clock;
    clock.start();
    auto* panel = new DownloadView(QStringLiteral("切换日期"), address, QFileInfo(target).fileName(), &listener);
    panel->fileSize = kSize;
    QObject::connect(panel, &QObject::destroyed, &loop, &QEventLoop::quit);
    panel->showInViewController(screen);
    if (!listener.done)
        loop.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    panelStallsMs.push_back(stalls.longestMs());
    return listener.done && QFileInfo(target).size() == kSize ? seconds : -1;
}

double curlOnce(const QString& target)
{
    QFile::remove(target);
    QProcess curl;
    QElapsedTimer clock;
    clock.start();
    curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), target, address});
    const bool finished = curl.waitForFinished(600000) && curl.exitCode() == 0;
    const double seconds = clock.nsecsElapsed() / 1e9;
    return finished && QFileInfo(target).size() == kSize ? seconds : -1;
}

void PanelBesideCurl(benchmark::State& state)
{
    plat::Window window;
    auto* screen = new plat::ViewController();
    window.setRootViewController(screen);
    window.makeKeyAndVisible();
    const QString ours = home + "/Documents/download/bench/big.mp4";
    const QString theirs = home + "/curl.bin";
    int turn = 0;
    for (auto _ : state) {
        const double curl = curlOnce(theirs);
        const double panel = panelOnce(screen, ours);
        if (curl < 0 || panel < 0) {
            state.SkipWithError(curl < 0 ? "curl did not complete" : "the panel did not complete");
            break;
        }
        if (turn++ == 0 && sha256Of(ours) != sha256Of(theirs)) {
            state.SkipWithError("the panel's file differs from curl's");
            break;
        }
        std::printf("turn %d: curl %.3f s, panel %.3f s, longest stall %.1f ms (load %s)\n", turn, curl, panel,
                    panelStallsMs.back(), qPrintable(loadAverage()));
        state.SetIterationTime(panel);
        curlSeconds.push_back(curl);
        panelSeconds.push_back(panel);
    }
    QFile::remove(theirs);
    state.counters["curl_median_s"] = median(curlSeconds);
    state.counters["panel_median_s"] = median(panelSeconds);
    state.counters["x_curl"] = median(curlSeconds) > 0 ? median(panelSeconds) / median(curlSeconds) : 0;
    state.counters["rss_growth_MB"] = double(statusKb("VmHWM:") - rssBeforeKb) / 1024.0;
}

BENCHMARK(PanelBesideCurl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kRuns);

QString sinkAddress()
{
    return sink->url(QStringLiteral("api/disk.uploaddiskfile"));
}

// One upload through the HTTP client, as the net disk sends it; its seconds,
// or a negative value.
double appUploadOnce(const QString& file)
{
    plat::HttpClient client;
    plat::MultipartForm form(QByteArrayLiteral("7cd4a6d158c"));
    form.addField(QStringLiteral("commandtype"), QStringLiteral("uploadfile"));
    form.addField(QStringLiteral("folder_id"), QStringLiteral("0"));
    form.addFileFromPath(QStringLiteral("fileupload"), file, QFileInfo(file).fileName());
    plat::HttpRequestOptions options;
    options.operation = std::make_shared<plat::HttpRequestOperation>();
    options.headers = {{"Connection", "close"}};
    QEventLoop loop;
    bool ok = false;
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    const qint64 rssBefore = statusKb("VmRSS:");
    StallMeter stalls;
    QElapsedTimer clock;
    clock.start();
    client.postMultipart(
        sinkAddress(), form,
        [&](const plat::HttpResponse&, const QVariant&) {
            ok = true;
            loop.quit();
        },
        [&](const plat::HttpResponse&, const plat::HttpError&) { loop.quit(); }, options);
    loop.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    uploadStallsMs.push_back(stalls.longestMs());
    uploadGrowthMb.push_back(double(stalls.peakRssKb() - rssBefore) / 1024.0);
    return ok ? seconds : -1;
}

double curlUploadOnce(const QString& file)
{
    QProcess curl;
    QElapsedTimer clock;
    clock.start();
    curl.start(QStringLiteral("curl"),
               {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-F"),
                QStringLiteral("commandtype=uploadfile"), QStringLiteral("-F"), QStringLiteral("folder_id=0"),
                QStringLiteral("-F"), QStringLiteral("fileupload=@") + file, sinkAddress()});
    const bool finished = curl.waitForFinished(600000) && curl.exitCode() == 0;
    const double seconds = clock.nsecsElapsed() / 1e9;
    return finished ? seconds : -1;
}

void UploadBesideCurl(benchmark::State& state)
{
    const QString file = home + "/upload.mp4";
    {
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        const QByteArray block(1024 * 1024, 'u');
        for (qint64 i = 0; i < kSize / block.size(); ++i)
            out.write(block);
    }
    int turn = 0;
    for (auto _ : state) {
        const double curl = curlUploadOnce(file);
        const double app = appUploadOnce(file);
        if (curl < 0 || app < 0) {
            state.SkipWithError(curl < 0 ? "curl did not upload" : "the client did not upload");
            break;
        }
        std::printf("upload turn %d: curl -F %.3f s, client %.3f s, longest stall %.1f ms, memory +%.1f MB (load "
                    "%s)\n",
                    ++turn, curl, app, uploadStallsMs.back(), uploadGrowthMb.back(), qPrintable(loadAverage()));
        state.SetIterationTime(app);
        curlUploadSeconds.push_back(curl);
        uploadSeconds.push_back(app);
    }
    QFile::remove(file);
    state.counters["x_curl"] = median(curlUploadSeconds) > 0 ? median(uploadSeconds) / median(curlUploadSeconds) : 0;
}

BENCHMARK(UploadBesideCurl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kRuns);

// One small request through the HTTP client, waited for; its milliseconds,
// or a negative value.
double apiOnce(plat::HttpClient& client)
{
    QEventLoop loop;
    bool ok = false;
    QElapsedTimer clock;
    clock.start();
    client.get(
        sinkAddress(), {},
        [&](const plat::HttpResponse&, const QVariant&) {
            ok = true;
            loop.quit();
        },
        [&](const plat::HttpResponse&, const plat::HttpError&) { loop.quit(); });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    return ok ? clock.nsecsElapsed() / 1e6 : -1;
}

void ApiRequestsDuringADownload(benchmark::State& state)
{
    plat::Window window;
    auto* screen = new plat::ViewController();
    window.setRootViewController(screen);
    window.makeKeyAndVisible();
    plat::HttpClient client;
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i)
            apiAloneMs.push_back(apiOnce(client));
        // The same requests, one after the other, while the panel downloads.
        const QString target = home + "/Documents/download/bench/during.mp4";
        QFile::remove(target);
        QFile::remove(plat::FileDownload::temporaryPathForUrl(QUrl(address)));
        QFile::remove(plat::FileDownload::validatorPathForUrl(QUrl(address)));
        QEventLoop loop;
        Listener listener(&loop);
        auto* panel = new DownloadView(QStringLiteral("切换日期"), address, QFileInfo(target).fileName(), &listener);
        panel->fileSize = kSize;
        QObject::connect(panel, &QObject::destroyed, &loop, &QEventLoop::quit);
        panel->showInViewController(screen);
        while (!listener.done && apiDuringMs.size() < 200)
            apiDuringMs.push_back(apiOnce(client));
        if (!listener.done)
            loop.exec();
        state.SetIterationTime(median(apiDuringMs) / 1000);
    }
    std::printf("API requests: alone median %.2f ms, during the download median %.2f ms over %zu requests\n",
                median(apiAloneMs), median(apiDuringMs), apiDuringMs.size());
}

BENCHMARK(ApiRequestsDuringADownload)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (const QString& argument : QCoreApplication::arguments()) {
        if (argument.startsWith(QLatin1String("--size-mb=")))
            kSize = argument.section(QLatin1Char('='), 1).toLongLong() * 1024 * 1024;
    }
    // Google Benchmark refuses flags it does not know.
    std::vector<char*> kept;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--size-mb=", 10) != 0)
            kept.push_back(argv[i]);
    }
    argc = int(kept.size());
    argv = kept.data();
    QLoggingCategory::setFilterRules(QStringLiteral("*.info=false\nnetdisk.warning=true"));
    benchmark::Initialize(&argc, argv);
    QTemporaryDir folder;
    home = folder.path();
    plat::AppFolders::setHome(home);
    globinfo::getInstance().initLogininfo({{"id", 1}, {"type", 1}, {"name", "bench"}});

    testsupport::StandinService service;
    testsupport::HttpStandIn streamer;
    if (kSize == 200LL * 1024 * 1024) {
        QByteArray output;
        const QJsonObject addresses = service.start(&output);
        if (addresses.isEmpty()) {
            std::fprintf(stderr, "the local service did not start:\n%s\n", output.constData());
            return 1;
        }
        address =
            addresses.value("terminal").toString()
            + QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("/netdisk/generated/期末复习视频.mp4"), "/"));
    } else {
        streamer.onPath(QStringLiteral("/big.mp4"),
                        testsupport::StandInReply::stream("HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\n"
                                                          "ETag: \"big\"\r\nContent-Length: "
                                                              + QByteArray::number(kSize) + "\r\n\r\n",
                                                          QByteArray(256 * 1024, 'd'), kSize));
        address = streamer.baseUrl() + QStringLiteral("big.mp4");
    }
    testsupport::UploadSink uploads;
    sink = &uploads;
    rssBeforeKb = statusKb("VmRSS:");
    const QString loadBefore = loadAverage();
    benchmark::RunSpecifiedBenchmarks();
    const double panel = median(panelSeconds);
    const double curl = median(curlSeconds);
    const double up = median(uploadSeconds);
    const double curlUp = median(curlUploadSeconds);
    const double mb = double(kSize) / (1024 * 1024);
    std::printf("\n%.0f MB download: panel median %.3f s, curl median %.3f s, x_curl %.2f (goal <= 1.3); longest "
                "stall median %.1f ms, worst %.1f ms (goal <= 50); peak memory growth %.1f MB (goal < 32)\n",
                mb, panel, curl, curl > 0 ? panel / curl : 0.0, median(panelStallsMs),
                panelStallsMs.empty() ? 0.0 : *std::max_element(panelStallsMs.begin(), panelStallsMs.end()),
                double(statusKb("VmHWM:") - rssBeforeKb) / 1024.0);
    std::printf("%.0f MB upload: client median %.3f s, curl -F median %.3f s, x_curl %.2f (goal <= 1.3); longest "
                "stall median %.1f ms, worst %.1f ms (goal <= 50); memory growth median %.1f MB (goal <= 20)\n",
                mb, up, curlUp, curlUp > 0 ? up / curlUp : 0.0, median(uploadStallsMs),
                uploadStallsMs.empty() ? 0.0 : *std::max_element(uploadStallsMs.begin(), uploadStallsMs.end()),
                median(uploadGrowthMb));
    const double alone = median(apiAloneMs);
    std::printf("API requests during the download: median %.2f ms, alone %.2f ms, x_alone %.2f (goal <= 2)\n",
                median(apiDuringMs), alone, alone > 0 ? median(apiDuringMs) / alone : 0.0);
    std::printf("load average %s before, %s after\n", qPrintable(loadBefore), qPrintable(loadAverage()));
    benchmark::Shutdown();
    return 0;
}

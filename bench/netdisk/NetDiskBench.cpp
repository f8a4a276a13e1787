// A 200 MB file downloaded on loopback from the local stand-in of the
// service, the way the net-disk lists download it (the download panel over
// a screen, its bar and labels following every chunk, the file written into
// the user's download folder), beside `curl -o` of the same address:
//
//   panel: the download panel from its start to its completion call;
//   curl:  `curl -s -o <file>` of the same address, as a process.
//
// Each runs several times and reports its median; the panel's row reports
// `x_curl` (its median over curl's) and `rss_growth_MB` (how far the
// process's peak memory rose above what it held before the first download).
// The goals: x_curl at most 1.3 and a growth under 32 MB.

#include "netdisk/DownloadView.h"
#include "tests/support/AppTest.h"
#include "tests/support/StandinService.h"

#include "app/base/globinfo.h"

#include "platform/foundation/AppFolders.h"
#include "platform/net/FileDownload.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr qint64 kSize = 200LL * 1024 * 1024;
constexpr int kRuns = 5;

QString address;
QString home;
std::vector<double> panelSeconds;
std::vector<double> curlSeconds;
qint64 rssBeforeKb = 0;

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

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

class Listener : public DownloadViewDelegate {
public:
    void downloadViewCompleted(DownloadView*) override { done = true; }
    bool done = false;
};

void Panel(benchmark::State& state)
{
    plat::Window window;
    auto* screen = new plat::ViewController();
    window.setRootViewController(screen);
    window.makeKeyAndVisible();
    const QString target = home + "/Documents/download/bench/big.mp4";
    for (auto _ : state) {
        QFile::remove(target);
        QFile::remove(plat::FileDownload::temporaryPathForUrl(QUrl(address)));
        Listener listener;
        QElapsedTimer clock;
        clock.start();
        auto* panel = new DownloadView(QStringLiteral("切换日期"), address, QStringLiteral("big.mp4"), &listener);
        panel->showInViewController(screen);
        const bool finished = testsupport::waitUntil([&] { return listener.done; }, 300000);
        const double seconds = clock.nsecsElapsed() / 1e9;
        if (!finished || QFileInfo(target).size() != kSize) {
            state.SkipWithError("the download did not complete");
            break;
        }
        state.SetIterationTime(seconds);
        panelSeconds.push_back(seconds);
    }
    state.counters["rss_growth_MB"] = double(statusKb("VmHWM:") - rssBeforeKb) / 1024.0;
    state.counters["median_s"] = median(panelSeconds);
}

void Curl(benchmark::State& state)
{
    const QString target = home + "/curl.bin";
    for (auto _ : state) {
        QFile::remove(target);
        QProcess curl;
        QElapsedTimer clock;
        clock.start();
        curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), target, address});
        const bool finished = curl.waitForFinished(300000) && curl.exitCode() == 0;
        const double seconds = clock.nsecsElapsed() / 1e9;
        if (!finished || QFileInfo(target).size() != kSize) {
            state.SkipWithError("curl did not complete");
            break;
        }
        state.SetIterationTime(seconds);
        curlSeconds.push_back(seconds);
    }
    QFile::remove(target);
    state.counters["median_s"] = median(curlSeconds);
}

BENCHMARK(Curl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kRuns);
BENCHMARK(Panel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kRuns);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.info=false\nnetdisk.warning=true"));
    benchmark::Initialize(&argc, argv);
    QTemporaryDir folder;
    home = folder.path();
    plat::AppFolders::setHome(home);
    globinfo::getInstance().initLogininfo({{"id", 1}, {"type", 1}, {"name", "bench"}});

    testsupport::StandinService service;
    QByteArray output;
    const QJsonObject addresses = service.start(&output);
    if (addresses.isEmpty()) {
        std::fprintf(stderr, "the local service did not start:\n%s\n", output.constData());
        return 1;
    }
    address =
        addresses.value("terminal").toString()
        + QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("/netdisk/generated/期末复习视频.mp4"), "/"));
    rssBeforeKb = statusKb("VmRSS:");
    benchmark::RunSpecifiedBenchmarks();
    const double panel = median(panelSeconds);
    const double curl = median(curlSeconds);
    std::printf("\npanel median %.3f s, curl median %.3f s, x_curl %.2f (goal <= 1.3); peak memory growth %.1f MB "
                "(goal < 32)\n",
                panel, curl, curl > 0 ? panel / curl : 0.0, double(statusKb("VmHWM:") - rssBeforeKb) / 1024.0);
    benchmark::Shutdown();
    return 0;
}

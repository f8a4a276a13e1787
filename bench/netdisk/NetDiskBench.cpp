// A 200 MB file downloaded on loopback from the local stand-in of the
// service, the way the net-disk lists download it (the download panel over
// a screen, its bar and labels following the data, the file written into
// the user's download folder), beside `curl -o` of the same address, run in
// turns (curl, panel, curl, panel, …) so both see the same machine:
//
//   panel: the download panel from its start to its completion call, waited
//          for on the event loop as the app waits (no polling);
//   curl:  `curl -s -o <file>` of the same address, as a process.
//
// It prints every turn, both medians, their ratio `x_curl`, how far the
// process's peak memory rose above what it held before the first download,
// and the load average before and after. The goals: x_curl at most 1.3 and
// a growth under 32 MB. The file the panel wrote is checked byte for byte
// against curl's.

#include "netdisk/DownloadView.h"
#include "tests/support/StandinService.h"

#include "app/base/globinfo.h"

#include "platform/foundation/AppFolders.h"
#include "platform/net/FileDownload.h"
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
#include <cstdio>
#include <vector>

namespace {

constexpr qint64 kSize = 200LL * 1024 * 1024;
constexpr int kRuns = 5; // turns of curl and the panel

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

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2)
                                          : QStringLiteral("?");
}

QByteArray sha256Of(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result().toHex() : QByteArray();
}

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
    QTimer::singleShot(300000, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    auto* panel = new DownloadView(QStringLiteral("切换日期"), address, QFileInfo(target).fileName(), &listener);
    panel->fileSize = kSize;
    QObject::connect(panel, &QObject::destroyed, &loop, &QEventLoop::quit);
    panel->showInViewController(screen);
    if (!listener.done)
        loop.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    return listener.done && QFileInfo(target).size() == kSize ? seconds : -1;
}

double curlOnce(const QString& target)
{
    QFile::remove(target);
    QProcess curl;
    QElapsedTimer clock;
    clock.start();
    curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), target, address});
    const bool finished = curl.waitForFinished(300000) && curl.exitCode() == 0;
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
        std::printf("turn %d: curl %.3f s, panel %.3f s (load %s)\n", turn, curl, panel, qPrintable(loadAverage()));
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
    const QString loadBefore = loadAverage();
    benchmark::RunSpecifiedBenchmarks();
    const double panel = median(panelSeconds);
    const double curl = median(curlSeconds);
    std::printf("\npanel median %.3f s, curl median %.3f s, x_curl %.2f (goal <= 1.3); peak memory growth %.1f MB "
                "(goal < 32); load average %s before, %s after\n",
                panel, curl, curl > 0 ? panel / curl : 0.0, double(statusKb("VmHWM:") - rssBeforeKb) / 1024.0,
                qPrintable(loadBefore), qPrintable(loadAverage()));
    benchmark::Shutdown();
    return 0;
}

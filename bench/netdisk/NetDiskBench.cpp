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
// Then a file of the same size (incompressible bytes, as a video's) uploaded
// as the net disk uploads it (a multipart form through plat::HttpClient with
// the file as a part read from its path), to a loopback sink that reads and
// drops the body, beside `curl -F` of the same file to the same sink, also
// in turns, by wall time and by processor time (this process's, curl's).
// The sink is a server process of its own (bench_upload_sink), as a real
// file server is: its work is nobody's processor time here, and its threads
// do not compete with the client's inside this process. The pair runs with
// this process, the sink and curl on one processor (--upload-spread lets
// them run anywhere): see OneCore.
//
// Then the processor time a large download costs (1 GB by default): the
// app's download (plat::FileDownload, as the panel runs it) beside `curl -o`
// of the same address into the same folder, in turns, each measured the same
// way, as the processor time of the process that downloads (this one's,
// curl's), with the file served by a process of its own (Python's
// http.server over a sparse file), so no server's work is counted. Its
// medians and their ratio (goal: at most 1.2). Then two downloads at once
// (200 MB each by default, two addresses of that server), as the net disk
// runs two files at once, beside two `curl -o` at once: the processor time
// of this process beside the two curl processes' together (goal: at most
// 1.2), with the turns the two downloads gave way to each other.
//
// Last, small API requests (one at a time, as a screen asks) alone and
// while the panel downloads, in turns: a window of requests alone, a
// download with requests all through it, a window alone, and so on. Their
// medians and spreads, and the ratio of the medians (goal: at most 2), also
// for each download beside the windows alone just before and after it, so
// the machine's load, which changes while the bench runs, moves both kinds
// of sample alike.
//
// It prints every turn, the medians, their ratios `x_curl`, each panel
// turn's wall time over the time its busiest thread ran and waited for a
// processor (`x_busiest`, near 1 when the receiving thread never waits
// where it need not; its lowest is what the bench gate judges), the main
// thread's longest stall during the app's turns (the longest gap between
// the ticks of a 2 ms timer, less 2 ms), how far the process's peak memory
// rose above what it held before the first download, how far the resident
// memory rose during an upload, and the load average before and after. The
// goals: x_curl at most 1.3 both ways, stalls at most 50 ms, a download's
// growth under 32 MB and an upload's under 20 MB. The file the panel wrote
// is checked byte for byte against curl's.
//
// Usage: bench_netdisk [--size-mb=N] [--upload-mb=N] [--cpu-download-mb=N] [--api-download-mb=N]
//                      [--api-rounds=N]
//   --size-mb            the file downloaded and uploaded beside curl
//                        (default 200: the local service's generated file;
//                        another size is served by a loopback server of
//                        this process, its bytes streamed)
//   --upload-mb          the file uploaded beside curl (default the same
//                        size), e.g. --upload-mb=1024
//                        --benchmark_filter=UploadBesideCurl
//   --upload-spread      the upload pair on every processor, not one
//   --cpu-download-mb    the download whose processor time is measured
//                        beside curl's (default 1024)
//   --api-download-mb    the download the API requests run beside (default
//                        the same size; always the loopback server's
//                        streamed bytes, nothing on disk behind them)
//   --api-rounds         downloads the API requests run beside (default 5)
//   --two-downloads-mb   each of the two downloads at once (default 200)
// and Google Benchmark's own, e.g. --benchmark_filter=ApiRequests for the
// API requests alone, --benchmark_filter=TwoDownloads for the two at once.

#include "NetDiskBenchPeers.h"
#include "netdisk/DownloadView.h"
#include "tests/support/StandinService.h"

#include "app/base/globinfo.h"

#include "tests/support/BenchFigures.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/ToolRun.h"
#include "tests/support/UploadSink.h"

#include "platform/foundation/AppFolders.h"
#include "platform/net/FileDownload.h"
#include "platform/net/FileWork.h"
#include "platform/net/HttpActivity.h"
#include "platform/net/HttpClient.h"
#include "platform/net/MultipartForm.h"
#include "platform/ui/Label.h"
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
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using testsupport::loadAverage;
using testsupport::median;
using testsupport::percentile;

namespace {

qint64 kSize = 200LL * 1024 * 1024;
qint64 uploadSize = 0;   // the same as kSize unless asked
constexpr int kRuns = 5; // turns of curl and the app
// Turns of the upload pair: its processor time is the gate's finest
// figure, and single turns move by a fifth or more, curl's as much as the
// client's.
constexpr int kUploadRuns = 21;

QString address;
QString home;
std::vector<double> panelSeconds;
// Each panel turn's wall time over the time its busiest thread ran and
// waited for a processor.
std::vector<double> panelOverBusiest;
std::vector<double> curlSeconds;
std::vector<double> panelStallsMs;
std::vector<double> uploadSeconds;
std::vector<double> curlUploadSeconds;
std::vector<double> uploadCpuSeconds;
// Each turn's client beside the curl -F just before it: the machine's load,
// which changes from second to second, moves both alike.
std::vector<double> uploadTurnRatios;
std::vector<double> uploadCpuTurnRatios;
std::vector<double> curlUploadCpuSeconds;
std::vector<double> uploadStallsMs;
std::vector<double> uploadGrowthMb;
// The API requests' figure: windows of requests alone and during a
// download, in the order they were taken (alone, during, alone, …, alone).
qint64 apiDownloadSize = 0;
int apiRounds = 5;
constexpr int kApiWindow = 100; // requests in a window alone
QString apiAddress;
std::vector<std::vector<double>> apiAloneWindows;
std::vector<std::vector<double>> apiDuringWindows;
std::vector<double> apiRoundRatios;
QString apiLoadBefore;
QString apiLoadAfter;
qint64 rssBeforeKb = 0;
// The processor time of a large download, the app's and curl's.
qint64 cpuDownloadSize = 1024LL * 1024 * 1024;
QString cpuAddress;
std::vector<double> appCpuSeconds;
std::vector<double> curlCpuSeconds;
QString cpuLoadBefore;
QString cpuLoadAfter;
// Two downloads at once, the app's and two curl processes', each of this
// size from that server.
qint64 twoDownloadsSize = 200LL * 1024 * 1024;
QStringList twoAddresses;
std::vector<double> twoAppCpuSeconds;
std::vector<double> twoCurlCpuSeconds;
std::vector<double> twoTurnsGivenWay;
QString twoLoadBefore;
QString twoLoadAfter;
// The small API requests' sink, in this process; the uploads' sink is a
// server process of its own, at uploadAddress.
testsupport::UploadSink* sink = nullptr;
QString uploadAddress;
pid_t uploadSinkPid = -1;
// The upload pair runs on one processor unless --upload-spread is given.
bool uploadOnOneCore = true;
QString uploadCores;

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

// Takes away what an earlier turn left (the file, and any part of a
// download of the same address to resume), so the next download starts
// afresh. Not the panel's work: done before a turn's figures are taken,
// since removing a file the size of the ones here costs the calling thread
// tens of milliseconds (ext4 drops its cached pages then).
void clearEarlierTurn(const QString& url, const QString& target)
{
    QFile::remove(target);
    QFile::remove(plat::FileDownload::temporaryPathForUrl(QUrl(url)));
    QFile::remove(plat::FileDownload::validatorPathForUrl(QUrl(url)));
}

// The download panel over the screen for `url` into `target`.
DownloadView* showPanel(plat::ViewController* screen, const QString& url, const QString& target, qint64 size,
                        Listener* listener)
{
    auto* panel = new DownloadView(QStringLiteral("切换日期"), url, QFileInfo(target).fileName(), listener);
    panel->fileSize = size;
    panel->showInViewController(screen);
    return panel;
}

// One download through the panel; its seconds, or a negative value.
double panelOnce(plat::ViewController* screen, const QString& target)
{
    QEventLoop loop;
    Listener listener(&loop);
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    clearEarlierTurn(address, target);
    StallMeter stalls;
    QElapsedTimer clock;
    clock.start();
    DownloadView* panel = showPanel(screen, address, target, kSize, &listener);
    QObject::connect(panel, &QObject::destroyed, &loop, &QEventLoop::quit);
    if (!listener.done)
        loop.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    panelStallsMs.push_back(stalls.longestMs());
    return listener.done && QFileInfo(target).size() == kSize ? seconds : -1;
}

double seconds(const timeval& time)
{
    return double(time.tv_sec) + double(time.tv_usec) / 1e6;
}

// Runs curl with `arguments`, its output and errors dropped, and waits for
// it; whether it succeeded, with the processor time it took (user and
// system) when asked.
// Where a download's processor time went: user and system time, and the
// times its threads waited (voluntary switches) or were pushed off a
// processor (involuntary ones).
struct CpuUse {
    double user = 0;
    double system = 0;
    long waits = 0;
    long pushedOff = 0;
};

CpuUse cpuUseOf(const rusage& usage)
{
    return {seconds(usage.ru_utime), seconds(usage.ru_stime), usage.ru_nvcsw, usage.ru_nivcsw};
}

CpuUse operator-(const CpuUse& a, const CpuUse& b)
{
    return {a.user - b.user, a.system - b.system, a.waits - b.waits, a.pushedOff - b.pushedOff};
}

QByteArray describe(const CpuUse& use)
{
    return QStringLiteral("user %1 s, system %2 s, %3 waits, %4 pushed off")
        .arg(use.user, 0, 'f', 3)
        .arg(use.system, 0, 'f', 3)
        .arg(use.waits)
        .arg(use.pushedOff)
        .toUtf8();
}

CpuUse lastCurlUse; // of the last curl runCurl() ran

bool runCurl(const QStringList& arguments, double* cpuSeconds = nullptr)
{
    const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t pid = testsupport::startChild(QStringLiteral("curl"), arguments, nothing, nothing, nothing);
    ::close(nothing);
    if (pid < 0)
        return false;
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid)
        return false;
    if (cpuSeconds)
        *cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    lastCurlUse = cpuUseOf(usage);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double curlOnce(const QString& target)
{
    QFile::remove(target);
    QElapsedTimer clock;
    clock.start();
    const bool finished = runCurl({QStringLiteral("-s"), QStringLiteral("-o"), target, address});
    const double took = clock.nsecsElapsed() / 1e9;
    return finished && QFileInfo(target).size() == kSize ? took : -1;
}

// The screen the panel opens over: as the net-disk list does, it has shown
// its Chinese text already, so loading the fonts (tens of milliseconds,
// once in the process) is not taken for the panel's work.
plat::ViewController* listScreen(plat::Window& window)
{
    auto* screen = new plat::ViewController();
    window.setRootViewController(screen);
    window.makeKeyAndVisible();
    auto* title = new plat::Label(QRect(15, 12, 290, 22), screen->view());
    title->setText(QStringLiteral("我的网盘 · 期末复习视频.mp4 取消"));
    screen->view()->grab();
    return screen;
}

// Each thread of this process: its name, and the time it ran and waited
// for a processor so far (ns), from the scheduler's own accounts.
struct ThreadTimes {
    QString name;
    qint64 ranNs = 0;
    qint64 waitedNs = 0;
};
std::map<int, ThreadTimes> threadTimes()
{
    std::map<int, ThreadTimes> times;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task + QStringLiteral("/schedstat")));
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (!stat.open(QIODevice::ReadOnly) || !comm.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> fields = stat.readAll().trimmed().split(' ');
        times[task.toInt()] = {QString::fromUtf8(comm.readAll().trimmed()), fields.value(0).toLongLong(),
                               fields.value(1).toLongLong()};
    }
    return times;
}

// The thread that ran longest (with its waits for a processor) since
// `before`: on a download, the one that receives.
struct Busiest {
    QString name;
    double ranSeconds = 0;
    double waitedSeconds = 0;
};
Busiest busiestSince(const std::map<int, ThreadTimes>& before)
{
    Busiest busiest;
    for (const auto& [tid, after] : threadTimes()) {
        const auto was = before.find(tid);
        const double ran = double(after.ranNs - (was == before.end() ? 0 : was->second.ranNs)) / 1e9;
        const double waited = double(after.waitedNs - (was == before.end() ? 0 : was->second.waitedNs)) / 1e9;
        if (ran + waited > busiest.ranSeconds + busiest.waitedSeconds)
            busiest = {after.name, ran, waited};
    }
    return busiest;
}

void PanelBesideCurl(benchmark::State& state)
{
    plat::Window window;
    plat::ViewController* screen = listScreen(window);
    const QString ours = home + "/Documents/download/bench/big.mp4";
    const QString theirs = home + "/curl.bin";
    int turn = 0;
    for (auto _ : state) {
        const double curl = curlOnce(theirs);
        const auto before = threadTimes();
        const double panel = panelOnce(screen, ours);
        const Busiest busiest = busiestSince(before);
        if (curl < 0 || panel < 0) {
            state.SkipWithError(curl < 0 ? "curl did not complete" : "the panel did not complete");
            break;
        }
        if (turn++ == 0 && sha256Of(ours) != sha256Of(theirs)) {
            state.SkipWithError("the panel's file differs from curl's");
            break;
        }
        const double busy = busiest.ranSeconds + busiest.waitedSeconds;
        std::printf("turn %d: curl %.3f s, panel %.3f s, longest stall %.1f ms; its busiest thread (%s) ran %.3f s "
                    "and waited for a processor %.3f s, x_busiest %.2f (load %s)\n",
                    turn, curl, panel, panelStallsMs.back(), qPrintable(busiest.name), busiest.ranSeconds,
                    busiest.waitedSeconds, busy > 0 ? panel / busy : 0.0, qPrintable(loadAverage()));
        panelOverBusiest.push_back(busy > 0 ? panel / busy : 0.0);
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

double processCpuSeconds();

// One upload through the HTTP client, as the net disk sends it; its seconds,
// or a negative value, with the processor time it took this process. With
// `watched`, the main thread's stalls and the memory are sampled too: the
// meter's 2 ms timer costs this process a few milliseconds of its own, so
// the turns whose time is measured go without it.
double appUploadOnce(const QString& file, double* cpuSeconds, bool watched = false)
{
    plat::HttpClient client;
    plat::MultipartForm form(QByteArrayLiteral("7cd4a6d158c"));
    netdiskbench::fillUploadForm(form, file);
    QEventLoop loop;
    bool ok = false;
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    const qint64 rssBefore = statusKb("VmRSS:");
    std::optional<StallMeter> stalls;
    if (watched)
        stalls.emplace();
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    client.postMultipart(
        uploadAddress, form,
        [&](const plat::HttpResponse&, const QVariant&) {
            ok = true;
            loop.quit();
        },
        [&](const plat::HttpResponse&, const plat::HttpError&) { loop.quit(); }, netdiskbench::uploadOptions());
    loop.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    *cpuSeconds = processCpuSeconds() - cpuBefore;
    if (stalls) {
        uploadStallsMs.push_back(stalls->longestMs());
        uploadGrowthMb.push_back(double(stalls->peakRssKb() - rssBefore) / 1024.0);
    }
    return ok ? seconds : -1;
}

double curlUploadOnce(const QString& file, double* cpuSeconds)
{
    QElapsedTimer clock;
    clock.start();
    const bool finished = runCurl(netdiskbench::curlUploadArguments(file, uploadAddress), cpuSeconds);
    const double took = clock.nsecsElapsed() / 1e9;
    return finished ? took : -1;
}

// Every thread of process `pid` onto `cpus`; threads it starts later take
// their starter's.
void setProcessCpus(pid_t pid, const cpu_set_t& cpus)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        ::sched_setaffinity(task.toInt(), sizeof cpus, &cpus);
}

// The upload pair on one processor while it lives: this process, the sink
// process and the curl processes it starts. On loopback the kernel's work
// of a send falls on the sender or on the sink by where each runs: split
// over two processors, curl's processor time for the same 200 MB moves
// between runs by up to 2.5x (0.08 to 0.25 s here) as the two land near or
// far from each other, and the client's does too. On one processor both
// pay the same share every run (curl within 20%), so a client costlier in
// itself shows as such.
class OneCore {
public:
    OneCore()
    {
        ::sched_getaffinity(0, sizeof all_, &all_);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(::sched_getcpu(), &one);
        setProcessCpus(::getpid(), one);
        if (uploadSinkPid > 0)
            setProcessCpus(uploadSinkPid, one);
        uploadCores = QStringLiteral("on processor %1").arg(::sched_getcpu());
    }
    ~OneCore()
    {
        setProcessCpus(::getpid(), all_);
        if (uploadSinkPid > 0)
            setProcessCpus(uploadSinkPid, all_);
    }
    OneCore(const OneCore&) = delete;
    OneCore& operator=(const OneCore&) = delete;

private:
    cpu_set_t all_;
};

void UploadBesideCurl(benchmark::State& state)
{
    const QString file = home + "/upload.mp4";
    {
        // Bytes as a video's look: no pattern a search could skip over.
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly)) {
            state.SkipWithError("the file to upload could not be made");
            return;
        }
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        quint64 x = 0x9e3779b97f4a7c15ULL;
        for (qint64 written = 0; written < uploadSize; written += block.size()) {
            for (qsizetype i = 0; i + 8 <= block.size(); i += 8) {
                x ^= x << 13;
                x ^= x >> 7;
                x ^= x << 17;
                std::memcpy(block.data() + i, &x, 8);
            }
            if (out.write(block.constData(), std::min<qint64>(block.size(), uploadSize - written)) < 0) {
                state.SkipWithError("the file to upload could not be written");
                return;
            }
        }
    }
    std::optional<OneCore> oneCore;
    if (uploadOnOneCore)
        oneCore.emplace();
    else
        uploadCores = QStringLiteral("on every processor");
    int turn = 0;
    for (auto _ : state) {
        double curlCpu = 0;
        double appCpu = 0;
        const double curl = curlUploadOnce(file, &curlCpu);
        const quint64 workerBlocks = plat::detail::BodySource::blocksReadByWorkers();
        const double app = appUploadOnce(file, &appCpu);
        if (curl < 0 || app < 0) {
            state.SkipWithError(curl < 0 ? "curl did not upload" : "the client did not upload");
            break;
        }
        std::printf("upload turn %d: curl -F %.3f s (%.3f s of processor), client %.3f s (%.3f s of processor, "
                    "%llu blocks read by a file worker) (load %s)\n",
                    ++turn, curl, curlCpu, app, appCpu,
                    static_cast<unsigned long long>(plat::detail::BodySource::blocksReadByWorkers() - workerBlocks),
                    qPrintable(loadAverage()));
        state.SetIterationTime(app);
        curlUploadSeconds.push_back(curl);
        uploadSeconds.push_back(app);
        curlUploadCpuSeconds.push_back(curlCpu);
        uploadCpuSeconds.push_back(appCpu);
        uploadTurnRatios.push_back(app / curl);
        uploadCpuTurnRatios.push_back(curlCpu > 0 ? appCpu / curlCpu : 0);
    }
    // One more with the stall and memory meter.
    double watchedCpu = 0;
    if (appUploadOnce(file, &watchedCpu, true) < 0)
        state.SkipWithError("the client did not upload");
    QFile::remove(file);
    state.counters["x_curl"] = median(uploadTurnRatios);
    state.counters["x_curl_cpu"] = median(uploadCpuTurnRatios);
}

BENCHMARK(UploadBesideCurl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kUploadRuns);

// The processor time of this process so far, every thread's, user and
// system.
double processCpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// One download of the large file through plat::FileDownload into `target`;
// the processor time it took, or a negative value.
CpuUse processCpuUse()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return cpuUseOf(usage);
}

CpuUse lastAppUse; // of the last appDownloadCpuOnce()

// The same of this process's threads, summed by thread name (a pool's
// threads share one); a thread that ended meanwhile is missing from it.
std::map<QByteArray, CpuUse> threadCpuUses()
{
    std::map<QByteArray, CpuUse> uses;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task) + QStringLiteral("/comm"));
        QFile status(tasks.filePath(task) + QStringLiteral("/status"));
        if (!comm.open(QIODevice::ReadOnly) || !status.open(QIODevice::ReadOnly))
            continue;
        CpuUse& use = uses[comm.readAll().trimmed()];
        // The thread's own processor clock, as Linux numbers it from its id.
        timespec spent{};
        if (clock_gettime(clockid_t((~unsigned(task.toInt()) << 3) | 6), &spent) == 0)
            use.user += double(spent.tv_sec) + double(spent.tv_nsec) / 1e9; // user and system
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:"))
                use.waits += line.mid(24).trimmed().toLong();
            else if (line.startsWith("nonvoluntary_ctxt_switches:"))
                use.pushedOff += line.mid(27).trimmed().toLong();
        }
    }
    return uses;
}

QByteArray lastAppThreads; // how the last appDownloadCpuOnce() shared out

double appDownloadCpuOnce(const QString& target)
{
    clearEarlierTurn(cpuAddress, target);
    QEventLoop loop;
    bool ok = false;
    plat::FileDownload download(QUrl(cpuAddress), target, false);
    download.setCompletion([&](const std::optional<plat::HttpError>& error) {
        ok = !error;
        loop.quit();
    });
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    const std::map<QByteArray, CpuUse> threadsBefore = threadCpuUses();
    const CpuUse useBefore = processCpuUse();
    const double before = processCpuSeconds();
    download.start();
    loop.exec();
    const double took = processCpuSeconds() - before;
    lastAppUse = processCpuUse() - useBefore;
    lastAppThreads.clear();
    for (const auto& [name, use] : threadCpuUses()) {
        const auto earlier = threadsBefore.find(name);
        const CpuUse spent = earlier == threadsBefore.end() ? use : use - earlier->second;
        if (spent.user >= 0.005)
            lastAppThreads += QStringLiteral("%1 %2 s, %3 waits, %4 pushed off; ")
                                  .arg(QString::fromUtf8(name))
                                  .arg(spent.user, 0, 'f', 3)
                                  .arg(spent.waits)
                                  .arg(spent.pushedOff)
                                  .toUtf8();
    }
    return ok && QFileInfo(target).size() == cpuDownloadSize ? took : -1;
}

double curlDownloadCpuOnce(const QString& target)
{
    QFile::remove(target);
    double took = 0;
    const bool finished = runCurl({QStringLiteral("-s"), QStringLiteral("-o"), target, cpuAddress}, &took);
    return finished && QFileInfo(target).size() == cpuDownloadSize ? took : -1;
}

void DownloadCpuBesideCurl(benchmark::State& state)
{
    const QString ours = home + "/Documents/download/bench/cpu.bin";
    const QString theirs = home + "/curl-cpu.bin";
    cpuLoadBefore = loadAverage();
    int turn = 0;
    for (auto _ : state) {
        const double curl = curlDownloadCpuOnce(theirs);
        QFile::remove(theirs);
        const double app = appDownloadCpuOnce(ours);
        QFile::remove(ours);
        if (curl < 0 || app < 0) {
            state.SkipWithError(curl < 0 ? "curl did not download" : "the app did not download");
            break;
        }
        std::printf("cpu turn %d: curl -o %.3f s, app %.3f s of processor (load %s)\n", ++turn, curl, app,
                    qPrintable(loadAverage()));
        std::printf("  curl: %s\n  app:  %s\n  app's threads: %s\n", describe(lastCurlUse).constData(),
                    describe(lastAppUse).constData(), lastAppThreads.constData());
        state.SetIterationTime(app);
        curlCpuSeconds.push_back(curl);
        appCpuSeconds.push_back(app);
    }
    cpuLoadAfter = loadAverage();
    state.counters["x_curl_cpu"] = median(curlCpuSeconds) > 0 ? median(appCpuSeconds) / median(curlCpuSeconds) : 0;
}

BENCHMARK(DownloadCpuBesideCurl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kRuns);

// The two files at once through plat::FileDownload into `targets`; the
// processor time they took, or a negative value.
double appTwoDownloadsCpuOnce(const QStringList& targets, quint64* turnsGivenWay)
{
    for (int i = 0; i < 2; ++i)
        clearEarlierTurn(twoAddresses[i], targets[i]);
    QEventLoop loop;
    int ended = 0;
    int ok = 0;
    std::vector<std::unique_ptr<plat::FileDownload>> downloads;
    for (int i = 0; i < 2; ++i) {
        downloads.push_back(std::make_unique<plat::FileDownload>(QUrl(twoAddresses[i]), targets[i], false));
        downloads.back()->setCompletion([&](const std::optional<plat::HttpError>& error) {
            ok += error ? 0 : 1;
            if (++ended == 2)
                loop.quit();
        });
    }
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    const quint64 turnsBefore = plat::transferTurnsGivenWay();
    const double before = processCpuSeconds();
    for (const auto& download : downloads)
        download->start();
    loop.exec();
    const double took = processCpuSeconds() - before;
    *turnsGivenWay = plat::transferTurnsGivenWay() - turnsBefore;
    for (const QString& target : targets) {
        if (QFileInfo(target).size() != twoDownloadsSize)
            return -1;
    }
    return ok == 2 ? took : -1;
}

// Two curl -o at once, of the same two addresses; their processor time
// together, or a negative value.
double curlTwoDownloadsCpuOnce(const QStringList& targets)
{
    const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    std::vector<pid_t> children;
    for (int i = 0; i < 2; ++i) {
        QFile::remove(targets[i]);
        children.push_back(testsupport::startChild(
            QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), targets[i], twoAddresses[i]}, nothing,
            nothing, nothing));
    }
    ::close(nothing);
    double took = 0;
    bool finished = true;
    for (const pid_t pid : children) {
        int status = 0;
        rusage usage{};
        if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) {
            finished = false;
            continue;
        }
        took += seconds(usage.ru_utime) + seconds(usage.ru_stime);
        finished = finished && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    for (const QString& target : targets)
        finished = finished && QFileInfo(target).size() == twoDownloadsSize;
    return finished ? took : -1;
}

void TwoDownloadsCpuBesideCurl(benchmark::State& state)
{
    const QStringList ours = {home + "/Documents/download/bench/two-a.bin",
                              home + "/Documents/download/bench/two-b.bin"};
    const QStringList theirs = {home + "/curl-two-a.bin", home + "/curl-two-b.bin"};
    twoLoadBefore = loadAverage();
    int turn = 0;
    for (auto _ : state) {
        const double curl = curlTwoDownloadsCpuOnce(theirs);
        for (const QString& file : theirs)
            QFile::remove(file);
        quint64 turns = 0;
        const double app = appTwoDownloadsCpuOnce(ours, &turns);
        for (const QString& file : ours)
            QFile::remove(file);
        if (curl < 0 || app < 0) {
            state.SkipWithError(curl < 0 ? "curl did not download" : "the app did not download");
            break;
        }
        std::printf("two downloads turn %d: two curl -o %.3f s, app %.3f s of processor, %llu turns given way (load "
                    "%s)\n",
                    ++turn, curl, app, static_cast<unsigned long long>(turns), qPrintable(loadAverage()));
        state.SetIterationTime(app);
        twoCurlCpuSeconds.push_back(curl);
        twoAppCpuSeconds.push_back(app);
        twoTurnsGivenWay.push_back(double(turns));
    }
    twoLoadAfter = loadAverage();
    state.counters["x_curl_cpu"] =
        median(twoCurlCpuSeconds) > 0 ? median(twoAppCpuSeconds) / median(twoCurlCpuSeconds) : 0;
}

BENCHMARK(TwoDownloadsCpuBesideCurl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kRuns);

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

// Small requests one after the other into `window` while `more` says so;
// false when one failed.
template <typename More>
bool apiWindow(plat::HttpClient& client, std::vector<double>& window, More more)
{
    while (more()) {
        const double ms = apiOnce(client);
        if (ms < 0)
            return false;
        window.push_back(ms);
    }
    return true;
}

std::vector<double> joined(const std::vector<std::vector<double>>& windows)
{
    std::vector<double> all;
    for (const std::vector<double>& window : windows)
        all.insert(all.end(), window.begin(), window.end());
    return all;
}

// Small requests alone and during a download, in turns: a window of
// requests alone, a download with requests all through it, a window alone,
// and so on, ending with a window alone. Each download is then compared
// with the windows on both sides of it, taken moments before and after, so
// a change of the machine's load between the two kinds of sample moves
// both. The download is of apiDownloadSize bytes from this process's
// loopback server (generated bytes, no file behind them), the same server
// at every size.
void ApiRequestsDuringADownload(benchmark::State& state)
{
    plat::Window window;
    plat::ViewController* screen = listScreen(window);
    plat::HttpClient client;
    const QString target = home + "/Documents/download/bench/during.mp4";
    // The first requests open what later ones reuse (the client, the
    // transport's thread): not counted.
    std::vector<double> warmUp;
    int count = 0;
    if (!apiWindow(client, warmUp, [&] { return count++ < kApiWindow; })) {
        state.SkipWithError("a request alone failed");
        return;
    }
    apiLoadBefore = loadAverage();
    for (auto _ : state) {
        for (int round = 0; round < apiRounds; ++round) {
            std::vector<double>& alone = apiAloneWindows.emplace_back();
            if (!apiWindow(client, alone, [&] { return int(alone.size()) < kApiWindow; })) {
                state.SkipWithError("a request alone failed");
                return;
            }
            QEventLoop loop;
            Listener listener(&loop);
            clearEarlierTurn(apiAddress, target);
            DownloadView* panel = showPanel(screen, apiAddress, target, apiDownloadSize, &listener);
            QObject::connect(panel, &QObject::destroyed, &loop, &QEventLoop::quit);
            std::vector<double>& during = apiDuringWindows.emplace_back();
            if (!apiWindow(client, during, [&] { return !listener.done && during.size() < 1000000; })) {
                state.SkipWithError("a request during the download failed");
                return;
            }
            if (!listener.done)
                loop.exec();
            if (!listener.done || QFileInfo(target).size() != apiDownloadSize) {
                state.SkipWithError("the download did not complete");
                return;
            }
        }
        std::vector<double>& alone = apiAloneWindows.emplace_back();
        if (!apiWindow(client, alone, [&] { return int(alone.size()) < kApiWindow; })) {
            state.SkipWithError("a request alone failed");
            return;
        }
        for (int round = 0; round < apiRounds; ++round) {
            const std::vector<double> around = joined({apiAloneWindows[round], apiAloneWindows[round + 1]});
            const std::vector<double>& during = apiDuringWindows[round];
            apiRoundRatios.push_back(median(during) / median(around));
            std::printf("api round %d: alone around it median %.3f ms (p10-p90 %.3f-%.3f), during median %.3f ms "
                        "(p10-p90 %.3f-%.3f) over %zu requests, x_alone %.2f\n",
                        round + 1, median(around), percentile(around, 0.1), percentile(around, 0.9), median(during),
                        percentile(during, 0.1), percentile(during, 0.9), during.size(), apiRoundRatios.back());
        }
        state.SetIterationTime(median(joined(apiDuringWindows)) / 1000);
    }
    apiLoadAfter = loadAverage();
    QFile::remove(target);
}

BENCHMARK(ApiRequestsDuringADownload)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The address of a download of `size` bytes from the loopback server: its
// generated bytes, streamed with no file behind them.
QString streamed(testsupport::HttpStandIn& server, qint64 size)
{
    const QString path = QStringLiteral("/big-%1.mp4").arg(size);
    server.onPath(path, testsupport::StandInReply::stream("HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nETag: \"big-"
                                                              + QByteArray::number(size) + "\"\r\nContent-Length: "
                                                              + QByteArray::number(size) + "\r\n\r\n",
                                                          QByteArray(256 * 1024, 'd'), size));
    return server.baseUrl() + path.mid(1);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // This bench's own options, taken out: Google Benchmark refuses flags
    // it does not know.
    std::vector<char*> kept;
    for (int i = 0; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        const qint64 value = argument.section(QLatin1Char('='), 1).toLongLong();
        if (argument.startsWith(QLatin1String("--size-mb=")))
            kSize = value * 1024 * 1024;
        else if (argument.startsWith(QLatin1String("--upload-mb=")))
            uploadSize = value * 1024 * 1024;
        else if (argument.startsWith(QLatin1String("--cpu-download-mb=")))
            cpuDownloadSize = value * 1024 * 1024;
        else if (argument.startsWith(QLatin1String("--api-download-mb=")))
            apiDownloadSize = value * 1024 * 1024;
        else if (argument.startsWith(QLatin1String("--two-downloads-mb=")))
            twoDownloadsSize = value * 1024 * 1024;
        else if (argument == QLatin1String("--upload-spread"))
            uploadOnOneCore = false;
        else if (argument.startsWith(QLatin1String("--api-rounds=")))
            apiRounds = int(std::max<qint64>(1, value));
        else
            kept.push_back(argv[i]);
    }
    if (apiDownloadSize <= 0)
        apiDownloadSize = kSize;
    if (uploadSize <= 0)
        uploadSize = kSize;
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
        address = streamed(streamer, kSize);
    }
    apiAddress = streamed(streamer, apiDownloadSize);
    // The large file of the processor-time turns, served by a process of
    // its own from a sparse file.
    QTemporaryDir served;
    {
        QFile sparse(served.path() + QStringLiteral("/large.bin"));
        QFile two(served.path() + QStringLiteral("/two.bin"));
        if (!sparse.open(QIODevice::WriteOnly) || !sparse.resize(cpuDownloadSize) || !two.open(QIODevice::WriteOnly)
            || !two.resize(twoDownloadsSize)) {
            std::fprintf(stderr, "the large file could not be made\n");
            return 1;
        }
    }
    testsupport::ChildProcess fileServer;
    const QString fileServerAddress = netdiskbench::startFileServer(fileServer, served.path());
    if (fileServerAddress.isEmpty()) {
        std::fprintf(stderr, "the file server did not start:\n%s\n", fileServer.errors().constData());
        return 1;
    }
    cpuAddress = fileServerAddress + QStringLiteral("large.bin");
    // Two addresses of one file (the server reads no query): two downloads.
    for (const char* copy : {"a", "b"})
        twoAddresses.append(fileServerAddress + QStringLiteral("two.bin?copy=") + QLatin1String(copy));
    testsupport::UploadSink requests;
    sink = &requests;
    // The uploads' sink, a process of its own.
    testsupport::ChildProcess uploadSink;
    uploadAddress = netdiskbench::startUploadSink(uploadSink, QStringLiteral(VZ_UPLOAD_SINK));
    if (uploadAddress.isEmpty()) {
        std::fprintf(stderr, "the upload sink did not start:\n%s\n", uploadSink.errors().constData());
        return 1;
    }
    uploadSinkPid = uploadSink.processId();
    rssBeforeKb = statusKb("VmRSS:");
    const QString loadBefore = loadAverage();
    benchmark::RunSpecifiedBenchmarks();
    const double panel = median(panelSeconds);
    const double curl = median(curlSeconds);
    const double up = median(uploadSeconds);
    const double curlUp = median(curlUploadSeconds);
    const double mb = double(kSize) / (1024 * 1024);
    std::printf("\n");
    if (!panelSeconds.empty())
        std::printf("%.0f MB download: panel median %.3f s, curl median %.3f s, x_curl %.2f (goal <= 1.3); longest "
                    "stall median %.1f ms, worst %.1f ms (goal <= 50); peak memory growth %.1f MB (goal < 32)\n",
                    mb, panel, curl, curl > 0 ? panel / curl : 0.0, median(panelStallsMs),
                    *std::max_element(panelStallsMs.begin(), panelStallsMs.end()),
                    double(statusKb("VmHWM:") - rssBeforeKb) / 1024.0);
    if (!panelOverBusiest.empty())
        std::printf("%.0f MB download: panel's wall time over its busiest thread's, median %.2f, lowest x_busiest "
                    "%.2f\n",
                    mb, median(panelOverBusiest), *std::min_element(panelOverBusiest.begin(), panelOverBusiest.end()));
    const double upMb = double(uploadSize) / (1024 * 1024);
    // x_curl: the median of the turns' ratios, each turn beside the curl -F
    // just before it.
    if (!uploadSeconds.empty())
        std::printf("%.0f MB upload to a sink process %s: client median %.3f s, curl -F median %.3f s, x_curl "
                    "%.2f (goal <= 1.3; turns %.2f-%.2f); a turn beside the meter: longest stall %.1f ms (goal <= "
                    "50), memory growth %.1f MB (goal <= 20)\n",
                    upMb, qPrintable(uploadCores), up, curlUp, median(uploadTurnRatios),
                    *std::min_element(uploadTurnRatios.begin(), uploadTurnRatios.end()),
                    *std::max_element(uploadTurnRatios.begin(), uploadTurnRatios.end()),
                    uploadStallsMs.empty() ? 0.0 : uploadStallsMs.back(),
                    uploadGrowthMb.empty() ? 0.0 : uploadGrowthMb.back());
    if (!uploadCpuSeconds.empty())
        std::printf("%.0f MB upload's processor time: client median %.3f s, curl -F median %.3f s, x_curl_cpu %.2f "
                    "(goal <= 1.3; turns %.2f-%.2f) (load average %s after)\n",
                    upMb, median(uploadCpuSeconds), median(curlUploadCpuSeconds), median(uploadCpuTurnRatios),
                    *std::min_element(uploadCpuTurnRatios.begin(), uploadCpuTurnRatios.end()),
                    *std::max_element(uploadCpuTurnRatios.begin(), uploadCpuTurnRatios.end()),
                    qPrintable(loadAverage()));
    if (!appCpuSeconds.empty())
        std::printf("%.0f MB download's processor time: app median %.3f s, curl -o median %.3f s, x_curl %.2f (goal <= "
                    "1.2) (load average %s before, %s after)\n",
                    double(cpuDownloadSize) / (1024 * 1024), median(appCpuSeconds), median(curlCpuSeconds),
                    median(curlCpuSeconds) > 0 ? median(appCpuSeconds) / median(curlCpuSeconds) : 0.0,
                    qPrintable(cpuLoadBefore), qPrintable(cpuLoadAfter));
    if (!twoAppCpuSeconds.empty())
        std::printf("two %.0f MB downloads at once, processor time: app median %.3f s, two curl -o median %.3f s, "
                    "x_curl_cpu %.2f (goal <= 1.2); turns given way median %.0f (load average %s before, %s after)\n",
                    double(twoDownloadsSize) / (1024 * 1024), median(twoAppCpuSeconds), median(twoCurlCpuSeconds),
                    median(twoCurlCpuSeconds) > 0 ? median(twoAppCpuSeconds) / median(twoCurlCpuSeconds) : 0.0,
                    median(twoTurnsGivenWay), qPrintable(twoLoadBefore), qPrintable(twoLoadAfter));
    if (!apiRoundRatios.empty()) {
        const std::vector<double> alone = joined(apiAloneWindows);
        const std::vector<double> during = joined(apiDuringWindows);
        std::printf(
            "API requests during a %.0f MB download: median %.3f ms (p10-p90 %.3f-%.3f, %zu requests), "
            "alone %.3f ms (p10-p90 %.3f-%.3f, %zu requests), x_alone %.2f (goal <= 2); over %d rounds, "
            "each beside the requests alone around it: x_alone %.2f-%.2f, median %.2f; peak memory growth "
            "%.1f MB (goal < 32) (load average %s before, %s after)\n",
            double(apiDownloadSize) / (1024 * 1024), median(during), percentile(during, 0.1), percentile(during, 0.9),
            during.size(), median(alone), percentile(alone, 0.1), percentile(alone, 0.9), alone.size(),
            median(during) / median(alone), apiRounds, *std::min_element(apiRoundRatios.begin(), apiRoundRatios.end()),
            *std::max_element(apiRoundRatios.begin(), apiRoundRatios.end()), median(apiRoundRatios),
            double(statusKb("VmHWM:") - rssBeforeKb) / 1024.0, qPrintable(apiLoadBefore), qPrintable(apiLoadAfter));
    }
    std::printf("load average %s before, %s after\n", qPrintable(loadBefore), qPrintable(loadAverage()));
    benchmark::Shutdown();
    return 0;
}

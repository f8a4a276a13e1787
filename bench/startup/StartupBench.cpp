// Start-up to the first screen painted: the app (to its login page) against
// an empty Qt Widgets window of the same size, in interleaved pairs so both
// see the same machine load; prints each pair, the medians and their ratio,
// and the shared libraries each had mapped when it painted.
//
// Usage: bench_startup [pairs]   (15 by default; two unmeasured pairs first)
// The app runs in a home of its own whose guide was already seen, with every
// server at a closed loopback port. Without a display it runs on Qt's
// offscreen platform; under `xvfb-run -a` on a real X server.
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct Run {
    double ms = -1;
    QSet<QByteArray> libraries;
};

// The file names of the shared libraries a process has mapped.
QSet<QByteArray> mappedLibraries(pid_t pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QSet<QByteArray> files;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const int slash = line.lastIndexOf('/');
        if (slash >= 0 && line.contains(".so"))
            files.insert(line.mid(slash + 1));
    }
    return files;
}

// Starts `program` and times it until it says "first paint"; then ends it.
Run timeToFirstPaint(const char* program)
{
    int out[2];
    if (pipe(out) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(program), nullptr};
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    Run run;
    if (spawned != 0) {
        close(out[0]);
        std::fprintf(stderr, "cannot start %s\n", program);
        return run;
    }
    std::string said;
    pollfd wait{out[0], POLLIN, 0};
    while (said.find("first paint") == std::string::npos && poll(&wait, 1, 30000) > 0) {
        char buffer[256];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        said.append(buffer, size_t(n));
    }
    if (said.find("first paint") != std::string::npos) {
        run.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        run.libraries = mappedLibraries(pid);
    } else {
        std::fprintf(stderr, "%s did not paint within 30 s\n", program);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(out[0]);
    return run;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray("?");
}

} // namespace

int main(int argc, char** argv)
{
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    QTemporaryDir home;
    qputenv("VARI_ZIDU_HOME", QFile::encodeName(home.path()));
    qputenv("VARI_ZIDU_REPORT_FIRST_PAINT", "1");
    for (const char* name : {"TERMINAL", "CHAT", "COMMUNITY", "CONTENT", "STORE", "IM_HTTP", "PUSH", "SPACE"})
        qputenv(QByteArray("VARI_ZIDU_") + name + "_URL", "http://127.0.0.1:9");
    qputenv("VARI_ZIDU_BROKER_URL", "mqtt://127.0.0.1:9");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    {
        // The guide shows once per version; the login page is what is timed.
        QCoreApplication app(argc, argv);
        plat::UserDefaults& defaults = plat::UserDefaults::standard();
        defaults.setObject(plat::Bundle::infoValue(QStringLiteral("CFBundleVersion")), QStringLiteral("show_guide"));
        defaults.synchronize();
    }
    std::printf("platform %s, load average at start %s\n",
                qgetenv("QT_QPA_PLATFORM").isEmpty() ? "xcb" : qgetenv("QT_QPA_PLATFORM").constData(),
                loadAverage().constData());
    for (int i = 0; i < 2; ++i) {
        timeToFirstPaint(VZ_APP);
        timeToFirstPaint(VZ_EMPTY_WINDOW);
    }
    std::vector<double> app, empty, ratios;
    Run lastApp, lastEmpty;
    for (int i = 0; i < pairs; ++i) {
        // Which goes first alternates, so neither always runs on a cache the
        // other warmed.
        const bool appFirst = i % 2 == 0;
        Run a, e;
        if (appFirst) {
            a = timeToFirstPaint(VZ_APP);
            e = timeToFirstPaint(VZ_EMPTY_WINDOW);
        } else {
            e = timeToFirstPaint(VZ_EMPTY_WINDOW);
            a = timeToFirstPaint(VZ_APP);
        }
        if (a.ms < 0 || e.ms < 0)
            return 1;
        std::printf("pair %2d: app %7.1f ms, empty window %6.1f ms (%.2fx)\n", i + 1, a.ms, e.ms, a.ms / e.ms);
        app.push_back(a.ms);
        empty.push_back(e.ms);
        ratios.push_back(a.ms / e.ms);
        lastApp = a;
        lastEmpty = e;
    }
    std::printf("median of %d pairs: app %.1f ms, empty window %.1f ms, %.2fx (median of the pairs' ratios %.2fx)\n",
                pairs, median(app), median(empty), median(app) / median(empty), median(ratios));
    std::printf("shared libraries mapped at the first paint: app %d, empty window %d\n", int(lastApp.libraries.size()),
                int(lastEmpty.libraries.size()));
    QList<QByteArray> more = (lastApp.libraries - lastEmpty.libraries).values();
    std::sort(more.begin(), more.end());
    std::printf("the app's beyond the empty window's: %s\n", more.join(' ').constData());
    std::printf("load average at the end %s\n", loadAverage().constData());
    return 0;
}

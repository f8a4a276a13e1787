// Start-up to the first screen painted: the app (to its login page) against
// an empty Qt Widgets window of the same size, and the app with a push
// channel bound on an earlier start while its push server answers, refuses
// the connection, or takes it and says nothing. One round starts each of
// them once, in an order that turns from round to round, so all see the
// same machine load; prints each round, the medians and their ratios, and
// the shared libraries the app and the empty window had mapped when they
// painted. Under an X server it also times a signed-in start: the login
// page filled in by an earlier sign-in, one click on 登录 (xdotool), to the
// messages tab painted.
//
// Usage: bench_startup [rounds]   (15 by default; two unmeasured rounds first)
// The app runs in a home of its own whose guide was already seen, with every
// other server at a closed loopback port; the answering push server is the
// local service's (tools/standin). Without a display it runs on Qt's
// offscreen platform; under `xvfb-run -a` on a real X server.
#include "tests/support/MqttTestBroker.h"
#include "tests/support/StandinService.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/push/PushService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QPoint>
#include <QSet>
#include <QTcpServer>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace {

struct Run {
    double ms = -1;
    // Processor time of all its threads to the first paint: what the start
    // itself costs, which a busy machine stretches far less than the wall
    // time.
    double cpuMs = -1;
    QSet<QByteArray> libraries;
};

// The processor time (ms) the threads of process `pid` have run so far: the
// first field of each thread's schedstat, in nanoseconds.
double processorMs(pid_t pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    double ns = 0;
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task) + QStringLiteral("/schedstat"));
        if (stat.open(QIODevice::ReadOnly))
            ns += stat.readAll().split(' ').value(0).toDouble();
    }
    return ns / 1e6;
}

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

// Runs xdotool with `arguments`, waiting for it; false when it failed.
bool xdotool(const QStringList& arguments)
{
    std::vector<QByteArray> words{"xdotool"};
    for (const QString& argument : arguments)
        words.push_back(argument.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Starts `program` and times it until it says "first paint"; then, when
// `afterFirstPaint` is given, runs it with the child's pid and times on
// until the child says `until`; then ends it.
Run timeToFirstPaint(const char* program, const std::function<bool(pid_t)>& afterFirstPaint = {},
                     const char* until = "first paint")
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
    const auto hear = [&](const char* text) {
        while (said.find(text) == std::string::npos && poll(&wait, 1, 30000) > 0) {
            char buffer[256];
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            said.append(buffer, size_t(n));
        }
        return said.find(text) != std::string::npos;
    };
    bool heard = hear("first paint");
    if (heard && afterFirstPaint)
        heard = afterFirstPaint(pid) && hear(until);
    if (heard) {
        run.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        run.cpuMs = processorMs(pid);
        run.libraries = mappedLibraries(pid);
    } else {
        std::fprintf(stderr, "%s did not say \"%s\" within 30 s\n", program, afterFirstPaint ? until : "first paint");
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

// One kind of start: what is started, with which push server; a start that
// signs in runs in a home of its own with every server at the local service.
struct Case {
    Case(const char* name, const char* program, QByteArray pushUrl, bool signsIn = false)
        : name(name)
        , program(program)
        , pushUrl(std::move(pushUrl))
        , signsIn(signsIn)
    {
    }
    const char* name;
    const char* program;
    QByteArray pushUrl;
    bool signsIn;
    std::vector<double> ms;
    std::vector<double> cpuMs;
    Run last;
};

// The login page's controls, in the window's points.
const QPoint kUserNameField(150, 273);
const QPoint kPasswordField(150, 323);
const QPoint kLoginButton(160, 426);

// Clicks at `point` in the window of process `pid`, then types `text` (when
// given).
bool clickIn(pid_t pid, QPoint point, const QString& text = {})
{
    QStringList arguments = QStringList{"search", "--sync", "--onlyvisible", "--pid"} << QString::number(pid)
                                                                                      << "--name"
                                                                                      << "vari_zidu";
    arguments << "mousemove"
              << "--window"
              << "%1" << QString::number(point.x()) << QString::number(point.y()) << "click"
              << "1";
    if (!text.isEmpty())
        arguments << "type"
                  << "--delay"
                  << "0" << text;
    return xdotool(arguments);
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    QTemporaryDir home;
    qputenv("VARI_ZIDU_HOME", QFile::encodeName(home.path()));
    qputenv("VARI_ZIDU_REPORT_FIRST_PAINT", "1");
    for (const char* name : {"TERMINAL", "CHAT", "COMMUNITY", "CONTENT", "STORE", "IM_HTTP", "SPACE"})
        qputenv(QByteArray("VARI_ZIDU_") + name + "_URL", "http://127.0.0.1:9");
    qputenv("VARI_ZIDU_BROKER_URL", "mqtt://127.0.0.1:9");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    {
        // The guide shows once per version; the login page is what is timed.
        plat::UserDefaults& defaults = plat::UserDefaults::standard();
        defaults.setObject(plat::Bundle::infoValue(QStringLiteral("CFBundleVersion")), QStringLiteral("show_guide"));
        defaults.synchronize();
        // A channel bound on an earlier start: with a push server the app
        // connects to it at every start.
        plat::PushService& push = plat::PushService::shared();
        push.registerChannel({}, QStringLiteral("Bq4wR7tY2uI5oP8aS3dF6gH9"), 1, {}, {}, {}, true);
        push.bindChannelWithCompleteHandler(nullptr);
    }

    // The push servers: the local service's, a port nobody listens on, and
    // one that takes connections and never answers.
    testsupport::StandinService service;
    QByteArray serviceOutput;
    const QJsonObject addresses = service.start(&serviceOutput);
    const QByteArray upUrl = addresses.value(QStringLiteral("push")).toString().toUtf8();
    if (upUrl.isEmpty()) {
        std::fprintf(stderr, "the local service did not start:\n%s\n", serviceOutput.constData());
        return 1;
    }
    quint16 refusedPort = 0;
    {
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost);
        refusedPort = closed.serverPort();
    }
    testsupport::MqttTestBroker silent;
    silent.setSilent(true);

    std::vector<Case> cases{
        {"empty Qt window", VZ_EMPTY_WINDOW, {}},
        {"app, no push server", VZ_APP, "http://127.0.0.1:9"},
        {"app, push server up", VZ_APP, upUrl},
        {"app, push server refused", VZ_APP, "mqtt://127.0.0.1:" + QByteArray::number(refusedPort)},
        {"app, push server silent", VZ_APP, "mqtt://127.0.0.1:" + QByteArray::number(silent.port())},
    };
    const size_t empty = 0, noPush = 1;
    // A signed-in start: the teacher signed in on an earlier start, so the
    // login page comes filled in; one tap on 登录 and the messages tab is
    // painted. Clicks need an X server.
    const bool onX = qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || qgetenv("QT_QPA_PLATFORM") == "xcb";
    QTemporaryDir signedInHome;
    QList<std::pair<QByteArray, QByteArray>> serviceEnvironment{
        {"VARI_ZIDU_HOME", QFile::encodeName(signedInHome.path())}};
    for (auto it = addresses.begin(); it != addresses.end(); ++it)
        serviceEnvironment.append(
            {QStringLiteral("VARI_ZIDU_%1_URL").arg(it.key().toUpper()).toUtf8(), it.value().toString().toUtf8()});
    if (onX) {
        QDir().mkpath(signedInHome.path() + QStringLiteral("/Library/Preferences"));
        QFile::copy(home.path() + QStringLiteral("/Library/Preferences/vari_zidu.plist"),
                    signedInHome.path() + QStringLiteral("/Library/Preferences/vari_zidu.plist"));
        cases.emplace_back("app, signed in: messages tab", VZ_APP, QByteArray(), true);
    }
    // Runs `start` with the signed-in start's environment, then gives back
    // the one it replaced.
    const auto signedIn = [&](const std::function<Run()>& start) {
        QList<std::pair<QByteArray, QByteArray>> kept;
        for (const auto& [name, value] : serviceEnvironment) {
            kept.append({name, qgetenv(name.constData())});
            qputenv(name.constData(), value);
        }
        const Run run = start();
        for (const auto& [name, value] : kept)
            qputenv(name.constData(), value);
        return run;
    };
    const char* const messagesTabPainted = "root painted mainTabbarViewcontroller";
    const auto startOnce = [&](const Case& c) {
        if (c.signsIn) {
            return signedIn([&] {
                return timeToFirstPaint(
                    c.program, [](pid_t pid) { return clickIn(pid, kLoginButton); }, messagesTabPainted);
            });
        }
        if (!c.pushUrl.isEmpty())
            qputenv("VARI_ZIDU_PUSH_URL", c.pushUrl);
        return timeToFirstPaint(c.program);
    };
    if (onX) {
        // The earlier start that signed in, typing the name and password.
        const auto signIn = [](pid_t pid) {
            return clickIn(pid, kUserNameField, QStringLiteral("wanglaoshi"))
                   && clickIn(pid, kPasswordField, QStringLiteral("123456")) && clickIn(pid, kLoginButton);
        };
        if (signedIn([&] { return timeToFirstPaint(VZ_APP, signIn, messagesTabPainted); }).ms < 0) {
            std::fprintf(stderr, "the first sign-in did not reach the messages tab\n");
            return 1;
        }
    } else {
        std::printf("no X server: the signed-in start is not measured (run under xvfb-run -a)\n");
    }

    std::printf("platform %s, load average at start %s\n",
                qgetenv("QT_QPA_PLATFORM").isEmpty() ? "xcb" : qgetenv("QT_QPA_PLATFORM").constData(),
                loadAverage().constData());
    for (int i = 0; i < 2; ++i)
        for (const Case& c : cases)
            startOnce(c);
    std::printf("ms to the first paint, in the order:");
    for (const Case& c : cases)
        std::printf(" %s;", c.name);
    std::printf("\n");
    for (int round = 0; round < rounds; ++round) {
        // Each goes first in turn, so none always runs on a cache another warmed.
        std::printf("round %2d:", round + 1);
        for (size_t k = 0; k < cases.size(); ++k) {
            Case& c = cases[(k + size_t(round)) % cases.size()];
            const Run run = startOnce(c);
            if (run.ms < 0)
                return 1;
            c.ms.push_back(run.ms);
            c.cpuMs.push_back(run.cpuMs);
            c.last = run;
        }
        for (const Case& c : cases)
            std::printf(" %7.1f", c.ms.back());
        std::printf(" ms; processor");
        for (const Case& c : cases)
            std::printf(" %6.1f", c.cpuMs.back());
        std::printf(" ms\n");
    }

    const double reference = median(cases[noPush].ms);
    std::printf("\nmedians of %d rounds (ms), load average now %s\n", rounds, loadAverage().constData());
    std::printf("%-28s %9s %14s %13s %15s %13s\n", "start", "median", "x no push", "x empty", "processor", "x empty");
    bool within = true;
    for (size_t k = 0; k < cases.size(); ++k) {
        const double m = median(cases[k].ms);
        const double cpu = median(cases[k].cpuMs);
        std::printf("%-28s %9.1f %13.2fx %12.2fx %15.1f %12.2fx\n", cases[k].name, m, m / reference,
                    m / median(cases[empty].ms), cpu, cpu / median(cases[empty].cpuMs));
        if (k > noPush && !cases[k].signsIn)
            within = within && m <= 1.2 * reference;
    }
    std::printf("every start with a push server within 1.2x of the one without: %s\n", within ? "yes" : "NO");
    const Run& lastApp = cases[noPush].last;
    const Run& lastEmpty = cases[empty].last;
    std::printf("shared libraries mapped at the first paint: app %d, empty window %d\n", int(lastApp.libraries.size()),
                int(lastEmpty.libraries.size()));
    QList<QByteArray> more = (lastApp.libraries - lastEmpty.libraries).values();
    std::sort(more.begin(), more.end());
    std::printf("the app's beyond the empty window's: %s\n", more.join(' ').constData());
    std::printf("load average at the end %s\n", loadAverage().constData());
    return within ? 0 : 1;
}

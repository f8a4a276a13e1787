#include "tests/support/XDesktop.h"

#include "platform/ui/Keyboard.h"
#include "platform/ui/TextInput.h"
#include "tests/support/AppTest.h"
#include "tests/support/TestMain.h"
#include "tests/support/ToolRun.h"
#include "tests/support/Waits.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace testsupport {

namespace {

// Set (to the display) in a process that started the servers and in the
// processes it starts, which use the same ones.
constexpr const char* kDisplayVariable = "VZ_X_DESKTOP_DISPLAY";
// How long a step of the desktop's may take at most on a loaded machine (a
// bound for a failing test only).
constexpr int kStepMs = 20000;
// The argument that makes a desktop test executable the other program.
constexpr const char* kOtherProgramArgument = "--other-program";

using Clock = std::chrono::steady_clock;

// The window manager of the desktop this process started; -1 in the
// processes it starts.
pid_t windowManagerPid = -1;

// The window manager kept from running from stall() on, until resume() or
// the end of this object, as a loaded machine can keep it: what it holds in
// its grabs waits meanwhile.
class WindowManagerStalled {
public:
    WindowManagerStalled() = default;
    ~WindowManagerStalled() { resume(); }
    WindowManagerStalled(const WindowManagerStalled&) = delete;
    WindowManagerStalled& operator=(const WindowManagerStalled&) = delete;

    bool stall()
    {
        stopped_ = stopped_ || (windowManagerPid > 0 && kill(windowManagerPid, SIGSTOP) == 0);
        return stopped_;
    }
    bool isStalled() const { return stopped_; }
    void resume()
    {
        if (std::exchange(stopped_, false))
            kill(windowManagerPid, SIGCONT);
    }

private:
    bool stopped_ = false;
};

// Starts `args` with its standard streams on /dev/null and `passedFd` (when
// not -1) as its file descriptor 3. It is killed when this process ends,
// however that happens, so no server outlives a test.
pid_t spawn(const std::vector<std::string>& args, int passedFd = -1)
{
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0)
        return -1;
    QStringList arguments;
    for (size_t i = 1; i < args.size(); ++i)
        arguments << QString::fromStdString(args[i]);
    ChildSetup setup;
    setup.passedAsFd3 = passedFd;
    setup.endsWithStarter = true;
    const pid_t pid = startChild(QString::fromStdString(args.front()), arguments, null, null, null, setup);
    close(null);
    return pid;
}

void stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (waitpid(pid, nullptr, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Whether `pid` is stopped by a signal (its state in /proc is 'T').
bool isStopped(pid_t pid)
{
    FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!file)
        return false;
    char line[512] = {};
    const size_t n = std::fread(line, 1, sizeof line - 1, file);
    std::fclose(file);
    // The state follows the name, which is in parentheses and may hold any.
    const char* close = std::strrchr(line, ')');
    return n > 0 && close && close[1] == ' ' && close[2] == 'T';
}

// Whether `pid` ended; `status` is set to how, then.
bool exited(pid_t pid, int* status)
{
    return waitpid(pid, status, WNOHANG) == pid;
}

std::string howItEnded(bool ended, int status)
{
    if (!ended)
        return "no answer in 30 s";
    if (WIFEXITED(status))
        return "it exited with " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "it ended by signal " + std::to_string(WTERMSIG(status));
    return "it ended";
}

// The first line a child writes to `fd` (the reading end of a pipe whose
// other end it holds), without its newline; empty when it writes none in
// time or ends first.
std::string firstLine(int fd)
{
    std::string line;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (line.find('\n') == std::string::npos && Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) < 0 && errno != EINTR)
            break;
        char buffer[256];
        const ssize_t n = (p.revents & (POLLIN | POLLHUP)) ? read(fd, buffer, sizeof buffer) : 0;
        if (n < 0 && errno != EINTR)
            break;
        if (n > 0)
            line.append(buffer, size_t(n));
        else if (p.revents & POLLHUP)
            break;
    }
    close(fd);
    const size_t end = line.find('\n');
    return end == std::string::npos ? std::string() : line.substr(0, end);
}

} // namespace

std::string startXServer(pid_t* pid)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return {};
    // No auto-repeat: a key held down by a typist descheduled on a loaded
    // machine would type twice. No reset when the last client leaves: the
    // check for the window manager is the first client, and a server that
    // starts over as it leaves drops the window manager connecting then.
    *pid =
        spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-r", "-noreset"}, fds[1]);
    close(fds[1]);
    const std::string number = firstLine(fds[0]);
    return number.empty() ? std::string() : ":" + number;
}

void stopServer(pid_t pid)
{
    stop(pid);
}

namespace {

// The desktop's session bus, as a user's desktop has one (its address, or
// empty). Without it, every Qt program on the display asks libdbus for one,
// libdbus tries to start one through dbus-launch, which is not installed,
// and loses the buffer it read that failure into. The bus has no service
// folders, so nothing installed on the machine is started on demand; its
// socket and configuration are in `folder`.
std::string startSessionBus(pid_t* pid, const std::string& folder)
{
    const std::string config = folder + "/bus.conf";
    FILE* file = std::fopen(config.c_str(), "w");
    if (!file)
        return {};
    std::fprintf(file,
                 "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                 "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                 "<busconfig><type>session</type><listen>unix:dir=%s</listen><auth>EXTERNAL</auth>"
                 "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                 "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n",
                 folder.c_str());
    if (std::fclose(file) != 0)
        return {};
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return {};
    *pid = spawn({"dbus-daemon", "--config-file=" + config, "--nofork", "--print-address=3"}, fds[1]);
    close(fds[1]);
    return firstLine(fds[0]);
}

// Whether a window manager has announced itself on the display's root
// window, as every EWMH window manager does once it manages windows.
bool windowManagerRuns(const std::string& display)
{
    const ToolRun xprop = runTool(QStringLiteral("xprop"),
                                  {QStringLiteral("-display"), QString::fromStdString(display), QStringLiteral("-root"),
                                   QStringLiteral("_NET_SUPPORTING_WM_CHECK")},
                                  {}, 10000);
    return xprop.finished && xprop.exitCode == 0 && xprop.out.contains("window id");
}

// A connection of this process's own to the desktop's display, for what
// Qt does not tell (the X input focus, the window manager's pace); null
// when it cannot be had.
xcb_connection_t* ownConnection()
{
    static xcb_connection_t* const connection = [] {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        return xcb_connection_has_error(c) ? nullptr : c;
    }();
    return connection;
}

xcb_atom_t atom(const char* name)
{
    xcb_connection_t* c = ownConnection();
    xcb_intern_atom_reply_t* reply =
        c ? xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr) : nullptr;
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

// The window that has the X input focus, as the display routes keys.
quint64 inputFocus()
{
    xcb_connection_t* c = ownConnection();
    xcb_get_input_focus_reply_t* reply = c ? xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr) : nullptr;
    const quint64 focus = reply ? reply->focus : 0;
    std::free(reply);
    return focus;
}

// Until the window manager has handled every request it had from the
// display's clients before this call: it answers a request for the frame a
// window of ours would get (one it does not manage, never shown) after
// them, by setting a property on it. A window of its own for each call, so
// an answer that came too late for one call does not answer the next.
bool windowManagerCaughtUp()
{
    xcb_connection_t* c = ownConnection();
    const xcb_atom_t request = atom("_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = atom("_NET_FRAME_EXTENTS");
    if (!c || request == XCB_ATOM_NONE || extents == XCB_ATOM_NONE)
        return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t probe = xcb_generate_id(c);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_EVENT_MASK, &mask);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = probe;
    message.type = request;
    xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
    bool answered = false;
    waitUntil(
        [&] {
            while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
                if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                    const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                    answered = answered || (change->window == probe && change->atom == extents);
                }
                std::free(event);
            }
            return answered || xcb_connection_has_error(c);
        },
        kStepMs);
    xcb_destroy_window(c, probe);
    xcb_flush(c);
    return answered;
}

// Tells on the standard output of each press on the other program's window
// once the display has what the program sent on it: Qt asks the window
// manager to activate a window on a press that comes before its own news
// of the activation, and a window manager that handles the ask late (after
// a click on the app's window) gives this window the keyboard back.
class PressesTold : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress && watched->isWindowType()) {
            auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
            if (xcb_connection_t* c = x11 ? x11->connection() : nullptr)
                std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
            std::printf("PRESSED\n");
            std::fflush(stdout);
        }
        return false;
    }
};

// The other program: its window's id and middle on the screen go to the
// standard output once it is shown, then a line for each press on it and
// one with its text (in hex) on each change; it runs until it is ended.
int runOtherProgram(int argc, char** argv)
{
    QApplication app(argc, argv);
    PressesTold presses;
    app.installEventFilter(&presses);
    QLineEdit notes;
    notes.setWindowTitle(QStringLiteral("notes"));
    notes.setGeometry(460, 40, 300, 120);
    QObject::connect(&notes, &QLineEdit::textChanged, [](const QString& text) {
        std::printf("TEXT %s\n", text.toUtf8().toHex().constData());
        std::fflush(stdout);
    });
    notes.show();
    if (!waitUntil([&] { return notes.windowHandle() && notes.windowHandle()->isExposed(); }, 30000))
        return 1;
    const QPoint middle = notes.mapToGlobal(notes.rect().center());
    std::printf("WINDOW %llu %d %d\n", static_cast<unsigned long long>(notes.winId()), middle.x(), middle.y());
    std::fflush(stdout);
    return QApplication::exec();
}

// Counts the characters of the keys and the presses of the mouse button
// the display delivers to the app's windows, whichever widget (if any) then
// takes them.
class KeysArriving : public QObject {
public:
    KeysArriving() { qApp->installEventFilter(this); }
    ~KeysArriving() override { qApp->removeEventFilter(this); }
    qsizetype characters = 0;
    int presses = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && watched->isWindowType())
            characters += static_cast<QKeyEvent*>(event)->text().size();
        if (event->type() == QEvent::MouseButtonPress && watched->isWindowType())
            ++presses;
        return false;
    }
};

} // namespace

int runTestsOnXDesktop(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0)
            return runTests(argc, argv);
        if (std::strcmp(argv[i], kOtherProgramArgument) == 0 && qEnvironmentVariableIsSet(kDisplayVariable))
            return runOtherProgram(argc, argv);
    }
    if (qEnvironmentVariableIsSet(kDisplayVariable))
        return runTests(argc, argv);

    pid_t xServer = -1;
    const std::string display = startXServer(&xServer);
    if (display.empty()) {
        std::fprintf(stderr, "desktop tests: Xvfb did not start (scripts/deps installs it)\n");
        stop(xServer);
        return 1;
    }
    setenv("DISPLAY", display.c_str(), 1);
    setenv(kDisplayVariable, display.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    unsetenv("WAYLAND_DISPLAY");
    // In the run's folder, where a bus folder left by a test killed at its
    // time-out fails the run.
    enterRunFolder();
    const char* temporary = std::getenv("TMPDIR");
    std::string busPattern = std::string(temporary && *temporary ? temporary : "/tmp") + "/vz-desktop-bus-XXXXXX";
    char* busFolder = busPattern.data();
    pid_t bus = -1;
    const std::string busAddress = mkdtemp(busFolder) ? startSessionBus(&bus, busFolder) : std::string();
    if (busAddress.empty()) {
        std::fprintf(stderr, "desktop tests: dbus-daemon did not start (scripts/deps installs it)\n");
        stop(bus);
        stop(xServer);
        std::filesystem::remove_all(busFolder);
        return 1;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", busAddress.c_str(), 1);
    const pid_t windowManager = spawn({"openbox", "--sm-disable"});
    windowManagerPid = windowManager;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    bool managed = false;
    bool ended = false;
    int endStatus = 0;
    while (!(managed = windowManagerRuns(display)) && Clock::now() < deadline
           && !(ended = exited(windowManager, &endStatus)))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    int result = 1;
    if (managed)
        result = runTests(argc, argv);
    else
        std::fprintf(stderr, "desktop tests: openbox did not start on %s (%s; scripts/deps installs it)\n",
                     display.c_str(), howItEnded(ended, endStatus).c_str());
    if (!ended)
        stop(windowManager);
    stop(bus);
    stop(xServer);
    std::filesystem::remove_all(busFolder);
    return result;
}

bool xdotool(const QStringList& arguments, int timeoutMs)
{
    const ToolRun run = runToolWithEventLoop(QStringLiteral("xdotool"), arguments, {}, timeoutMs);
    return run.finished && run.exitCode == 0;
}

OtherProgram::OtherProgram()
{
    if (process_.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kOtherProgramArgument)}))
        process_.collectOnEventLoop();
    QByteArray said;
    waitUntil(
        [&] {
            process_.collect();
            said = process_.takeLine();
            return !said.isEmpty() || !process_.isRunning();
        },
        30000);
    const QStringList words = QString::fromLatin1(said).trimmed().split(QLatin1Char(' '));
    if (words.size() != 4 || words[0] != QLatin1String("WINDOW")) {
        process_.collect();
        failure_ = QStringLiteral("the other program's window did not come up: %1 %2")
                       .arg(QString::fromLocal8Bit(process_.output()), QString::fromLocal8Bit(process_.errors()));
        return;
    }
    windowId_ = words[1];
    middle_ = QPoint(words[2].toInt(), words[3].toInt());
}

OtherProgram::~OtherProgram()
{
    process_.kill();
}

bool OtherProgram::clickIntoIt()
{
    if (!isShown())
        return false;
    ++clicks_;
    // No waiting for the pointer to arrive: xdotool would wait for a move
    // that never comes when it is there already, and the X server takes the
    // move and the click in order anyway. The program has taken the click,
    // and the window manager has done what the program asked on it, before
    // the app's window is clicked: a user on a busy machine waits for the
    // other window to show its caret too.
    return xdotool({"mousemove", QString::number(middle_.x()), QString::number(middle_.y()), "click", "1"}) && settle()
           && xdotool({"windowactivate", "--sync", windowId_})
           && waitUntil([] { return QGuiApplication::focusWindow() == nullptr; }, kStepMs);
}

bool OtherProgram::holdBack()
{
    const qint64 pid = process_.processId();
    if (!isShown() || pid <= 0)
        return false;
    heldBack_ = heldBack_ || kill(pid_t(pid), SIGSTOP) == 0;
    return heldBack_ && waitUntil([&] { return isStopped(pid_t(pid)); }, kStepMs);
}

bool OtherProgram::settle()
{
    if (std::exchange(heldBack_, false))
        kill(pid_t(process_.processId()), SIGCONT);
    else if (settledClicks_ == clicks_)
        return true; // it asks only on a click, and all it asked was done
    const auto pressed = [&] { return process_.output().count("PRESSED\n"); };
    const bool settled = waitUntil(
                             [&] {
                                 process_.collect();
                                 return pressed() >= clicks_ || !process_.isRunning();
                             },
                             kStepMs)
                         && pressed() >= clicks_ && windowManagerCaughtUp();
    if (settled)
        settledClicks_ = clicks_;
    return settled;
}

QString OtherProgram::text()
{
    process_.collect();
    const QByteArray& told = process_.output();
    const qsizetype line = told.lastIndexOf("TEXT ");
    if (line < 0)
        return {};
    const qsizetype end = told.indexOf('\n', line);
    return QString::fromUtf8(QByteArray::fromHex(told.mid(line + 5, end < 0 ? -1 : end - line - 5)));
}

QString comingUpName(ComingUp how)
{
    switch (how) {
    case ComingUp::ByTheClick:
        return {};
    case ComingUp::AskedJustBeforeTheClick:
        return QStringLiteral(" (activated, then clicked)");
    case ComingUp::ClickHeldByTheWindowManager:
        return QStringLiteral(" (activated, click held by the window manager)");
    case ComingUp::ByTheClickAfterASlowOtherProgram:
        return QStringLiteral(" (after a click into a slow program)");
    }
    return {};
}

int triesToShow(ComingUp how)
{
    return how == ComingUp::ByTheClick || how == ComingUp::AskedJustBeforeTheClick ? 20 : 5;
}

QStringList typeAfterComingUp(OtherProgram& other, QWidget* window, const DesktopInput& input, ComingUp how, int tries)
{
    KeysArriving keys;
    QStringList lost;
    for (int attempt = 1; attempt <= tries; ++attempt) {
        input.input->resignFirstResponder();
        input.clear();
        if (how == ComingUp::ByTheClickAfterASlowOtherProgram && !other.holdBack())
            return lost << QStringLiteral("try %1: the other program could not be held back").arg(attempt);
        if (!other.clickIntoIt())
            return lost << QStringLiteral("try %1: the other program did not become active").arg(attempt);

        const QPoint at = input.widget->mapToGlobal(input.widget->rect().center());
        QStringList click{"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"};
        if (how == ComingUp::AskedJustBeforeTheClick)
            click = QStringList{"windowactivate", QString::number(window->winId())} + click;
        WindowManagerStalled stalled;
        if (how == ComingUp::ClickHeldByTheWindowManager) {
            // Active, and every event of the activation handled, before the
            // click that the window manager will hold.
            if (!xdotool({"windowactivate", "--sync", QString::number(window->winId())})
                || !waitUntil([&] { return QGuiApplication::focusWindow() == window->windowHandle(); }, kStepMs)
                || !drainMainQueue())
                return lost << QStringLiteral("try %1: the window did not come up").arg(attempt);
            if (!stalled.stall())
                return lost << QStringLiteral("try %1: the window manager could not be stopped").arg(attempt);
        }
        keys.presses = 0;
        // Typed once the display routes keys to the window, as a user types
        // once the caret shows.
        if (!xdotool(click)
            || !waitUntil(
                [&] {
                    return QGuiApplication::focusWindow() == window->windowHandle() && inputFocus() == window->winId();
                },
                kStepMs)
            || !drainMainQueue())
            return lost << QStringLiteral("try %1: the click did not bring the window up").arg(attempt);
        // Whatever the other program asked on the click into it is done
        // before the keys, however late it asked: a user types on while
        // it does (a stalled window manager does nothing until the keys
        // are in).
        if (!stalled.isStalled() && !other.settle())
            return lost << QStringLiteral("try %1: the other program never took its click").arg(attempt);

        // Plain keys: xdotool types a character the keyboard map lacks by
        // remapping a key just before it, faster than Qt reads the new map.
        const QString typed = QStringLiteral("try %1 ok").arg(attempt);
        keys.characters = 0;
        if (!xdotool({"type", "--delay", "15", typed})
            || !waitUntil([&] { return keys.characters >= typed.size(); }, kStepMs) || !drainMainQueue())
            return lost << QStringLiteral("try %1: %2 of the keys reached the app, the other program's line shows '%3'")
                               .arg(attempt)
                               .arg(keys.characters)
                               .arg(other.text());
        // The window manager lets a click it held go on (a loaded one may
        // hold it past the keys, as the stalled one does).
        stalled.resume();
        if (!waitUntil([&] { return keys.presses > 0; }, kStepMs) || !drainMainQueue())
            return lost << QStringLiteral("try %1: the click never reached the app").arg(attempt);
        const bool keyboardUp = input.input->isFirstResponder() && plat::Keyboard::isVisible();
        if (!keyboardUp || input.text() != typed)
            lost << QStringLiteral("try %1: keyboard %2, text '%3'")
                        .arg(attempt)
                        .arg(keyboardUp ? "up" : "down", input.text());
    }
    return lost;
}

} // namespace testsupport

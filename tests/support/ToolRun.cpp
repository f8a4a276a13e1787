/*
 * Runs child processes over three pipes without blocking the test. One poll loop, collect(), moves
 * the bytes both ways, and the waits, the event-loop notifiers and kill() go through it, so output
 * lands in the same buffers whoever gathers it. reap() notes the child's end, and from then on its
 * pid is not signalled again. The two run functions at the end share one body and differ in how
 * they wait.
 */
#include "tests/support/ToolRun.h"

#include "tests/support/AppTest.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

namespace {

// Texts laid out for exec: the child may only call what is safe after a
// fork, so everything is made before it.
struct ExecTexts {
    // Owns the bytes that `pointers` refers to, so it must stay untouched while those are in use.
    std::vector<QByteArray> texts;
    std::vector<char*> pointers;

    explicit ExecTexts(std::vector<QByteArray> all) : texts(std::move(all))
    {
        // The non-const data() gives a text its own buffer, ended by the zero byte that exec looks
        // for.
        for (QByteArray& text : texts)
            pointers.push_back(text.data());
        // exec takes a null pointer as the end of the list.
        pointers.push_back(nullptr);
    }
    char** get() { return pointers.data(); }
};

// Applies the changes in order to a copy of this process's environment, so the later of two
// changes to one name wins.
std::vector<QByteArray> environmentWith(const QStringList& changes)
{
    std::vector<QByteArray> all;
    for (char** entry = environ; *entry; ++entry)
        all.emplace_back(*entry);
    for (const QString& change : changes) {
        const QByteArray entry = change.toLocal8Bit();
        const qsizetype equals = entry.indexOf('=');
        // An entry with no '=' or with nothing before it has no name and is left out.
        if (equals <= 0)
            continue;
        // The '=' stays in the name: "TZ=UTC" looks for "TZ=", which does not match an entry such
        // as "TZDIR=/x".
        const QByteArray name = entry.left(equals + 1);
        const auto same = std::find_if(all.begin(), all.end(), [&](const QByteArray& e) { return e.startsWith(name); });
        if (same != all.end())
            *same = entry;
        else
            all.push_back(entry);
    }
    return all;
}

// -1 marks a closed descriptor throughout, so closing twice is harmless and cannot hit a number
// reused since.
void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

pid_t startChild(const QString& program, const QStringList& arguments, int input, int output, int error,
                 const ChildSetup& setup)
{
    std::vector<QByteArray> argumentTexts{QFile::encodeName(program)};
    for (const QString& argument : arguments)
        argumentTexts.push_back(argument.toLocal8Bit());
    ExecTexts argv(std::move(argumentTexts));
    ExecTexts envp(environmentWith(setup.environment));
    // Read before the fork, so that the child has something to compare its getppid() with.
    const pid_t parent = getpid();

    const pid_t pid = fork();
    if (pid == 0) {
        if (setup.endsWithStarter) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) // the starter ended before that took hold
                _exit(127);
        }
        // The copies dup2 makes lack the close-on-exec flag, so these three outlive the exec while
        // the pipe ends they came from do not.
        dup2(input, STDIN_FILENO);
        dup2(output, STDOUT_FILENO);
        dup2(error, STDERR_FILENO);
        // dup2(3, 3) would change nothing and leave a close-on-exec flag in place, so the flag is
        // cleared directly.
        if (setup.passedAsFd3 == 3)
            fcntl(3, F_SETFD, 0); // kept across the exec
        else if (setup.passedAsFd3 >= 0)
            dup2(setup.passedAsFd3, 3);
        // The test ignores SIGPIPE for its own writes; the tool gets the
        // usual default.
        signal(SIGPIPE, SIG_DFL);
        // The search uses the PATH of this process, not one in setup.environment. It returns only
        // when the exec failed.
        execvpe(argv.get()[0], argv.get(), envp.get());
        // _exit skips the exit handlers and stdio buffers copied from the test, which would
        // otherwise run or be written twice.
        _exit(127);
    }
    return pid;
}

// kill() goes first because its last collect() still reads from the pipes.
ChildProcess::~ChildProcess()
{
    kill();
    closePipes();
}

bool ChildProcess::start(const QString& program, const QStringList& arguments, const ChildSetup& setup)
{
    int in[2], out[2], err[2];
    // Close-on-exec keeps these ends out of other children. A stray copy of a write end would stop
    // its reader from ever seeing the end of the stream.
    if (pipe2(in, O_CLOEXEC) != 0)
        return false;
    if (pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]), ::close(in[1]);
        return false;
    }
    if (pipe2(err, O_CLOEXEC) != 0) {
        ::close(in[0]), ::close(in[1]), ::close(out[0]), ::close(out[1]);
        return false;
    }
    // A child that stops reading must not stop the test at a write.
    signal(SIGPIPE, SIG_IGN);
    // The child's ends are closed here right after: while the test held out[1] or err[1] itself,
    // its reads would not come to an end of file.
    pid_ = startChild(program, arguments, in[0], out[1], setup.errorsToTestLog ? STDERR_FILENO : err[1], setup);
    ::close(in[0]), ::close(out[1]), ::close(err[1]);
    inputPipe_ = in[1];
    outputPipe_ = out[0];
    errorsPipe_ = err[0];
    // Nothing writes to this pipe then. As -1 it is skipped by the loops below.
    if (setup.errorsToTestLog)
        closeFd(errorsPipe_);
    if (pid_ < 0) {
        closePipes();
        return false;
    }
    // collect() reads until EAGAIN and writes what fits, which would hang on a blocking
    // descriptor.
    for (const int fd : {inputPipe_, outputPipe_, errorsPipe_})
        if (fd >= 0)
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    return true;
}

// Call it after start(), as it watches the pipes open at that moment. One QObject owns the
// notifiers and is the context of their connections, so resetting it drops both.
void ChildProcess::collectOnEventLoop()
{
    notifiers_ = std::make_unique<QObject>();
    for (const int fd : {outputPipe_, errorsPipe_}) {
        if (fd < 0)
            continue;
        auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, notifiers_.get());
        QObject::connect(notifier, &QSocketNotifier::activated, notifiers_.get(), [this] { collect(); });
    }
}

// Sends at once what the pipe takes. The rest waits in `pending_` for later collect() calls.
void ChildProcess::write(const QByteArray& bytes)
{
    pending_ += bytes;
    collect();
}

void ChildProcess::closeInput()
{
    closeInputWhenWritten_ = true;
    collect();
}

// Reads and writes in one loop, so a child stuck on full output while it is being sent input
// cannot lock both sides. `waitMs` bounds the wait for the first output; after that it takes what
// is ready and returns.
void ChildProcess::collect(int waitMs)
{
    const QDeadlineTimer deadline(waitMs);
    bool got = false;
    while (true) {
        // Closing waits for an empty queue, so the child sees its end of input after the last
        // queued byte.
        if (inputPipe_ >= 0 && pending_.isEmpty() && closeInputWhenWritten_)
            closeFd(inputPipe_);
        const bool writing = inputPipe_ >= 0 && !pending_.isEmpty();
        if (!writing && outputPipe_ < 0 && errorsPipe_ < 0)
            return;
        // poll skips negative descriptors and reports no events for them, so the three places stay
        // fixed.
        pollfd fds[3] = {{writing ? inputPipe_ : -1, POLLOUT, 0}, {outputPipe_, POLLIN, 0}, {errorsPipe_, POLLIN, 0}};
        const int ready = poll(fds, 3, got ? 0 : int(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return;
        if (fds[0].revents) {
            const ssize_t n = ::write(inputPipe_, pending_.constData(), size_t(pending_.size()));
            // A pipe may take part of it: of 100000 bytes with 65536 written, 34464 stay queued.
            if (n > 0)
                pending_.remove(0, qsizetype(n));
            else if (errno != EAGAIN) { // it closed its input: what is left is not wanted
                pending_.clear();
                closeFd(inputPipe_);
            }
        }
        for (auto [fd, sink, revents] :
             {std::tuple{&outputPipe_, &output_, fds[1].revents}, std::tuple{&errorsPipe_, &errors_, fds[2].revents}}) {
            // Not just POLLIN counts: a pipe closed at the far end may report POLLHUP alone, and
            // must be read to find its end.
            if (*fd < 0 || !revents)
                continue;
            char buffer[65536];
            ssize_t n;
            while ((n = ::read(*fd, buffer, sizeof buffer)) > 0) {
                sink->append(buffer, qsizetype(n));
                got = true;
            }
            // 0 is the end of the stream; EAGAIN means it is empty for now and stays open.
            if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                // The notifier stops before the close, or it would watch a number that may soon
                // belong to another file.
                if (notifiers_)
                    for (QSocketNotifier* notifier : notifiers_->findChildren<QSocketNotifier*>())
                        if (notifier->socket() == *fd)
                            notifier->setEnabled(false);
                closeFd(*fd);
            }
        }
    }
}

// Moves `lineFrom_` on but leaves `output_` whole. With "ab\ncd" the first call returns "ab\n" and
// sets it to 3; the next returns nothing until the newline after "cd" arrives.
QByteArray ChildProcess::takeLine()
{
    const qsizetype end = output_.indexOf('\n', lineFrom_);
    if (end < 0)
        return {};
    const QByteArray line = output_.mid(lineFrom_, end + 1 - lineFrom_);
    lineFrom_ = end + 1;
    return line;
}

bool ChildProcess::waitForLine(int timeoutMs)
{
    // A negative time never expires: then only its end stops the wait (its
    // output may stay open in a child of its own, so its end is looked for
    // too).
    const QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(timeoutMs));
    while (output_.indexOf('\n', lineFrom_) < 0) {
        if (outputPipe_ < 0 || deadline.hasExpired())
            return false;
        // The child may have written its last line just before it ended, so one more read decides.
        if (deadline.isForever() && !isRunning()) {
            collect();
            return output_.indexOf('\n', lineFrom_) >= 0;
        }
        collect(deadline.isForever() ? 50 : int(std::min<qint64>(deadline.remainingTime(), 50)));
    }
    return true;
}

bool ChildProcess::waitForExit(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (isRunning()) {
        if (deadline.hasExpired())
            return false;
        // Its outputs close as it ends; a grandchild may hold them open, so
        // its end is looked for between reads too.
        const bool reading = outputPipe_ >= 0 || errorsPipe_ >= 0;
        // With both outputs closed collect() would return at once and this loop would spin, hence
        // the short sleep instead.
        if (reading)
            collect(int(std::min<qint64>(deadline.remainingTime(), 50)));
        else
            usleep(2000);
    }
    // Bytes written just before the end may still be in the pipes.
    collect();
    return true;
}

void ChildProcess::kill()
{
    if (!isRunning())
        return;
    ::kill(pid_, SIGKILL);
    // A blocking wait is fine after SIGKILL, which a process cannot catch or ignore.
    reap(true);
    collect();
}

// Also true when the child had ended before the call. The kill() does nothing once the wait saw
// the end.
bool ChildProcess::terminate(int graceMs)
{
    if (!isRunning())
        return true;
    ::kill(pid_, SIGTERM);
    const bool ended = waitForExit(graceMs);
    kill();
    return ended;
}

// Not a plain getter: it reaps a child that has ended, which sets the exit code.
bool ChildProcess::isRunning()
{
    if (pid_ < 0 || ended_)
        return false;
    reap(false);
    return !ended_;
}

void ChildProcess::reap(bool block)
{
    int status = 0;
    pid_t done;
    do
        done = waitpid(pid_, &status, block ? 0 : WNOHANG);
    while (done < 0 && errno == EINTR);
    // 0 comes from WNOHANG alone and means it still runs.
    if (done == 0)
        return;
    ended_ = true;
    // Death by a signal, or a failed waitpid, gives -1.
    exitCode_ = done == pid_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The notifiers go before the descriptors they watch.
void ChildProcess::closePipes()
{
    notifiers_.reset();
    closeFd(inputPipe_);
    closeFd(outputPipe_);
    closeFd(errorsPipe_);
}

namespace {

ToolRun runToolWaitingBy(const std::function<bool(ChildProcess&, int)>& wait, const QString& program,
                         const QStringList& arguments, const QByteArray& input, int timeoutMs, const ChildSetup& setup)
{
    ToolRun run;
    ChildProcess child;
    if (!child.start(program, arguments, setup))
        return run;
    run.started = true;
    // Even an empty input is followed by closeInput(), so a tool that reads to the end of its
    // input does not wait for more.
    child.write(input);
    child.closeInput();
    run.finished = wait(child, timeoutMs);
    // Does nothing to a tool that ended; one that ran out of time is stopped, and what it wrote
    // until then is still returned.
    child.kill();
    run.exitCode = run.finished ? child.exitCode() : -1;
    run.out = child.output();
    run.err = child.errors();
    return run;
}

} // namespace

ToolRun runTool(const QString& program, const QStringList& arguments, const QByteArray& input, int timeoutMs,
                const ChildSetup& setup)
{
    return runToolWaitingBy([](ChildProcess& child, int ms) { return child.waitForExit(ms); }, program, arguments,
                            input, timeoutMs, setup);
}

ToolRun runToolWithEventLoop(const QString& program, const QStringList& arguments, const QByteArray& input,
                             int timeoutMs, const ChildSetup& setup)
{
    return runToolWaitingBy(
        [](ChildProcess& child, int ms) {
            child.collectOnEventLoop();
            const bool ended = waitUntil(
                [&] {
                    child.collect(); // writes its input too
                    return !child.isRunning();
                },
                ms);
            // Picks up what was written between the last collect() and the end.
            child.collect();
            return ended;
        },
        program, arguments, input, timeoutMs, setup);
}

} // namespace testsupport

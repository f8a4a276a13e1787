#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

#include <sys/types.h>

// The one way a test starts a child process: by fork() and exec, never by
// QProcess. QProcess starts its child through a clone() that the thread
// sanitizer does not follow: the child runs in the test's memory, with the
// calling thread's thread-local storage, until it execs, and the sanitizer
// interceptors it passes through there leave that thread's sanitizer state
// changed for good, so the sanitizer misses the main thread's hand-overs
// from then on and reports false races.
namespace testsupport {

// What a child gets beyond its program and arguments.
struct ChildSetup {
    // "NAME=value" entries that replace or join this process's environment.
    QStringList environment;
    // Its standard error goes to the test's own, into the test's log, rather
    // than being collected (ChildProcess, runTool).
    bool errorsToTestLog = false;
    // A descriptor it gets as its descriptor 3 (-1: none).
    int passedAsFd3 = -1;
    // It is killed when the thread that started it ends, once it runs its
    // program (the kernel ties this to the thread): started on the main
    // thread, it ends with the test however the test ends (a server no test
    // may leave behind, even when killed).
    bool endsWithStarter = false;
};

// Starts `program` (found on PATH unless it is a path) with `arguments`, its
// standard input, output and error on the descriptors given, and answers
// its pid (-1 when it could not fork). The caller reaps it.
pid_t startChild(const QString& program, const QStringList& arguments, int input, int output, int error,
                 const ChildSetup& setup = {});

// A child that runs while the test goes on: the test writes to its standard
// input and reads its output and errors over time (a peer process, a tool
// whose output is followed). Ending it kills it and reaps it, so none is
// left behind, even when the test stops at a failed assertion.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess(); // kills it if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // False when it could not start (no pipes, no fork); a program that
    // cannot be run starts and ends at once with code 127.
    bool start(const QString& program, const QStringList& arguments, const ChildSetup& setup = {});
    // Collects its output and errors whenever this thread's event loop runs
    // (as QProcess does), so a talkative child never stops on a full pipe
    // while the test waits on something else. Only on a thread with an event
    // loop.
    void collectOnEventLoop();

    // Queues `bytes` for its standard input (written as it reads them).
    void write(const QByteArray& bytes);
    // Ends its standard input once what was queued is written.
    void closeInput();

    // Takes what it wrote so far, waiting at most `waitMs` for more.
    void collect(int waitMs = 0);
    // Collects until a whole line not yet taken is there (or it ended, or
    // the time is up): false when none is. kWhileItLives waits as long as
    // it runs.
    static constexpr int kWhileItLives = -1;
    bool waitForLine(int timeoutMs);
    // Collects until it ended; false when it did not in time (it still runs).
    bool waitForExit(int timeoutMs);
    // Ends it at once (when still running) and reaps it.
    void kill();
    // Asks it to end (SIGTERM) and kills it when it did not within
    // `graceMs`; true when it ended by itself.
    bool terminate(int graceMs);

    bool isRunning();
    pid_t processId() const { return pid_; }
    // Its exit code when it ended by itself, else -1.
    int exitCode() const { return exitCode_; }
    // What it wrote so far on its standard output and error.
    const QByteArray& output() const { return output_; }
    const QByteArray& errors() const { return errors_; }
    // The next whole line of its output not yet taken (with its newline),
    // or an empty text when none is whole yet.
    QByteArray takeLine();

private:
    void reap(bool block);
    void closePipes();

    pid_t pid_ = -1;
    bool ended_ = false;
    int exitCode_ = -1;
    int inputPipe_ = -1;
    int outputPipe_ = -1;
    int errorsPipe_ = -1;
    bool closeInputWhenWritten_ = false;
    QByteArray pending_;
    QByteArray output_;
    QByteArray errors_;
    qsizetype lineFrom_ = 0; // where takeLine() goes on
    std::unique_ptr<QObject> notifiers_;
};

// What a helper program run by a test gave back.
struct ToolRun {
    bool started = false;
    bool finished = false; // exited within the time given
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs `program` (found on PATH) with `arguments`, `input` on its standard
// input, and waits at most `timeoutMs` for it (then kills it).
ToolRun runTool(const QString& program, const QStringList& arguments, const QByteArray& input = {},
                int timeoutMs = 30000, const ChildSetup& setup = {});

// As runTool, while this thread's event loop runs: for a tool that acts on
// what the test's app is doing (a push it sends, a click), which the app
// must take as it comes.
ToolRun runToolWithEventLoop(const QString& program, const QStringList& arguments, const QByteArray& input = {},
                             int timeoutMs = 30000, const ChildSetup& setup = {});

} // namespace testsupport

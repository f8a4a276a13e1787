#include "tests/support/ToolRun.h"

#include <QElapsedTimer>
#include <QFile>

#include <tuple>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {

struct Pipe {
    int read = -1;
    int write = -1;
    bool open() { return pipe2(&read, O_CLOEXEC) == 0; }
    static void close(int& fd)
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

} // namespace

pid_t startChild(const QString& program, const QStringList& arguments, int input, int output, int error)
{
    // Made before the fork: the child only calls what is safe after it.
    const QByteArray file = QFile::encodeName(program);
    std::vector<QByteArray> texts{file};
    for (const QString& argument : arguments)
        texts.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        dup2(input, STDIN_FILENO);
        dup2(output, STDOUT_FILENO);
        dup2(error, STDERR_FILENO);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

ToolRun runTool(const QString& program, const QStringList& arguments, const QByteArray& input, int timeoutMs)
{
    ToolRun run;
    Pipe in, out, err;
    if (!in.open() || !out.open() || !err.open())
        return run;
    const pid_t pid = startChild(program, arguments, in.read, out.write, err.write);
    Pipe::close(in.read);
    Pipe::close(out.write);
    Pipe::close(err.write);
    if (pid < 0) {
        Pipe::close(in.write);
        Pipe::close(out.read);
        Pipe::close(err.read);
        return run;
    }
    run.started = true;
    // A tool that does not read its input must not stop the test at a write
    // (QProcess ignores the signal for the process the same way).
    signal(SIGPIPE, SIG_IGN);
    fcntl(in.write, F_SETFL, O_NONBLOCK);
    qsizetype written = 0;
    if (input.isEmpty())
        Pipe::close(in.write);

    QElapsedTimer clock;
    clock.start();
    char buffer[65536];
    while ((out.read >= 0 || err.read >= 0) && clock.elapsed() < timeoutMs) {
        pollfd fds[3] = {{in.write, POLLOUT, 0}, {out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
        if (poll(fds, 3, int(timeoutMs - clock.elapsed())) < 0)
            continue;
        if (in.write >= 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = ::write(in.write, input.constData() + written, size_t(input.size() - written));
            if (n > 0)
                written += n;
            if (n < 0 || written == input.size())
                Pipe::close(in.write);
        }
        for (auto [fd, sink, revents] :
             {std::tuple{&out.read, &run.out, fds[1].revents}, std::tuple{&err.read, &run.err, fds[2].revents}}) {
            if (*fd < 0 || !(revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = ::read(*fd, buffer, sizeof buffer);
            if (n > 0)
                sink->append(buffer, qsizetype(n));
            else
                Pipe::close(*fd);
        }
    }
    const bool ended = out.read < 0 && err.read < 0; // it closed its outputs: it is exiting
    Pipe::close(in.write);
    Pipe::close(out.read);
    Pipe::close(err.read);
    if (!ended)
        kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!ended)
        return run;
    run.finished = true;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace testsupport

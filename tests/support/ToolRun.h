#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace testsupport {

// Starts `program` (found on PATH unless it is a path) with `arguments`, its
// standard input, output and error on the descriptors given, and answers
// its pid (-1 when it could not fork). The child is started by fork(), which
// the thread sanitizer follows, not by QProcess: its clone() runs the child
// in the test's memory, with the calling thread's thread-local storage,
// until it execs, and the sanitizer interceptors it passes through there
// leave that thread's sanitizer state changed for good, so the sanitizer
// misses the main thread's hand-overs from then on and reports false races.
pid_t startChild(const QString& program, const QStringList& arguments, int input, int output, int error);

// What a helper program run by a test gave back.
struct ToolRun {
    bool started = false;
    bool finished = false; // exited within the time given
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs `program` (found on PATH) with `arguments`, `input` on its standard
// input, and waits at most `timeoutMs` for it; started by startChild(), for
// a test that goes on handing work between threads after the tool ran.
ToolRun runTool(const QString& program, const QStringList& arguments, const QByteArray& input = {},
                int timeoutMs = 30000);

} // namespace testsupport

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace testsupport {

// What a helper program run by a test gave back.
struct ToolRun {
    bool started = false;
    bool finished = false; // exited within the time given
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs `program` (found on PATH) with `arguments`, `input` on its standard
// input, and waits at most `timeoutMs` for it. For a test that goes on
// handing work between threads after the tool ran: the child is started by
// fork(), which the thread sanitizer follows, not by QProcess, whose clone()
// shares the test's memory with the child until it execs and leaves the
// sanitizer blind to the main thread's hand-overs from then on.
ToolRun runTool(const QString& program, const QStringList& arguments, const QByteArray& input = {},
                int timeoutMs = 30000);

} // namespace testsupport

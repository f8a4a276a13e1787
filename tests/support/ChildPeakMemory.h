#pragma once

#include "tests/support/BenchFigures.h"
#include "tests/support/ToolRun.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>

// For benchmarks that measure what a case costs a whole process: the case
// runs in a child process of the bench's own executable, and the parent
// samples the child's peak resident memory (VmHWM) until it ends.
namespace testsupport {

// A "Key:   123 kB" line of a /proc status file, in kB (-1 when none).
inline qint64 statusKb(const QString& file, const char* key)
{
    QFile status(file);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qstrlen(key) + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

struct ChildRun {
    bool started = false;
    bool ended = false; // by itself, before the cap
    QByteArray output;  // its standard output
    double peakMb = 0;  // its peak resident memory
};

// Runs this executable again with `arguments`, samples its peak memory
// until it ends or `capMs` passes (then it is killed), and answers that.
inline ChildRun runChildForPeakMemory(const QStringList& arguments, int capMs)
{
    ChildRun run;
    ChildProcess child;
    if (!child.start(QCoreApplication::applicationFilePath(), arguments))
        return run;
    run.started = true;
    const QString status = QStringLiteral("/proc/%1/status").arg(child.processId());
    qint64 peakKb = 0;
    QElapsedTimer clock;
    clock.start();
    while (child.isRunning() && clock.elapsed() < capMs) {
        peakKb = std::max(peakKb, statusKb(status, "VmHWM:"));
        child.collect(10);
    }
    run.ended = !child.isRunning();
    child.kill();
    run.output = child.output();
    run.peakMb = peakKb / 1024.0;
    return run;
}

} // namespace testsupport

#include "tests/support/StandinService.h"

#include "tests/support/AppTest.h"

#include <QJsonDocument>
#include <QStandardPaths>

namespace testsupport {

namespace {

// The rest of the first line that starts with `prefix`.
QByteArray reported(const QByteArray& output, const QByteArray& prefix)
{
    for (const QByteArray& line : output.split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed();
    return {};
}

} // namespace

StandinService::~StandinService()
{
    stop();
}

bool StandinService::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    process_.closeWriteChannel(); // it stops at the end of its input
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished(5000);
        return false;
    }
    return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
}

QJsonObject StandinService::start(QByteArray* output)
{
    const QString python = testsupport::pythonExecutable();
    if (python.isEmpty() || !stateDir_.isValid())
        return {};
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(python, {sourceDir() + "/tools/standin/service.py", "--state-dir", stateDir_.path(), "--reset",
                            "--stop-on-eof"});
    QByteArray printed;
    waitUntil(
        [&] {
            printed += process_.readAllStandardOutput();
            return !reported(printed, "standin ready ").isEmpty();
        },
        90000); // a bound on a failing start, never waited out by a good one
    if (output)
        *output = printed;
    return QJsonDocument::fromJson(reported(printed, "standin ready ")).object();
}

} // namespace testsupport

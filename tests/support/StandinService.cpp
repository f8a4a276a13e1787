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
    if (!process_.isRunning())
        return process_.exitCode() == 0;
    process_.closeInput(); // it stops at the end of its input
    if (!process_.waitForExit(10000)) {
        process_.kill();
        return false;
    }
    return process_.exitCode() == 0;
}

QJsonObject StandinService::start(QByteArray* output)
{
    const QString python = testsupport::pythonExecutable();
    if (python.isEmpty() || !stateDir_.isValid())
        return {};
    ChildSetup setup;
    setup.errorsToTestLog = true;
    if (!process_.start(
            python,
            {sourceDir() + "/tools/standin/service.py", "--state-dir", stateDir_.path(), "--reset", "--stop-on-eof"},
            setup))
        return {};
    process_.collectOnEventLoop();
    waitUntil(
        [&] {
            process_.collect();
            return !reported(process_.output(), "standin ready ").isEmpty() || !process_.isRunning();
        },
        90000); // a bound on a failing start, never waited out by a good one
    if (output)
        *output = process_.output();
    return QJsonDocument::fromJson(reported(process_.output(), "standin ready ")).object();
}

} // namespace testsupport

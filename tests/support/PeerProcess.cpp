/*
 * Runs this test executable a second time for one peer test and reads what it prints. The name
 * travels in an environment variable, which makes the child register that test, and in the
 * GoogleTest filter, which picks it. The child answers in lines on standard output, and the parent
 * searches the output collected so far.
 */
#include "tests/support/PeerProcess.h"

#include "tests/support/AppTest.h"

#include <QCoreApplication>

#include <cstdio>

namespace testsupport {

namespace {

// The environment variable that names the one peer test a process runs.
constexpr const char* kPeerTestVariable = "VZ_PEER_TEST";

} // namespace

PeerProcess::~PeerProcess()
{
    stop();
}

bool PeerProcess::start(const QString& name, const QProcessEnvironment& environment)
{
    ChildSetup setup;
    setup.environment = environment.toStringList();
    // Must be the fixture, a dot and the test: "A.B" for PEER_TEST_F(A, B). Otherwise the child
    // does not register it and the filter below finds nothing.
    setup.environment << QString::fromLatin1(kPeerTestVariable) + QLatin1Char('=') + name;
    if (!child_.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=%1").arg(name)}, setup))
        return false;
    child_.collectOnEventLoop();
    return true;
}

bool PeerProcess::waitForText(const QByteArray& text, int timeoutMs)
{
    waitUntil(
        [&] {
            child_.collect();
            return child_.output().contains(text) || !isRunning();
        },
        timeoutMs);
    // The peer may write and end between the collect and the isRunning() check above, so its last
    // output is collected once more.
    child_.collect();
    return child_.output().contains(text);
}

bool PeerProcess::waitForExit(int timeoutMs)
{
    const bool ended = waitUntil([&] { return !isRunning(); }, timeoutMs);
    child_.collect();
    return ended;
}

QByteArray PeerProcess::nextLine(int timeoutMs)
{
    child_.waitForLine(timeoutMs);
    return child_.takeLine();
}

void PeerProcess::stop()
{
    child_.kill();
}

QByteArray PeerProcess::output()
{
    child_.collect();
    return child_.output();
}

QByteArray PeerProcess::errors()
{
    child_.collect();
    return child_.errors();
}

QString PeerProcess::reported(const QByteArray& prefix)
{
    const QByteArray all = output();
    // Text after the last newline may be half written and is left out: with "id 7", a newline and
    // "port 8", no "port " line counts yet.
    const qsizetype whole = all.lastIndexOf('\n');
    if (whole < 0)
        return QStringLiteral("(not reported)");
    for (const QByteArray& line : all.left(whole).split('\n'))
        if (line.startsWith(prefix))
            return QString::fromUtf8(line.mid(prefix.size())).trimmed();
    return QStringLiteral("(not reported)");
}

QString PeerProcess::waitForReport(const QByteArray& prefix, int timeoutMs)
{
    const QString none = QStringLiteral("(not reported)");
    QString found = none;
    waitUntil(
        [&] {
            found = reported(prefix);
            return found != none || !isRunning();
        },
        timeoutMs);
    return reported(prefix);
}

void tellPeerParent(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    // Output to a pipe is buffered in full, so without the flush the parent could see nothing
    // until this process exits.
    std::fflush(stdout);
}

QString runPeerInHome(const QString& name, const char* variable, const QString& home, const QByteArray& prefix,
                      bool* ended)
{
    PeerProcess peer;
    QProcessEnvironment environment;
    environment.insert(QString::fromLatin1(variable), home);
    *ended = false;
    if (!peer.start(name, environment))
        return QStringLiteral("(not started)");
    // A stuck peer can cost two waits, a minute each, before the destructor stops it.
    QString report = peer.waitForReport(prefix, 60000);
    *ended = peer.waitForExit();
    if (report == QStringLiteral("(not reported)"))
        report += QLatin1Char(' ') + QString::fromUtf8(peer.errors().right(2000));
    return report;
}

bool isPeerFor(const char* fixture, const char* name)
{
    // An unset variable reads as empty, which never equals a name with a dot in it.
    return qgetenv(kPeerTestVariable) == QByteArray(fixture) + '.' + name;
}

} // namespace testsupport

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
    QProcessEnvironment all = QProcessEnvironment::systemEnvironment();
    all.insert(environment);
    all.insert(QString::fromLatin1(kPeerTestVariable), name);
    process_.setProcessEnvironment(all);
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=%1").arg(name)});
    return process_.waitForStarted(30000);
}

void PeerProcess::read()
{
    output_ += process_.readAllStandardOutput();
    errors_ += process_.readAllStandardError();
}

bool PeerProcess::waitForText(const QByteArray& text, int timeoutMs)
{
    waitUntil(
        [&] {
            read();
            return output_.contains(text) || !isRunning();
        },
        timeoutMs);
    read();
    return output_.contains(text);
}

bool PeerProcess::waitForExit(int timeoutMs)
{
    const bool ended = waitUntil([&] { return !isRunning(); }, timeoutMs);
    read();
    return ended;
}

void PeerProcess::stop()
{
    if (!isRunning())
        return;
    process_.kill();
    process_.waitForFinished(10000);
    read();
}

int PeerProcess::exitCode() const
{
    if (process_.exitStatus() != QProcess::NormalExit)
        return -1;
    return process_.exitCode();
}

QByteArray PeerProcess::output()
{
    read();
    return output_;
}

QByteArray PeerProcess::errors()
{
    read();
    return errors_;
}

QString PeerProcess::reported(const QByteArray& prefix)
{
    read();
    const qsizetype whole = output_.lastIndexOf('\n');
    if (whole < 0)
        return QStringLiteral("(not reported)");
    for (const QByteArray& line : output_.left(whole).split('\n'))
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
    QString report = peer.waitForReport(prefix, 60000);
    *ended = peer.waitForExit();
    if (report == QStringLiteral("(not reported)"))
        report += QLatin1Char(' ') + QString::fromUtf8(peer.errors().right(2000));
    return report;
}

bool isPeerFor(const char* fixture, const char* name)
{
    return qgetenv(kPeerTestVariable) == QByteArray(fixture) + '.' + name;
}

} // namespace testsupport

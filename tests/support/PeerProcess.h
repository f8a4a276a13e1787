#pragma once

#include "tests/support/ToolRun.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

#include <gtest/gtest.h>

namespace testsupport {

// A second process of this test executable that plays the other side of a
// test (a parent answering a teacher, a second kit): it runs one peer test
// (PEER_TEST_F below) with an environment the test adds to its own, and
// talks back through lines on its standard output. Started by
// ChildProcess (ToolRun.h), which says why not by QProcess.
class PeerProcess {
public:
    PeerProcess() = default;
    ~PeerProcess(); // stops the peer if it still runs
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // Starts the peer test `name` ("Fixture.Test"), with `environment`
    // added to this process's; false when it could not start.
    bool start(const QString& name, const QProcessEnvironment& environment = {});
    // Runs the event loop until the peer wrote `text` on its standard
    // output, or ended, or the time is up; answers whether it wrote it.
    bool waitForText(const QByteArray& text, int timeoutMs = 60000);
    // Runs the event loop until the peer wrote a whole line starting with
    // `prefix` (or ended, or the time is up); answers the rest of that line,
    // trimmed, or "(not reported)".
    QString waitForReport(const QByteArray& prefix, int timeoutMs = 60000);
    // Runs the event loop until the peer ended; false when it did not in time.
    bool waitForExit(int timeoutMs = 60000);
    // Waits, without the event loop, for the next whole line of its output
    // not yet taken here and answers it (empty when none came in time).
    QByteArray nextLine(int timeoutMs = 60000);
    // Ends the peer at once (when still running).
    void stop();

    bool isRunning() { return child_.isRunning(); }
    qint64 processId() const { return child_.processId(); }
    // 0 only when it ended normally with code 0.
    int exitCode() const { return child_.exitCode(); }
    // Its standard output and error so far.
    QByteArray output();
    QByteArray errors();
    // The rest of the first whole line that starts with `prefix`, trimmed;
    // "(not reported)" when no line does.
    QString reported(const QByteArray& prefix);

private:
    ChildProcess child_;
};

// Runs the peer test `name` with the environment variable `variable` set to
// `home` (the app home it works in, which outlives it) until it ended:
// answers the rest of its line starting with `prefix` ("(not reported)"
// when none came, with its errors added) and whether it ended in time.
QString runPeerInHome(const QString& name, const char* variable, const QString& home, const QByteArray& prefix,
                      bool* ended);

// Inside a peer: writes one line for the test that started this process.
void tellPeerParent(const QString& line);

// Whether this process is the PeerProcess started for `fixture`.`name`.
bool isPeerFor(const char* fixture, const char* name);

// Registers a peer test with GoogleTest, but only in the process a
// PeerProcess started for it: other runs neither list nor count it.
template <typename Fixture, typename Peer>
bool registerPeerTest(const char* fixture, const char* name, const char* file, int line)
{
    if (!isPeerFor(fixture, name))
        return false;
    ::testing::RegisterTest(fixture, name, nullptr, nullptr, file, line, []() -> Fixture* { return new Peer; });
    return true;
}

} // namespace testsupport

// A test body that runs only as a PeerProcess of another test of the same
// fixture; the environment names it, so ordinary runs never see it.
#define PEER_TEST_F(Fixture, Name)                                                                                     \
    class Fixture##_##Name##_Peer : public Fixture {                                                                   \
    public:                                                                                                            \
        void TestBody() override;                                                                                      \
    };                                                                                                                 \
    [[maybe_unused]] static const bool Fixture##_##Name##_registered =                                                 \
        ::testsupport::registerPeerTest<Fixture, Fixture##_##Name##_Peer>(#Fixture, #Name, __FILE__, __LINE__);        \
    void Fixture##_##Name##_Peer::TestBody()

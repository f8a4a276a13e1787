#pragma once

#include "tests/support/ToolRun.h"

#include <QJsonObject>
#include <QTemporaryDir>

namespace testsupport {

// The local stand-in of the whole service (tools/standin/service.py) for one
// test: started from its seed in a state folder of its own, on loopback ports
// it picks, and stopped when this object goes.
class StandinService {
public:
    StandinService() = default;
    ~StandinService();
    StandinService(const StandinService&) = delete;
    StandinService& operator=(const StandinService&) = delete;

    // Starts the service and waits until it answers: its addresses by role
    // ("terminal", "community", "chat", …), or nothing when it did not start
    // within 30 s (what it printed is in `output`).
    QJsonObject start(QByteArray* output = nullptr);
    // Where it keeps its state (for its tools: tools/standin/push.py).
    QString stateFolder() const { return stateDir_.path(); }
    // Ends its input, on which it stops; true when it then ended cleanly.
    bool stop();

private:
    QTemporaryDir stateDir_;
    ChildProcess process_;
};

} // namespace testsupport

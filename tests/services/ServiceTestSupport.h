#pragma once

// Shared pieces of the service-client tests: what the blocks of one request
// saw, and waiting for it.

#include "tests/support/AppTest.h"

#include "platform/net/HttpError.h"
#include "tests/support/Waits.h"

#include <QCoreApplication>
#include <QThread>
#include <QVariant>

#include <memory>
#include <optional>

namespace servicetest {

struct Outcome {
    int successes = 0;
    int failures = 0;
    bool allOnMainThread = true;
    QVariant reply;
    std::optional<plat::HttpError> error;

    int calls() const { return successes + failures; }

    void succeeded(const QVariant& value)
    {
        note();
        ++successes;
        reply = value;
    }
    void failed(const std::optional<plat::HttpError>& e)
    {
        note();
        ++failures;
        error = e;
    }

private:
    void note() { allOnMainThread &= QThread::currentThread() == qApp->thread(); }
};
using OutcomePtr = std::shared_ptr<Outcome>;

inline OutcomePtr newOutcome()
{
    return std::make_shared<Outcome>();
}

// Waits for the first block, then until every request's answer was handled
// and the main queue drained, so a second call would have shown up.
inline bool waitForOutcome(const OutcomePtr& outcome, int timeoutMs = 10000)
{
    const bool arrived = testsupport::waitUntil([&] { return outcome->calls() > 0; }, timeoutMs);
    return testsupport::waitForHttpIdle(timeoutMs) && arrived;
}

} // namespace servicetest

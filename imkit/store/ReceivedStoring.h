#pragma once

#include "imkit/messages/VYMessage.h"

#include <QList>

#include <deque>
#include <functional>
#include <memory>

class MTDatabase;

// Received messages on their way into the signed-in user's store, in the
// order they arrived: each batch is stored in one transaction, handed on and
// then acknowledged. A batch the store cannot take now (busy past its wait,
// a full disk, an I/O error) keeps its acknowledgement and is tried again on
// the store's queue after 0.1, 0.2, 0.4 … s (at most 2 s apart), with every
// later batch waiting behind it: nothing is stored out of order, and nothing
// waits for a new connection once the store works again. A store that stays
// failed for a minute lets the held batches go unacknowledged and asks for a
// new connection, on which the broker sends them again, rather than keeping
// a growing pile for a broker that goes on sending.
class ReceivedStoring {
public:
    using Stored = std::function<void(const QList<VYMessagePtr>& added)>;
    // `stored` runs on the store's queue for each batch stored (copies left
    // out), before its acknowledgement; `reconnect` when the held batches
    // were let go.
    ReceivedStoring(Stored stored, std::function<void()> reconnect);

    // From any thread. Batches for a store that is no longer the open one
    // (another user signed in) are dropped unacknowledged.
    void add(const QList<VYMessagePtr>& messages, std::function<void()> acknowledge);

    static constexpr int kFirstDelayMs = 100;
    static constexpr int kLongestDelayMs = 2000;
    static constexpr int kGiveUpAfterMs = 60000;

private:
    struct Batch {
        QList<VYMessagePtr> messages;
        std::function<void()> acknowledge;
        std::weak_ptr<MTDatabase> store;
    };

    // The store's queue only, like the fields below.
    void storeHeld();
    void tryAgainLater();

    Stored stored_;
    std::function<void()> reconnect_;
    std::deque<Batch> held_;
    bool retryPending_ = false;
    int delayMs_ = kFirstDelayMs;
    int failingForMs_ = 0;
};

#pragma once

#include "imkit/messages/VYMessage.h"

#include <QElapsedTimer>
#include <QList>

#include <deque>
#include <functional>
#include <memory>

class MTDatabase;

// Messages on their way into the signed-in user's store, in the order they
// came: received batches, and sent messages with their final state. Each
// batch is stored in one transaction and then ends (a received batch is
// handed on and acknowledged, a sent message reported). A batch the store
// cannot take now (busy past its wait, a full disk, an I/O error, a file that
// cannot be opened, which is tried again first) waits and is tried again on
// the store's queue after 0.1, 0.2, 0.4 … s (at most 2 s apart), with every
// later batch waiting behind it: nothing is stored out of order, and nothing
// waits for a new connection once the store works again. A store that has
// been failing for a minute of the kit's clock, its attempts counted with
// its pauses, lets the held batches go: received ones unacknowledged, with a
// new connection asked for, on which the broker sends them again (rather
// than keeping a growing pile for a broker that goes on sending), sent ones
// reported without their state stored.
class MessageStoring {
public:
    enum class Kind { Received, Sent };
    // On the store's queue, once per batch: stored (copies of received
    // messages left out of `added`), or let go with nothing of it stored.
    using Ended = std::function<void(bool stored, const QList<VYMessagePtr>& added)>;

    // `reconnect` runs when held received batches were let go;
    // `cannotOpen` when the store's file cannot be opened, once until a
    // batch is stored again.
    MessageStoring(std::function<void()> reconnect, std::function<void()> cannotOpen);

    // From any thread. A batch for a store that is no longer the open one
    // (another user signed in) is let go: the broker keeps a received one
    // for that user's next sign-in.
    void add(Kind kind, const QList<VYMessagePtr>& messages, Ended ended);

    static constexpr int kFirstDelayMs = 100;
    static constexpr int kLongestDelayMs = 2000;
    static constexpr int kGiveUpAfterMs = 60000;

private:
    struct Batch {
        Kind kind;
        QList<VYMessagePtr> messages;
        Ended ended;
        std::weak_ptr<MTDatabase> store;
    };

    // The store's queue only, like the fields below.
    void storeHeld();
    // Whether the front batch was stored (and ended).
    bool storeFront(const std::shared_ptr<MTDatabase>& store);
    void tryAgainLater(const std::shared_ptr<MTDatabase>& store, const QElapsedTimer& attempt);
    void letGoHeld();
    qint64 failingForMs() const;

    std::function<void()> reconnect_;
    std::function<void()> cannotOpen_;
    std::deque<Batch> held_;
    bool retryPending_ = false;
    bool toldCannotOpen_ = false;
    int delayMs_ = kFirstDelayMs;
    QElapsedTimer failingSince_; // from the start of the first failed attempt; invalid while the store works
};

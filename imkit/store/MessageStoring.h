#pragma once

#include "imkit/messages/VYMessage.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class MTDatabase;

// Messages on their way into the signed-in user's store, in the order they
// came: received batches, and sent messages with their final state. Each
// batch is stored in one transaction (a received message's file first) and
// then ends (a received batch is handed on and acknowledged); sent states
// held one behind another share one transaction. A batch the
// store cannot take now (busy past its wait, a full disk, an I/O error, a
// file that cannot be opened, which is tried again first, or a received
// file that cannot be written) waits and is tried again on the store's
// queue after 0.1, 0.2, 0.4 … s (at most 2 s apart), with every later batch
// waiting behind it: nothing is stored out of order, and nothing waits for a
// new connection once the store works again.
//
// Received batches held for a minute of the kit's clock while the store
// failed (its attempts counted with its pauses) are let go unacknowledged,
// with a new connection asked for, on which the broker sends them again
// (rather than keeping a growing pile for a broker that goes on sending).
// The user's own sent messages are never let go: their states wait in
// memory, in order, for as long as the process lives, and are stored once
// the store works again (in that user's store, even after another user
// signed in meanwhile, once that user's store is open again).
class MessageStoring {
public:
    enum class Kind { Received, Sent };
    // On the store's queue, once per batch: stored (copies of received
    // messages left out of `added`), or let go with nothing of it stored
    // (received batches only).
    using Ended = std::function<void(bool stored, const QList<VYMessagePtr>& added)>;

    // `reconnect` runs when held received batches were let go;
    // `cannotStore` when messages are held because the store cannot take
    // them for any cause but another connection holding it busy (most
    // often a full disk): once until a batch is stored again.
    MessageStoring(std::function<void()> reconnect, std::function<void()> cannotStore);

    // From any thread. A received batch for a store that is no longer the
    // open one (another user signed in) is let go: the broker keeps it for
    // that user's next sign-in.
    void add(Kind kind, const QList<VYMessagePtr>& messages, Ended ended);
    // From any thread: `done` runs on the store's queue once everything
    // added before it is stored, or as soon as the store fails for any cause
    // but another connection holding it busy (what is held then waits in
    // memory); a busy store is waited for up to a minute of failing.
    void whenStored(std::function<void()> done);
    // From any thread, after a store was opened: sent states that wait for
    // that user's store are tried again.
    void storeOpened();

    static constexpr int kFirstDelayMs = 100;
    static constexpr qsizetype kMostSentStatesTogether = 1000;
    static constexpr int kLongestDelayMs = 2000;
    static constexpr int kGiveUpAfterMs = 60000;

private:
    struct Batch {
        Kind kind;
        QList<VYMessagePtr> messages;
        Ended ended;
        std::weak_ptr<MTDatabase> store;
        QString storePath;
        std::function<void()> barrier; // set: no messages, whenStored's block
        QElapsedTimer heldSince;
    };

    // The store's queue only, like the fields below but the arriving ones.
    void takeArriving();
    void storeHeld();
    // Whether the front batch (with the sent states stored with it) was
    // stored (and ended).
    bool storeFront(const std::shared_ptr<MTDatabase>& store);
    size_t batchesTakenTogether(const std::shared_ptr<MTDatabase>& store) const;
    void tryAgainLater(const std::shared_ptr<MTDatabase>& store, const QElapsedTimer& attempt);
    void scheduleRetry();
    void endBarriers();
    bool waitsForBusyStore() const;
    void letGoReceived();
    void unpark();
    qint64 kitMs(const QElapsedTimer& timer) const;

    std::function<void()> reconnect_;
    std::function<void()> cannotStore_;
    std::mutex arrivingMutex_; // guards the two below, from any thread
    std::deque<Batch> arriving_;
    bool takeScheduled_ = false;
    std::deque<Batch> held_;
    std::deque<Batch> parked_; // sent states of users whose store is closed, in order
    bool retryPending_ = false;
    bool toldCannotStore_ = false;
    bool failingBusy_ = false; // the last failed attempt met another connection's lock
    int delayMs_ = kFirstDelayMs;
    QElapsedTimer failingSince_; // from the start of the first failed attempt; invalid while the store works
};

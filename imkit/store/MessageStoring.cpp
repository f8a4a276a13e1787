#include "imkit/store/MessageStoring.h"

#include "imkit/connection/TGTimer.h"
#include "imkit/store/MTDatabase.h"
#include "imkit/store/VYChatManager.h"
#include "imkit/util/VYKitLog.h"
#include "platform/dispatch/Dispatch.h"

#include <algorithm>
#include <cmath>

namespace {

QString kindName(MessageStoring::Kind kind)
{
    return kind == MessageStoring::Kind::Received ? QStringLiteral("received") : QStringLiteral("sent");
}

} // namespace

MessageStoring::MessageStoring(std::function<void()> reconnect, std::function<void()> cannotStore)
    : reconnect_(std::move(reconnect))
    , cannotStore_(std::move(cannotStore))
{
}

void MessageStoring::add(Kind kind, const QList<VYMessagePtr>& messages, Ended ended)
{
    const std::shared_ptr<MTDatabase> store = MTDatabase::instance();
    Batch batch{kind, messages, std::move(ended), store, store ? store->databasePath : QString(), nullptr, {}};
    batch.heldSince.start();
    bool schedule = false;
    {
        std::lock_guard lock(arrivingMutex_);
        arriving_.push_back(std::move(batch));
        schedule = !takeScheduled_;
        takeScheduled_ = true;
    }
    // One task takes everything that arrived until it runs: what comes while
    // the store is busy is stored together, not one task (and transaction)
    // each. Work dispatched later runs after it, so the order holds.
    if (schedule)
        MTDatabase::dispatchOnDatabaseThread([this] { takeArriving(); }, false);
}

void MessageStoring::takeArriving()
{
    std::deque<Batch> arrived;
    {
        std::lock_guard lock(arrivingMutex_);
        arrived.swap(arriving_);
        takeScheduled_ = false;
    }
    for (Batch& batch : arrived)
        held_.push_back(std::move(batch));
    if (!retryPending_)
        storeHeld();
}

void MessageStoring::whenStored(std::function<void()> done)
{
    MTDatabase::dispatchOnDatabaseThread(
        [this, done = std::move(done)]() mutable {
            if (retryPending_ && !waitsForBusyStore()) { // the store is failing now
                done();
                return;
            }
            Batch barrier{Kind::Sent, {}, nullptr, {}, {}, std::move(done), {}};
            barrier.heldSince.start();
            held_.push_back(std::move(barrier));
            if (!retryPending_)
                storeHeld();
        },
        false);
}

void MessageStoring::storeOpened()
{
    MTDatabase::dispatchOnDatabaseThread(
        [this] {
            if (!retryPending_)
                storeHeld();
        },
        false);
}

// Sent states that waited for their user's store go first once it is open
// again: they are older than anything held for it now.
void MessageStoring::unpark()
{
    const std::shared_ptr<MTDatabase> store = MTDatabase::instance();
    if (!store || parked_.empty())
        return;
    std::deque<Batch> back;
    std::deque<Batch> others;
    for (Batch& batch : parked_) {
        if (batch.storePath == store->databasePath) {
            batch.store = store;
            back.push_back(std::move(batch));
        } else {
            others.push_back(std::move(batch));
        }
    }
    parked_.swap(others);
    if (back.empty())
        return;
    VYKitLog(QStringLiteral("the state of %1 sent messages goes to their store again").arg(back.size()));
    held_.insert(held_.begin(), std::make_move_iterator(back.begin()), std::make_move_iterator(back.end()));
}

void MessageStoring::storeHeld()
{
    unpark();
    while (!held_.empty()) {
        if (held_.front().barrier) {
            Batch done = std::move(held_.front());
            held_.pop_front();
            done.barrier();
            continue;
        }
        const std::shared_ptr<MTDatabase> store = MTDatabase::instance();
        if (!store || store != held_.front().store.lock()) {
            Batch gone = std::move(held_.front());
            held_.pop_front();
            if (gone.kind == Kind::Sent) {
                // The user's own: kept until that user's store is open again.
                VYKitLog(QStringLiteral("the state of %1 sent messages waits for the store %2")
                             .arg(gone.messages.size())
                             .arg(gone.storePath));
                parked_.push_back(std::move(gone));
                continue;
            }
            // Its user has left: the broker keeps a received batch for that
            // user's next sign-in.
            VYKitLog(QStringLiteral("%1 %2 messages not stored: their user's store is closed")
                         .arg(gone.messages.size())
                         .arg(kindName(gone.kind)));
            for (const VYMessagePtr& message : std::as_const(gone.messages))
                message->discardReceivedFiles();
            if (gone.ended)
                gone.ended(false, {});
            continue;
        }
        QElapsedTimer attempt;
        attempt.start();
        if (!storeFront(store)) {
            tryAgainLater(store, attempt);
            return;
        }
    }
}

// How many held batches the next transaction takes: the front one, and when
// it holds sent states, the sent states right behind it for the same store
// (one message each: a hand-over as being sent, or a final state), up to
// kMostSentStatesTogether messages, so a burst costs a few transactions,
// not two a message.
size_t MessageStoring::batchesTakenTogether(const std::shared_ptr<MTDatabase>& store) const
{
    size_t count = 1;
    if (held_.front().kind != Kind::Sent)
        return count;
    qsizetype messages = held_.front().messages.size();
    while (count < held_.size()) {
        const Batch& next = held_[count];
        if (next.kind != Kind::Sent || next.barrier || next.store.lock() != store
            || messages + next.messages.size() > kMostSentStatesTogether)
            break;
        messages += next.messages.size();
        ++count;
    }
    return count;
}

bool MessageStoring::storeFront(const std::shared_ptr<MTDatabase>& store)
{
    bool committed = false;
    QList<VYMessagePtr> added;
    const size_t taken = batchesTakenTogether(store);
    QList<VYMessagePtr> messages;
    for (size_t i = 0; i < taken; ++i)
        messages.append(held_[i].messages);
    // A store whose file could not be opened keeps nothing: it is opened
    // again before each attempt.
    if (store->openIfClosed()) {
        // Into the store this attempt checked: a home move may take it from
        // the kit meanwhile, and the batch is still that user's.
        VYChatManagerInstance()->addMessages(store, messages, [&](bool done, const QList<VYMessagePtr>& kept) {
            committed = done;
            added = kept;
        });
    }
    if (!committed)
        return false;
    if (failingSince_.isValid())
        VYKitLog(QStringLiteral("messages stored after %1 ms of store failures").arg(kitMs(failingSince_)));
    delayMs_ = kFirstDelayMs;
    failingSince_.invalidate();
    failingBusy_ = false;
    toldCannotStore_ = false;
    if (taken == 1) {
        Batch done = std::move(held_.front());
        held_.pop_front();
        if (done.ended)
            done.ended(true, added);
        return true;
    }
    // Sent states only: each is its batch's own message, none left out.
    for (size_t i = 0; i < taken; ++i) {
        Batch done = std::move(held_.front());
        held_.pop_front();
        if (done.ended)
            done.ended(true, done.messages);
    }
    return true;
}

// Elapsed time on the kit's clock.
qint64 MessageStoring::kitMs(const QElapsedTimer& timer) const
{
    return std::llround(TGTimer::seconds(timer.elapsed()) * 1000.0);
}

void MessageStoring::tryAgainLater(const std::shared_ptr<MTDatabase>& store, const QElapsedTimer& attempt)
{
    // The time the store has been failing, its attempts included: one that
    // is busy spends its whole wait in each attempt.
    if (!failingSince_.isValid())
        failingSince_ = attempt;
    failingBusy_ = store->isOpen() && store->lastFailureWasBusy();
    if (!waitsForBusyStore())
        endBarriers();
    // Another connection holding the file is no reason to worry the user;
    // anything else (most often a full disk) is, once.
    if (!toldCannotStore_ && (!store->isOpen() || !store->lastFailureWasBusy())) {
        toldCannotStore_ = true;
        if (cannotStore_)
            cannotStore_();
    }
    // The oldest received batch has waited for as long as the store failed
    // while it was held.
    const auto oldest =
        std::find_if(held_.begin(), held_.end(), [](const Batch& batch) { return batch.kind == Kind::Received; });
    if (oldest != held_.end() && std::min(kitMs(failingSince_), kitMs(oldest->heldSince)) >= kGiveUpAfterMs)
        letGoReceived();
    if (held_.empty()) {
        delayMs_ = kFirstDelayMs;
        failingSince_.invalidate();
        failingBusy_ = false;
        return;
    }
    qsizetype received = 0;
    qsizetype sent = 0;
    for (const Batch& batch : held_)
        (batch.kind == Kind::Received ? received : sent) += batch.messages.size();
    VYKitLog(QStringLiteral("%1 received messages held: the store failed, trying again in %2 ms%3")
                 .arg(received)
                 .arg(delayMs_)
                 .arg(sent > 0 ? QStringLiteral(" (and the state of %1 sent ones)").arg(sent) : QString()));
    scheduleRetry();
}

void MessageStoring::scheduleRetry()
{
    retryPending_ = true;
    const int delay = delayMs_;
    delayMs_ = std::min(delayMs_ * 2, kLongestDelayMs);
    plat::after(TGTimer::milliseconds(delay / 1000.0), [this] {
        MTDatabase::dispatchOnDatabaseThread(
            [this] {
                retryPending_ = false;
                storeHeld();
            },
            false);
    });
}

// A store that another connection holds busy is waited for, up to a minute
// of failing (each attempt waiting the store's own busy time-out): it will
// take what is held, and a sign-out that waited for it leaves the history
// whole even if the app ends right after.
bool MessageStoring::waitsForBusyStore() const
{
    return failingBusy_ && failingSince_.isValid() && kitMs(failingSince_) < kGiveUpAfterMs;
}

// Whoever waits for what was added before (a sign-out) does not wait for a
// store that fails otherwise (a full disk): what is held stays in memory.
void MessageStoring::endBarriers()
{
    std::deque<Batch> barriers;
    std::deque<Batch> kept;
    for (Batch& batch : held_)
        (batch.barrier ? barriers : kept).push_back(std::move(batch));
    held_.swap(kept);
    for (const Batch& barrier : barriers)
        barrier.barrier();
}

void MessageStoring::letGoReceived()
{
    std::deque<Batch> gone;
    std::deque<Batch> kept;
    for (Batch& batch : held_)
        (batch.kind == Kind::Received ? gone : kept).push_back(std::move(batch));
    held_.swap(kept);
    qsizetype received = 0;
    for (const Batch& batch : gone)
        received += batch.messages.size();
    VYKitLog(QStringLiteral("%1 received messages let go unacknowledged: the store failed for %2 ms")
                 .arg(received)
                 .arg(kitMs(failingSince_)));
    for (const Batch& batch : gone) {
        // Their files go too: the broker's next delivery brings them again.
        for (const VYMessagePtr& message : batch.messages)
            message->discardReceivedFiles();
        if (batch.ended)
            batch.ended(false, {});
    }
    if (reconnect_)
        plat::globalQueue().async(reconnect_);
}

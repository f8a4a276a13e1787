#include "imkit/store/MessageStoring.h"

#include "imkit/connection/TGTimer.h"
#include "imkit/store/MTDatabase.h"
#include "imkit/store/VYChatManager.h"
#include "imkit/util/VYKitLog.h"
#include "platform/dispatch/Dispatch.h"

#include <algorithm>
#include <cmath>

MessageStoring::MessageStoring(std::function<void()> reconnect, std::function<void()> cannotOpen)
    : reconnect_(std::move(reconnect))
    , cannotOpen_(std::move(cannotOpen))
{
}

void MessageStoring::add(Kind kind, const QList<VYMessagePtr>& messages, Ended ended)
{
    Batch batch{kind, messages, std::move(ended), MTDatabase::instance()};
    MTDatabase::dispatchOnDatabaseThread(
        [this, batch = std::move(batch)]() mutable {
            held_.push_back(std::move(batch));
            if (!retryPending_)
                storeHeld();
        },
        false);
}

void MessageStoring::storeHeld()
{
    while (!held_.empty()) {
        const std::shared_ptr<MTDatabase> store = MTDatabase::instance();
        if (!store || store != held_.front().store.lock()) {
            // Its user has left: the broker keeps a received batch for that
            // user's next sign-in.
            Batch gone = std::move(held_.front());
            held_.pop_front();
            VYKitLog(QStringLiteral("%1 %2 messages not stored: their user's store is closed")
                         .arg(gone.messages.size())
                         .arg(gone.kind == Kind::Received ? QStringLiteral("received") : QStringLiteral("sent")));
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

bool MessageStoring::storeFront(const std::shared_ptr<MTDatabase>& store)
{
    bool committed = false;
    QList<VYMessagePtr> added;
    // A store whose file could not be opened keeps nothing: it is opened
    // again before each attempt.
    if (store->openIfClosed()) {
        VYChatManagerInstance()->addMessages(held_.front().messages, [&](bool done, const QList<VYMessagePtr>& kept) {
            committed = done;
            added = kept;
        });
    }
    if (!committed)
        return false;
    if (failingSince_.isValid())
        VYKitLog(QStringLiteral("messages stored after %1 ms of store failures").arg(failingForMs()));
    delayMs_ = kFirstDelayMs;
    failingSince_.invalidate();
    toldCannotOpen_ = false;
    Batch done = std::move(held_.front());
    held_.pop_front();
    if (done.ended)
        done.ended(true, added);
    return true;
}

qint64 MessageStoring::failingForMs() const
{
    return std::llround(TGTimer::seconds(failingSince_.elapsed()) * 1000.0);
}

void MessageStoring::tryAgainLater(const std::shared_ptr<MTDatabase>& store, const QElapsedTimer& attempt)
{
    // The time the store has been failing, its attempts included: one that
    // is busy spends its whole wait in each attempt.
    if (!failingSince_.isValid())
        failingSince_ = attempt;
    if (!store->isOpen() && !toldCannotOpen_) {
        toldCannotOpen_ = true;
        if (cannotOpen_)
            cannotOpen_();
    }
    if (failingForMs() >= kGiveUpAfterMs) {
        letGoHeld();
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

void MessageStoring::letGoHeld()
{
    qsizetype received = 0;
    qsizetype sent = 0;
    std::deque<Batch> batches;
    batches.swap(held_);
    for (const Batch& batch : batches)
        (batch.kind == Kind::Received ? received : sent) += batch.messages.size();
    const qint64 failedFor = failingForMs();
    if (received > 0)
        VYKitLog(QStringLiteral("%1 received messages let go unacknowledged: the store failed for %2 ms")
                     .arg(received)
                     .arg(failedFor));
    if (sent > 0)
        VYKitLog(QStringLiteral("%1 sent messages reported without their state stored: the store failed for %2 ms")
                     .arg(sent)
                     .arg(failedFor));
    delayMs_ = kFirstDelayMs;
    failingSince_.invalidate();
    for (const Batch& batch : batches) {
        if (batch.ended)
            batch.ended(false, {});
    }
    if (received > 0 && reconnect_)
        plat::globalQueue().async(reconnect_);
}

/*
 * Moves received batches through one queue, held_, whose front is written, announced and
 * acknowledged before the next is looked at. Work enters through add, storeHeld drains until a
 * batch fails, and tryAgainLater either arms one timer that leads back to storeHeld or empties the
 * queue. The database queue alone touches this state, so it has no lock.
 */
#include "imkit/store/ReceivedStoring.h"

#include "imkit/connection/TGTimer.h"
#include "imkit/store/MTDatabase.h"
#include "imkit/store/VYChatManager.h"
#include "imkit/util/VYKitLog.h"
#include "platform/dispatch/Dispatch.h"

#include <algorithm>

ReceivedStoring::ReceivedStoring(Stored stored, std::function<void()> reconnect)
    : stored_(std::move(stored))
    , reconnect_(std::move(reconnect))
{
}

void ReceivedStoring::add(const QList<VYMessagePtr>& messages, std::function<void()> acknowledge)
{
    // The store is noted on the caller's thread, so a change of user before the queued block runs
    // is still noticed.
    Batch batch{messages, std::move(acknowledge), MTDatabase::instance()};
    MTDatabase::dispatchOnDatabaseThread(
        [this, batch = std::move(batch)]() mutable {
            held_.push_back(std::move(batch));
            // With a retry pending, the batch only joins the line; its turn comes when the timer
            // fires.
            if (!retryPending_)
                storeHeld();
        },
        false);
}

void ReceivedStoring::storeHeld()
{
    while (!held_.empty()) {
        const Batch& batch = held_.front();
        const std::shared_ptr<MTDatabase> store = MTDatabase::instance();
        if (!store || store != batch.store.lock()) {
            // Its user has left: the broker keeps it for that user's next sign-in.
            VYKitLog(QStringLiteral("%1 received messages not stored: their user's store is closed")
                         .arg(batch.messages.size()));
            held_.pop_front();
            continue;
        }
        // Stays false if the callback never runs, which then counts as a failure.
        bool committed = false;
        QList<VYMessagePtr> added;
        VYChatManagerInstance()->addMessages(batch.messages, [&](bool done, const QList<VYMessagePtr>& kept) {
            committed = done;
            added = kept;
        });
        if (!committed) {
            tryAgainLater();
            return;
        }
        if (failingForMs_ > 0)
            VYKitLog(QStringLiteral("received messages stored after %1 ms of store failures").arg(failingForMs_));
        delayMs_ = kFirstDelayMs;
        failingForMs_ = 0;
        // Taken out before the callbacks run; the reference to the front ends here.
        Batch done = std::move(held_.front());
        held_.pop_front();
        if (stored_ && !added.isEmpty())
            stored_(added);
        // Also reached when every message was a copy and nothing was announced.
        if (done.acknowledge)
            done.acknowledge();
    }
}

void ReceivedStoring::tryAgainLater()
{
    qsizetype count = 0;
    for (const Batch& batch : held_)
        count += batch.messages.size();
    // Sums the pauses only: 100 + 200 + 400 + 800 + 1600, then 2000 each, reaches 61100 after 34
    // pauses, so the 35th failure in a row lets go.
    if (failingForMs_ >= kGiveUpAfterMs) {
        VYKitLog(QStringLiteral("%1 received messages let go unacknowledged: the store failed for %2 ms")
                     .arg(count)
                     .arg(failingForMs_));
        held_.clear();
        delayMs_ = kFirstDelayMs;
        failingForMs_ = 0;
        if (reconnect_)
            plat::globalQueue().async(reconnect_);
        return;
    }
    VYKitLog(
        QStringLiteral("%1 received messages held: the store failed, trying again in %2 ms").arg(count).arg(delayMs_));
    retryPending_ = true;
    const int delay = delayMs_;
    failingForMs_ += delay;
    delayMs_ = std::min(delayMs_ * 2, kLongestDelayMs);
    plat::after(TGTimer::milliseconds(delay / 1000.0), [this] {
        MTDatabase::dispatchOnDatabaseThread(
            [this] {
                // Cleared first, so that a new failure can arm the next timer.
                retryPending_ = false;
                storeHeld();
            },
            false);
    });
}

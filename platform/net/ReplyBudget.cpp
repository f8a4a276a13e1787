#include "platform/net/ReplyBudget.h"

#include "platform/net/ReplyLimits.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <algorithm>
#include <mutex>

namespace plat::detail {

namespace {

struct Ledger {
    std::mutex mutex;
    qint64 total = 0;
    qint64 most = 0;            // the most total reached since takeMost()
    qint64 arrived = 0;         // bytes brought and given back by every reply: the budget's clock
    QList<ReplyShare*> shares;  // arriving bodies that hold bytes
    QList<ReplyShare*> waiting; // in the order they asked
    quint64 orders = 0;         // places given (ReplyShare::order)
};

Ledger& ledger()
{
    static Ledger* const instance = new Ledger;
    return *instance;
}

// A waiting reply asks again this many times (as many as fit in the time a
// silent server is given) before it judges those that hold room.
int turnsToSilence()
{
    return std::max(2, ReplyLimits::stalledReplyMs() / ReplyBudget::retryMs());
}

// Under the lock: whether `other`, holding room, is silent for `waiter`: not
// one byte of it came while the waiter asked again that many times. Its own
// thread starved, the waiter's (the same transport's) asks no more either,
// and once it runs again it reads what the holder's server sent. A reply
// that came whole is never silent: only its hand-over is still to come.
bool silentFor(const ReplyShare& waiter, const ReplyShare& other)
{
    return !other.whole && waiter.waiting && waiter.turns >= turnsToSilence() && other.movedAt <= waiter.waitedFrom;
}

void post(ReplyShare* share, std::function<void()> ReplyShare::*call)
{
    QMetaObject::invokeMethod(
        share->owner,
        [share, call] {
            if (share->*call)
                (share->*call)();
        },
        Qt::QueuedConnection);
}

// The most all replies may hold once a share's bytes are counted: a
// background share leaves half the budget to the others.
qint64 limitOf(const ReplyShare& share)
{
    const qint64 budget = ReplyLimits::inMemoryBudgetBytes();
    return share.background ? budget / 2 : budget;
}

// Under the lock: the waiters that fit in what is free now are told, in
// the order they asked, up to the first that does not fit: it keeps its
// turn, and none behind it passes it. Background ones come after all the
// others.
void wakeWaiters(Ledger& shared)
{
    qint64 free = ReplyLimits::inMemoryBudgetBytes() - shared.total;
    for (ReplyShare* share : std::as_const(shared.waiting)) {
        if (share->background)
            continue;
        if (share->wanted > free)
            return;
        free -= share->wanted;
        post(share, &ReplyShare::retry);
    }
    qint64 freeBackground = free - ReplyLimits::inMemoryBudgetBytes() / 2;
    for (ReplyShare* share : std::as_const(shared.waiting)) {
        if (!share->background)
            continue;
        if (share->wanted > freeBackground)
            return;
        freeBackground -= share->wanted;
        post(share, &ReplyShare::retry);
    }
}

// Under the lock: the room the waiters before this share asked for (all of
// them, for a share that does not wait yet): served in order, a share asks
// after them. A share that is not background asks before every background
// one; a background one after every other.
qint64 wantedAhead(const Ledger& shared, const ReplyShare& share)
{
    qint64 ahead = 0;
    bool behind = false; // past the share in the list
    for (const ReplyShare* other : shared.waiting) {
        if (other == &share) {
            behind = true;
            continue;
        }
        if (other->background == share.background ? !behind : !other->background)
            ahead += other->wanted;
    }
    return ahead;
}

// Under the lock: the share's bytes leave the count and it leaves the lists.
void remove(Ledger& shared, ReplyShare& share)
{
    shared.total -= std::exchange(share.held, 0);
    shared.shares.removeOne(&share);
    shared.waiting.removeOne(&share);
    share.waiting = false;
    share.counted = false;
}

// Under the lock: the share leaves, told why; the room it held goes to the
// ones that wait.
void giveWay(Ledger& shared, ReplyShare& share, ReplyShare::Yield why)
{
    share.gone = true;
    share.yielded = why;
    remove(shared, share);
    post(&share, &ReplyShare::giveWay);
    wakeWaiters(shared);
}

// A background reply keeps its room while, over each turn of the reply
// waiting longest, it brings at least this part of what it holds, or a
// step of room (a transfer asks for room 256 kB at a time).
constexpr qint64 kShareBroughtPerTurn = 8;
constexpr qint64 kStepBroughtPerTurn = 256 * 1024;

// Under the lock: whether a background reply holding room is one that the
// reply waiting longest (`looker`) judges now.
bool judged(const ReplyShare& looker, const ReplyShare& other)
{
    return &other != &looker && other.background && !other.whole && !other.waiting && other.held > 0;
}

// Under the lock, at a turn of the reply waiting longest, or as it begins
// to wait: the background replies holding room that brought less than
// their part over its last turn give way; what each brought is noted for
// its next. A reply that got its room since is only noted.
void judgeTrickles(Ledger& shared, const ReplyShare& looker)
{
    QList<ReplyShare*> slow;
    for (ReplyShare* other : std::as_const(shared.shares)) {
        if (!judged(looker, *other))
            continue;
        const qint64 brought = other->brought - other->broughtAtLook;
        if (other->lookedBy == &looker && other->lookedAt == looker.turns - 1
            && brought * kShareBroughtPerTurn < other->held && brought < kStepBroughtPerTurn)
            slow.append(other);
        other->lookedBy = &looker;
        other->lookedAt = looker.turns;
        other->broughtAtLook = other->brought;
    }
    for (ReplyShare* other : std::as_const(slow))
        giveWay(shared, *other, ReplyShare::Yield::Slow);
}

} // namespace

ReplyBudget::Answer ReplyBudget::request(ReplyShare& share, qint64 bytes, bool turn)
{
    Ledger& shared = ledger();
    std::lock_guard lock(shared.mutex);
    const qint64 budget = limitOf(share);
    if (share.gone || share.held + bytes > budget)
        return Answer::TooLarge;
    if (share.order == 0)
        share.order = ++shared.orders;
    if (share.waiting) {
        share.turns += turn ? 1 : 0;
    } else {
        share.turns = 0;
        share.waitedFrom = shared.arrived;
    }
    // The reply waiting longest looks at what the background replies holding
    // room brought since its last turn.
    if (share.waiting && turn && shared.waiting.constFirst() == &share)
        judgeTrickles(shared, share);
    for (;;) {
        if (shared.total + wantedAhead(shared, share) + bytes <= budget) {
            if (!std::exchange(share.counted, true))
                shared.shares.append(&share);
            shared.waiting.removeOne(&share);
            share.waiting = false;
            share.held += bytes;
            shared.total += bytes;
            shared.most = std::max(shared.most, shared.total);
            share.movedAt = shared.arrived;
            return Answer::Granted;
        }
        // Room held by a reply whose server fell silent goes to the ones
        // that wait for it: the largest such first.
        ReplyShare* stalled = nullptr;
        bool moving = false;
        qint64 arriving = 0;
        for (ReplyShare* other : std::as_const(shared.shares)) {
            arriving += other->held;
            if (other == &share || other->waiting || other->held == 0)
                continue;
            if (!silentFor(share, *other))
                moving = true;
            else if (!stalled || other->held > stalled->held)
                stalled = other;
        }
        if (stalled) {
            giveWay(shared, *stalled, stalled->background ? ReplyShare::Yield::Silent : ReplyShare::Yield::None);
            continue;
        }
        // Room that another waiting reply fits in now is taken when it asks.
        const bool anotherFits = std::any_of(shared.waiting.cbegin(), shared.waiting.cend(), [&](const ReplyShare* w) {
            return w != &share && shared.total + w->wanted <= limitOf(*w);
        });
        if (!moving && !anotherFits && shared.total == arriving) {
            // Every byte held is a reply that waits, as this one does:
            // nothing will come back unless one gives way.
            if (share.background) {
                // A picture's ask never makes a screen's reply give way: the
                // picture holding most (the youngest of equals) gives its
                // room up to the others, and asks again in its turn.
                ReplyShare* chosen = share.held > 0 ? &share : nullptr;
                for (ReplyShare* other : std::as_const(shared.waiting))
                    if (other->background && other->held > 0
                        && (!chosen || other->held > chosen->held
                            || (other->held == chosen->held && other->order > chosen->order)))
                        chosen = other;
                if (!chosen)
                    break; // it holds nothing: it waits for the others to settle
                if (chosen == &share) {
                    share.yielded = ReplyShare::Yield::ToOthers;
                    share.gone = true;
                    remove(shared, share);
                    wakeWaiters(shared);
                    return Answer::GiveWay;
                }
                giveWay(shared, *chosen, ReplyShare::Yield::ToOthers);
                continue;
            }
            // For a screen's reply, the largest gives way, a picture before
            // any other (it asks again); the reply itself fails when it is
            // that one.
            ReplyShare* largest = &share;
            for (ReplyShare* other : std::as_const(shared.waiting)) {
                if (other->held == 0)
                    continue;
                if (other->background != largest->background ? other->background : other->held > largest->held)
                    largest = other;
            }
            if (largest == &share)
                return Answer::TooLarge;
            giveWay(shared, *largest, largest->background ? ReplyShare::Yield::ToOthers : ReplyShare::Yield::None);
            continue;
        }
        break;
    }
    share.wanted = bytes;
    if (!std::exchange(share.waiting, true)) {
        shared.waiting.append(&share);
        // The first to wait notes what the replies holding room brought so
        // far: its first turn judges them.
        if (shared.waiting.constFirst() == &share)
            judgeTrickles(shared, share);
    }
    return Answer::Wait;
}

void ReplyBudget::force(ReplyShare& share, qint64 bytes)
{
    Ledger& shared = ledger();
    std::lock_guard lock(shared.mutex);
    if (!std::exchange(share.counted, true))
        shared.shares.append(&share);
    share.held += bytes;
    shared.total += bytes;
    shared.most = std::max(shared.most, shared.total);
    // Past the budget: room held by replies whose servers fell silent goes.
    while (shared.total > ReplyLimits::inMemoryBudgetBytes()) {
        ReplyShare* stalled = nullptr;
        for (ReplyShare* other : std::as_const(shared.shares)) {
            if (other == &share || other->waiting || other->held == 0 || (stalled && other->held <= stalled->held))
                continue;
            if (std::any_of(shared.waiting.cbegin(), shared.waiting.cend(),
                            [other](const ReplyShare* waiter) { return silentFor(*waiter, *other); }))
                stalled = other;
        }
        if (!stalled)
            break;
        giveWay(shared, *stalled, stalled->background ? ReplyShare::Yield::Silent : ReplyShare::Yield::None);
    }
}

void ReplyBudget::moved(ReplyShare& share, qint64 bytes)
{
    Ledger& shared = ledger();
    std::lock_guard lock(shared.mutex);
    shared.arrived += bytes;
    share.brought += bytes;
    share.movedAt = shared.arrived;
}

int ReplyBudget::retryMs()
{
    return std::clamp(ReplyLimits::stalledReplyMs() / 2, 50, 1000);
}

void ReplyBudget::stopWaiting(ReplyShare& share)
{
    Ledger& shared = ledger();
    std::lock_guard lock(shared.mutex);
    shared.waiting.removeOne(&share);
    share.waiting = false;
}

void ReplyBudget::arrivedWhole(ReplyShare& share)
{
    Ledger& shared = ledger();
    std::lock_guard lock(shared.mutex);
    share.whole = true;
}

qint64 ReplyBudget::handOver(ReplyShare& share, qint64 keep)
{
    Ledger& shared = ledger();
    std::lock_guard lock(shared.mutex);
    const qint64 held = share.held;
    const qint64 kept = std::min(held, keep);
    remove(shared, share);
    shared.total += kept;
    shared.arrived += held - kept;
    if (kept < held) // room asked for and not used goes back
        wakeWaiters(shared);
    return kept;
}

void ReplyBudget::drop(ReplyShare& share)
{
    Ledger& shared = ledger();
    std::lock_guard lock(shared.mutex);
    const bool freed = share.held > 0;
    shared.arrived += share.held;
    remove(shared, share);
    if (freed)
        wakeWaiters(shared);
}

void ReplyBudget::release(qint64 bytes)
{
    if (bytes <= 0)
        return;
    Ledger& shared = ledger();
    std::lock_guard lock(shared.mutex);
    shared.total -= bytes;
    shared.arrived += bytes;
    wakeWaiters(shared);
}

qint64 ReplyBudget::total()
{
    Ledger& shared = ledger();
    std::lock_guard lock(shared.mutex);
    return shared.total;
}

quint64 ReplyBudget::nextOrder()
{
    Ledger& shared = ledger();
    std::lock_guard lock(shared.mutex);
    return ++shared.orders;
}

qint64 ReplyBudget::takeMost()
{
    Ledger& shared = ledger();
    std::lock_guard lock(shared.mutex);
    return std::exchange(shared.most, shared.total);
}

int ReplyBudget::waiting()
{
    Ledger& shared = ledger();
    std::lock_guard lock(shared.mutex);
    return int(shared.waiting.size());
}

} // namespace plat::detail

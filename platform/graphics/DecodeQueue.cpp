#include "platform/graphics/DecodeQueue.h"

#include "platform/dispatch/HandOver.h"

#include <algorithm>

#include <pthread.h>

namespace plat {

namespace {

// A decode costs at least its header's read and a thread's turn: a requester
// of many tiny ones does not take every turn for nothing.
constexpr qint64 kLeastCost = 16 * 1024;

// The decoder's threads say so by name (in ps, a debugger, a profile): a
// pool's threads are named after their class otherwise, like every pool's.
void nameDecodingThread()
{
    thread_local bool named = false;
    if (!named) {
        named = true;
        pthread_setname_np(pthread_self(), DecodeQueue::ThreadName);
    }
}

} // namespace

void DecodeQueue::post(const QString& requester, ShownFlag shownNow, qint64 cost, std::function<void()> work)
{
    {
        const std::lock_guard lock(mutex_);
        auto found = requesters_.find(requester);
        if (found == requesters_.end()) {
            // A requester that had nothing waiting starts level with the one
            // served last: turns it did not ask for are not saved up.
            found = requesters_.insert(requester, Requester());
            found->used = clock_;
        }
        found->waiting.push_back({std::max(cost, kLeastCost), posted_++, std::move(shownNow), std::move(work)});
    }
    startOnPool(pool_, [this] {
        nameDecodingThread();
        if (const std::function<void()> next = take())
            next();
    });
}

std::function<void()> DecodeQueue::take()
{
    const std::lock_guard lock(mutex_);
    // Read once: a flag may turn while the choice is made.
    QHash<const Waiting*, bool> shown;
    bool anyShown = false;
    for (const Requester& requester : std::as_const(requesters_))
        for (const Waiting& waiting : requester.waiting)
            anyShown |= shown.insert(&waiting, waiting.shown()).value();
    const auto eligible = [&](const Waiting& waiting) { return !anyShown || shown.value(&waiting); };
    // The requester that used least, the one waiting longest among equals,
    // of those with a decode of the kind that goes now.
    auto chosen = requesters_.end();
    quint64 chosenFirst = 0;
    for (auto it = requesters_.begin(); it != requesters_.end(); ++it) {
        bool has = false;
        quint64 first = 0;
        for (const Waiting& waiting : it->waiting)
            if (eligible(waiting) && (!has || waiting.order < first)) {
                has = true;
                first = waiting.order;
            }
        if (!has)
            continue;
        if (chosen == requesters_.end() || it->used < chosen->used
            || (it->used == chosen->used && first < chosenFirst)) {
            chosen = it;
            chosenFirst = first;
        }
    }
    if (chosen == requesters_.end())
        return {};
    std::vector<Waiting>& waiting = chosen->waiting;
    auto cheapest = waiting.end();
    for (auto it = waiting.begin(); it != waiting.end(); ++it)
        if (eligible(*it)
            && (cheapest == waiting.end() || it->cost < cheapest->cost
                || (it->cost == cheapest->cost && it->order < cheapest->order)))
            cheapest = it;
    std::function<void()> work = std::move(cheapest->work);
    const qint64 cost = cheapest->cost;
    chosen->used += cost;
    clock_ = std::max(clock_, chosen->used - cost);
    waiting.erase(cheapest);
    if (waiting.empty())
        requesters_.erase(chosen);
    return work;
}

} // namespace plat

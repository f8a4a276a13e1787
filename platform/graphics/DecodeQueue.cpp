#include "platform/graphics/DecodeQueue.h"

#include "platform/dispatch/HandOver.h"

#include <algorithm>

namespace plat {

namespace {

// A decode costs at least its header's read and a thread's turn: a source
// of many tiny ones does not take every turn for nothing.
constexpr qint64 kLeastCost = 16 * 1024;

} // namespace

void DecodeQueue::post(const QString& source, qint64 cost, std::function<void()> work)
{
    {
        const std::lock_guard lock(mutex_);
        auto found = sources_.find(source);
        if (found == sources_.end()) {
            // A source that had nothing waiting starts level with the one
            // served last: turns it did not ask for are not saved up.
            found = sources_.insert(source, Source());
            found->used = clock_;
        }
        found->waiting.push_back({std::max(cost, kLeastCost), posted_++, std::move(work)});
    }
    startOnPool(pool_, [this] {
        if (const std::function<void()> next = take())
            next();
    });
}

std::function<void()> DecodeQueue::take()
{
    const std::lock_guard lock(mutex_);
    // The source that used least, the one waiting longest among equals.
    auto chosen = sources_.end();
    quint64 chosenFirst = 0;
    for (auto it = sources_.begin(); it != sources_.end(); ++it) {
        const quint64 first = std::min_element(it->waiting.begin(), it->waiting.end(), [](auto& a, auto& b) {
                                  return a.order < b.order;
                              })->order;
        if (chosen == sources_.end() || it->used < chosen->used || (it->used == chosen->used && first < chosenFirst)) {
            chosen = it;
            chosenFirst = first;
        }
    }
    if (chosen == sources_.end())
        return {};
    std::vector<Waiting>& waiting = chosen->waiting;
    const auto cheapest = std::min_element(waiting.begin(), waiting.end(), [](auto& a, auto& b) {
        return a.cost != b.cost ? a.cost < b.cost : a.order < b.order;
    });
    std::function<void()> work = std::move(cheapest->work);
    chosen->used += cheapest->cost;
    clock_ = std::max(clock_, chosen->used - cheapest->cost);
    waiting.erase(cheapest);
    if (waiting.empty())
        sources_.erase(chosen);
    return work;
}

} // namespace plat

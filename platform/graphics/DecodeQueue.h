#pragma once

#include <QHash>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QThreadPool;

namespace plat {

// The decodes waiting for a thread of one of the decoder's pools, taken in
// an order that lets what a screen shows now through first, and then the
// many requesters: a decode whose picture is shown now (its flag holds
// true, or it has none) goes before every one that was prefetched or
// scrolled past; among those of the same kind, each requester (who sent the
// picture: a chat message's sender, an album's owner, never an address the
// picture carries) takes its turn by what its decodes taken so far were
// estimated to cost, so one that sends a hundred costly pictures has one
// thread at a time while another has a picture waiting; within a
// requester, the cheapest waiting decode goes first. A decode's cost is
// estimated before it starts, from what is known then: its bytes. Whether
// it is shown is read when a thread takes the next decode, so a picture
// scrolled past gives its place up while it waits. Every decode posted runs
// once, on the pool's threads, as the pool's tasks did in the order they
// came.
class DecodeQueue {
public:
    explicit DecodeQueue(QThreadPool& pool) : pool_(pool) {}
    DecodeQueue(const DecodeQueue&) = delete;
    DecodeQueue& operator=(const DecodeQueue&) = delete;

    // The name of the threads that run the decodes (at most 15 bytes).
    static constexpr char ThreadName[] = "picture decode";

    using ShownFlag = std::shared_ptr<const std::atomic<bool>>;
    void post(const QString& requester, ShownFlag shownNow, qint64 cost, std::function<void()> work);

private:
    struct Waiting {
        qint64 cost;
        quint64 order;
        ShownFlag shownNow;
        std::function<void()> work;
        bool shown() const { return !shownNow || shownNow->load(std::memory_order_relaxed); }
    };
    struct Requester {
        qint64 used = 0; // the estimated cost of its decodes taken so far
        std::vector<Waiting> waiting;
    };
    // The next decode to run (the pool runs one task for each posted).
    std::function<void()> take();

    QThreadPool& pool_;
    std::mutex mutex_;
    QHash<QString, Requester> requesters_; // with decodes waiting
    qint64 clock_ = 0;                     // the use of the requester served last
    quint64 posted_ = 0;
};

} // namespace plat

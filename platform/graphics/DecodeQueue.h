#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <mutex>
#include <vector>

class QThreadPool;

namespace plat {

// The decodes waiting for a thread of one of the decoder's pools, taken in
// an order that lets the cheap and the many senders through: each source
// (the host a picture came from) takes its turn by what its decodes taken
// so far were estimated to cost, so one that sends a hundred costly
// pictures has one thread at a time while another has a picture waiting;
// within a source, the cheapest waiting decode goes first. A decode's cost
// is estimated before it starts, from what is known then: its bytes. Every
// decode posted runs once, on the pool's threads, as the pool's tasks did
// in the order they came.
class DecodeQueue {
public:
    explicit DecodeQueue(QThreadPool& pool) : pool_(pool) {}
    DecodeQueue(const DecodeQueue&) = delete;
    DecodeQueue& operator=(const DecodeQueue&) = delete;

    void post(const QString& source, qint64 cost, std::function<void()> work);

private:
    struct Waiting {
        qint64 cost;
        quint64 order;
        std::function<void()> work;
    };
    struct Source {
        qint64 used = 0; // the estimated cost of its decodes taken so far
        std::vector<Waiting> waiting;
    };
    // The next decode to run (the pool runs one task for each posted).
    std::function<void()> take();

    QThreadPool& pool_;
    std::mutex mutex_;
    QHash<QString, Source> sources_; // with decodes waiting
    qint64 clock_ = 0;               // the use of the source served last
    quint64 posted_ = 0;
};

} // namespace plat

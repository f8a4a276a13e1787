#pragma once

#include "imkit/mqtt/Message.h"

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace mqtt {

// The message side of the client: the outgoing list (QoS 1 and 2 messages
// from their publish to their last acknowledgement, in publish order) with
// its in-flight limit, the incoming list (QoS 2 messages from their PUBLISH
// to their PUBREL), message ids, the reset at every connection and the
// re-send of what was marked by it. It sends nothing itself: it answers what
// the client has to send. Each list has its own lock.
//
// A message waiting for its acknowledgement is sent again only once after
// each reconnection, never on a timer while one connection lasts.
class MessageFlow {
public:
    enum class State { Queued, WaitingForPuback, WaitingForPubrec, WaitingForPubrel, WaitingForPubcomp };

    // A packet to send for a listed message.
    struct Send {
        enum class Kind { Publish, Pubrec, Pubrel } kind;
        std::shared_ptr<const Message> message;
        bool dup = false;
    };

    struct Completion {
        bool found = false;
        std::vector<Send> released; // queued messages that now fit, in list order
    };

    // 1, 2, ..., 65535, 1, ...: never 0.
    uint16_t nextMid();

    // Lists a QoS 1 or 2 message. True: it is in flight and to be sent now;
    // false: the in-flight limit holds it back until an acknowledgement.
    bool addOutgoing(std::shared_ptr<const Message> message, int64_t now);
    // PUBACK or PUBCOMP: removes the message and releases queued ones.
    Completion completeOutgoing(uint16_t mid);
    // PUBREC: the message now waits for its PUBCOMP. Nothing when not listed.
    std::optional<Send> receivedPubrec(uint16_t mid, int64_t now);

    // A QoS 2 PUBLISH, held until its PUBREL. A repeated PUBLISH of an id
    // already held is not listed twice, so it is delivered once.
    void addIncoming(std::shared_ptr<const Message> message, int64_t now);
    // PUBREL: the held message, removed; nothing when not listed.
    std::shared_ptr<const Message> releaseIncoming(uint16_t mid);

    // At every connect and reconnect: puts the first records, up to the
    // in-flight limit, in flight again and marks them for one more
    // transmission; the others wait for acknowledgements to release them.
    void resetForReconnect();
    // The re-send check: what the last reset marked, in list order, outgoing first.
    std::vector<Send> takeMarkedForResend(int64_t now);

    // What became of an outgoing QoS 1 or 2 message so far: no longer listed
    // (acknowledged, or never listed), written whole to the connection at
    // least once (the broker may have it), or never written.
    enum class Progress { NotListed, Written, NeverWritten };
    Progress progressOf(uint16_t mid) const;
    // The PUBLISH of that message went out whole.
    void markWritten(uint16_t mid);

    // When the longest-waiting message sent on this connection went out (a
    // QoS 1 or 2 message waiting for its acknowledgement); nothing when none waits.
    std::optional<int64_t> oldestUnacknowledgedSince() const;
    // Records of both lists: how many packets one network step may handle.
    size_t recordCount() const;
    int inflight() const;
    std::vector<State> outgoingStates() const;

private:
    struct Record {
        std::shared_ptr<const Message> message;
        int64_t timestamp = 0; // 0: to be sent again at the next re-send check
        State state = State::Queued;
        bool dup = false;
        bool written = false; // on any connection
    };

    static State waitingState(int qos);

    mutable std::mutex outMutex_;
    std::list<Record> outgoing_;
    int inflight_ = 0;

    mutable std::mutex inMutex_;
    std::list<Record> incoming_;

    std::mutex midMutex_;
    uint16_t lastMid_ = 0;
};

} // namespace mqtt

/*
 * Decides what an MQTT client has to send next for its QoS 1 and 2 messages and hands each
 * decision back as a Send. An outgoing message is listed either in flight or Queued, a completed
 * one gives its place to the oldest queued ones, and a new connection marks the first records for
 * repetition. The mark is a timestamp of 0: resetForReconnect sets it and takeMarkedForResend
 * turns it into packets, so the reset has to come first. A `now` of 0 passed to these methods
 * would read as that mark. The two lists are locked one after the other, except in recordCount,
 * which needs both at once.
 */
#include "imkit/mqtt/MessageFlow.h"

#include "imkit/mqtt/Protocol.h"

#include <algorithm>

namespace mqtt {

uint16_t MessageFlow::nextMid()
{
    // Ids have a lock of their own, so taking one does not wait for a walk over a list.
    std::lock_guard lock(midMutex_);
    ++lastMid_;
    if (lastMid_ == 0)
        lastMid_ = 1;
    return lastMid_;
}

MessageFlow::State MessageFlow::waitingState(int qos)
{
    return qos == 2 ? State::WaitingForPubrec : State::WaitingForPuback;
}

bool MessageFlow::addOutgoing(std::shared_ptr<const Message> message, int64_t now)
{
    std::lock_guard lock(outMutex_);
    Record record;
    record.timestamp = now;
    record.state = State::Queued;
    // Read before the move below, which leaves `message` null.
    const int qos = message->qos;
    record.message = std::move(message);
    // Decided and counted under one lock, so two publishing threads cannot both take the last
    // place.
    const bool sendNow = inflight_ < kMaxInflight;
    if (sendNow) {
        ++inflight_;
        record.state = waitingState(qos);
    }
    outgoing_.push_back(std::move(record));
    return sendNow;
}

// An id that is not listed changes nothing, so a repeated acknowledgement does not lower the
// in-flight count twice.
MessageFlow::Completion MessageFlow::completeOutgoing(uint16_t mid)
{
    std::lock_guard lock(outMutex_);
    Completion completion;
    const auto it =
        std::find_if(outgoing_.begin(), outgoing_.end(), [mid](const Record& r) { return r.message->mid == mid; });
    if (it == outgoing_.end())
        return completion;
    completion.found = true;
    if (it->message->qos > 0)
        --inflight_;
    // Gone before the scan below, so the finished record cannot be released into the place it
    // frees.
    outgoing_.erase(it);

    // Scans from the front, so the oldest queued message goes first. With a limit of 2 and A, B in
    // flight, C and D queued, completing A leaves a count of 1; C is released, the count is 2
    // again and D stays queued.
    for (Record& record : outgoing_) {
        if (inflight_ >= kMaxInflight)
            break;
        if (record.state != State::Queued || record.message->qos == 0)
            continue;
        record.state = waitingState(record.message->qos);
        ++inflight_;
        completion.released.push_back({Send::Kind::Publish, record.message, record.dup});
    }
    return completion;
}

// The message stays listed and keeps its in-flight place until completeOutgoing sees the PUBCOMP.
// The current state is not checked, so a repeated PUBREC is answered with a PUBREL again.
std::optional<MessageFlow::Send> MessageFlow::receivedPubrec(uint16_t mid, int64_t now)
{
    std::lock_guard lock(outMutex_);
    for (Record& record : outgoing_) {
        if (record.message->mid != mid)
            continue;
        // This state makes a later reconnect repeat the PUBREL and not the PUBLISH.
        record.state = State::WaitingForPubcomp;
        record.timestamp = now;
        return Send{Send::Kind::Pubrel, record.message, false};
    }
    return std::nullopt;
}

void MessageFlow::addIncoming(std::shared_ptr<const Message> message, int64_t now)
{
    std::lock_guard lock(inMutex_);
    const uint16_t mid = message->mid;
    const bool held =
        std::any_of(incoming_.begin(), incoming_.end(), [mid](const Record& r) { return r.message->mid == mid; });
    // The first copy stays, with its timestamp and state.
    if (held)
        return;
    Record record;
    record.message = std::move(message);
    record.timestamp = now;
    record.state = State::WaitingForPubrel;
    incoming_.push_back(std::move(record));
}

// Removing the record is what makes delivery happen once: a second PUBREL for the same id gets
// null.
std::shared_ptr<const Message> MessageFlow::releaseIncoming(uint16_t mid)
{
    std::lock_guard lock(inMutex_);
    const auto it =
        std::find_if(incoming_.begin(), incoming_.end(), [mid](const Record& r) { return r.message->mid == mid; });
    if (it == incoming_.end())
        return nullptr;
    // Moved out first, as erasing destroys the record.
    auto message = std::move(it->message);
    incoming_.erase(it);
    return message;
}

// Rebuilds the in-flight count from zero instead of adjusting it, and leaves each record in the
// state its next acknowledgement needs.
void MessageFlow::resetForReconnect()
{
    {
        std::lock_guard lock(inMutex_);
        incoming_.remove_if([](const Record& r) { return r.message->qos != 2; });
        for (Record& record : incoming_)
            record.timestamp = 0;
    }
    std::lock_guard lock(outMutex_);
    // Only what goes out again now counts as in flight: the first ones up to
    // the limit (those in flight before are among them, since queued records
    // always follow the ones on their way). The rest waits, unmarked, until
    // acknowledgements release it, and is sent once then.
    inflight_ = 0;
    // With a limit of 2, take A (QoS 1), B (QoS 2, waiting for its PUBCOMP) and C (queued). A and
    // B get timestamp 0 and count as in flight, B keeps its state and so repeats only its PUBREL,
    // and C stays Queued with its timestamp unchanged.
    for (Record& record : outgoing_) {
        if (record.message->qos == 0)
            continue;
        if (inflight_ >= kMaxInflight) {
            record.state = State::Queued;
            continue;
        }
        ++inflight_;
        record.timestamp = 0;
        if (record.message->qos == 1)
            record.state = State::WaitingForPuback;
        else if (record.state == State::Queued)
            record.state = State::WaitingForPubrec;
    }
}

std::vector<MessageFlow::Send> MessageFlow::takeMarkedForResend(int64_t now)
{
    std::vector<Send> sends;
    {
        std::lock_guard lock(outMutex_);
        for (Record& record : outgoing_) {
            if (record.timestamp != 0 || record.state == State::Queued)
                continue;
            // Clears the mark, so the next check does not send this record again on the same
            // connection.
            record.timestamp = now;
            record.dup = true;
            switch (record.state) {
            case State::WaitingForPuback:
            case State::WaitingForPubrec:
                sends.push_back({Send::Kind::Publish, record.message, true});
                break;
            case State::WaitingForPubcomp:
                sends.push_back({Send::Kind::Pubrel, record.message, true});
                break;
            default:
                break;
            }
        }
    }
    // The outgoing lock was let go at the end of the block above, so the two locks are not nested
    // here.
    std::lock_guard lock(inMutex_);
    for (Record& record : incoming_) {
        if (record.timestamp != 0 || record.state != State::WaitingForPubrel)
            continue;
        record.timestamp = now;
        record.dup = true;
        sends.push_back({Send::Kind::Pubrec, record.message, true});
    }
    return sends;
}

MessageFlow::Progress MessageFlow::progressOf(uint16_t mid) const
{
    std::lock_guard lock(outMutex_);
    const auto it =
        std::find_if(outgoing_.begin(), outgoing_.end(), [mid](const Record& r) { return r.message->mid == mid; });
    if (it == outgoing_.end())
        return Progress::NotListed;
    return it->written ? Progress::Written : Progress::NeverWritten;
}

void MessageFlow::markWritten(uint16_t mid)
{
    std::lock_guard lock(outMutex_);
    // In flight, so among the first records.
    const auto it =
        std::find_if(outgoing_.begin(), outgoing_.end(), [mid](const Record& r) { return r.message->mid == mid; });
    // The acknowledgement may have removed the record already; then there is nothing to mark.
    if (it != outgoing_.end())
        it->written = true;
}

std::optional<int64_t> MessageFlow::oldestUnacknowledgedSince() const
{
    std::lock_guard lock(outMutex_);
    std::optional<int64_t> oldest;
    for (const Record& record : outgoing_) {
        // Queued ones have not gone out; a timestamp of 0 marks one not yet
        // sent again on this connection.
        if (record.message->qos == 0 || record.state == State::Queued || record.timestamp == 0)
            continue;
        // The whole list is compared because timestamps do not follow list order. With records
        // from 100 and 200, a PUBREC for the first at 300 renews its timestamp, and the answer
        // becomes 200.
        if (!oldest || record.timestamp < *oldest)
            oldest = record.timestamp;
    }
    return oldest;
}

size_t MessageFlow::recordCount() const
{
    // Takes both locks without risk of deadlock, whatever order other threads use, so the sum
    // describes a single moment.
    std::scoped_lock lock(outMutex_, inMutex_);
    return outgoing_.size() + incoming_.size();
}

int MessageFlow::inflight() const
{
    std::lock_guard lock(outMutex_);
    return inflight_;
}

std::vector<MessageFlow::State> MessageFlow::outgoingStates() const
{
    std::lock_guard lock(outMutex_);
    std::vector<State> states;
    for (const Record& record : outgoing_)
        states.push_back(record.state);
    return states;
}

} // namespace mqtt

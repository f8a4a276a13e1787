// The message side of the MQTT client on its own: the in-flight limit, the
// reset at a reconnection, the re-send marks, message ids and QoS 2 records.
#include "imkit/mqtt/MessageFlow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using mqtt::MessageFlow;
using State = MessageFlow::State;
using Kind = MessageFlow::Send::Kind;

namespace {

// Messages differ only in id and QoS, since the topic is fixed; QoS 1 is the default, so a single
// acknowledgement completes one.
std::shared_ptr<const mqtt::Message> message(uint16_t mid, int qos = 1)
{
    auto made = std::make_shared<mqtt::Message>();
    made->mid = mid;
    made->qos = qos;
    made->topic = "u/m/peer";
    return made;
}

std::vector<uint16_t> mids(const std::vector<MessageFlow::Send>& sends)
{
    std::vector<uint16_t> ids;
    for (const auto& send : sends)
        ids.push_back(send.message->mid);
    return ids;
}

// Both ends are included. `last` must stay below 65535: at that value `id <= last` holds for every
// uint16_t, `id` wraps to 0 and the loop never ends.
std::vector<uint16_t> range(uint16_t first, uint16_t last)
{
    std::vector<uint16_t> ids;
    for (uint16_t id = first; id <= last; ++id)
        ids.push_back(id);
    return ids;
}

} // namespace

TEST(MqttMessageFlowTest, TwentyFirstWaitsAndAnAcknowledgementReleasesIt)
{
    MessageFlow flow;
    for (uint16_t mid = 1; mid <= 20; ++mid)
        EXPECT_TRUE(flow.addOutgoing(message(mid), 100));
    // False means held back, not refused: the message is kept and comes out below, once a slot is
    // free.
    EXPECT_FALSE(flow.addOutgoing(message(21), 100));
    EXPECT_EQ(flow.inflight(), 20);

    // An id with no record must free no slot, or 21 would go out while 20 are still unanswered.
    const auto unknown = flow.completeOutgoing(99);
    EXPECT_FALSE(unknown.found);
    EXPECT_TRUE(unknown.released.empty());

    const auto first = flow.completeOutgoing(1);
    EXPECT_TRUE(first.found);
    ASSERT_EQ(mids(first.released), std::vector<uint16_t>{21});
    EXPECT_EQ(first.released[0].kind, Kind::Publish);
    EXPECT_FALSE(first.released[0].dup);
    // One slot was freed and taken again at once, 20 - 1 + 1, while the records went from 21 to
    // 20.
    EXPECT_EQ(flow.inflight(), 20);
    EXPECT_EQ(flow.recordCount(), 20u);
}

TEST(MqttMessageFlowTest, ReconnectionWithTwentyFiveUnacknowledged)
{
    MessageFlow flow;
    for (uint16_t mid = 1; mid <= 25; ++mid)
        flow.addOutgoing(message(mid), 100);
    EXPECT_TRUE(flow.takeMarkedForResend(101).empty()); // nothing marked before a reconnection

    flow.resetForReconnect();
    const auto states = flow.outgoingStates();
    EXPECT_EQ(std::count(states.begin(), states.end(), State::WaitingForPuback), 20);
    EXPECT_EQ(std::count(states.begin(), states.end(), State::Queued), 5);
    EXPECT_EQ(flow.inflight(), 20);

    const auto resent = flow.takeMarkedForResend(200);
    // Only those that held a slot are marked. 21 to 25 never went out, so they stay queued and are
    // later released without the dup flag.
    EXPECT_EQ(mids(resent), range(1, 20));
    for (const auto& send : resent)
        EXPECT_TRUE(send.dup);
    EXPECT_TRUE(flow.takeMarkedForResend(300).empty()); // once per reconnection

    const auto first = flow.completeOutgoing(1);
    ASSERT_EQ(mids(first.released), std::vector<uint16_t>{21});
    EXPECT_FALSE(first.released[0].dup);
    // Sent for the first time on this connection when released: the re-send
    // check leaves it alone.
    EXPECT_TRUE(flow.takeMarkedForResend(400).empty());
}

// However many wait at a reconnection, the in-flight count is what is really
// on its way: every acknowledgement makes room, and each message goes out
// exactly once on the new connection, in publish order.
TEST(MqttMessageFlowTest, HundredUnacknowledgedAtAReconnectionEachGoOutOnceInOrder)
{
    MessageFlow flow;
    for (uint16_t mid = 1; mid <= 100; ++mid)
        flow.addOutgoing(message(mid), 100);
    flow.resetForReconnect();
    EXPECT_EQ(flow.inflight(), 20);

    // `sent` grows while the loop walks it, hence the index instead of iterators, which push_back
    // could invalidate. It starts as 1 to 20; completing 1 appends 21, completing 80 appends 100,
    // and the last twenty completions release nothing. The bound of 200 ends the loop should
    // messages keep being sent again.
    std::vector<uint16_t> sent = mids(flow.takeMarkedForResend(200));
    for (size_t next = 0; next < sent.size() && next < 200; ++next) {
        const auto completion = flow.completeOutgoing(sent[next]);
        EXPECT_TRUE(completion.found);
        for (const auto& send : completion.released)
            sent.push_back(send.message->mid);
        // Anything marked a second time would be appended here and break the comparison with 1 to
        // 100 below.
        for (const auto& send : flow.takeMarkedForResend(300 + int64_t(next)))
            sent.push_back(send.message->mid);
    }
    EXPECT_EQ(sent, range(1, 100));
    EXPECT_EQ(flow.recordCount(), 0u);
    EXPECT_EQ(flow.inflight(), 0);
}

TEST(MqttMessageFlowTest, MessageIdsRunTo65535ThenStartAgainAtOne)
{
    MessageFlow flow;
    uint16_t last = 0;
    // The counter is an int because a uint16_t could never exceed 65535 to end the loop.
    for (int i = 1; i <= 65535; ++i) {
        last = flow.nextMid();
        ASSERT_EQ(last, i);
    }
    // The id after 65535 is 1, skipping 0, which MQTT does not allow as a message id.
    EXPECT_EQ(flow.nextMid(), 1);
    EXPECT_EQ(flow.nextMid(), 2);
}

TEST(MqttMessageFlowTest, IncomingQos2IsHeldOnceUntilItsPubrel)
{
    MessageFlow flow;
    flow.addIncoming(message(9, 2), 100);
    flow.addIncoming(message(9, 2), 101); // the broker's repeat before it saw our PUBREC
    EXPECT_EQ(flow.recordCount(), 1u);

    flow.resetForReconnect();
    const auto resent = flow.takeMarkedForResend(102);
    ASSERT_EQ(resent.size(), 1u);
    EXPECT_EQ(resent[0].kind, Kind::Pubrec);

    // The first release hands the message over and drops its record, so a repeated PUBREL finds
    // nothing and cannot deliver it twice.
    EXPECT_NE(flow.releaseIncoming(9), nullptr);
    EXPECT_EQ(flow.releaseIncoming(9), nullptr);
}

TEST(MqttMessageFlowTest, OutgoingQos2GoesFromPubrecToPubcomp)
{
    MessageFlow flow;
    EXPECT_TRUE(flow.addOutgoing(message(1, 2), 100));
    // A PUBREC for an unknown id yields no PUBREL to send and leaves message 1 as it was.
    EXPECT_FALSE(flow.receivedPubrec(2, 101).has_value());
    const auto pubrel = flow.receivedPubrec(1, 101);
    ASSERT_TRUE(pubrel.has_value());
    EXPECT_EQ(pubrel->kind, Kind::Pubrel);

    flow.resetForReconnect();
    const auto resent = flow.takeMarkedForResend(102);
    ASSERT_EQ(resent.size(), 1u);
    // Once the PUBREC is in, the exchange resumes at the PUBREL; the publish itself is not
    // repeated.
    EXPECT_EQ(resent[0].kind, Kind::Pubrel);
    EXPECT_TRUE(resent[0].dup);

    // The same call that ends a QoS 1 message on its PUBACK ends this one on its PUBCOMP, and only
    // then is the slot given back.
    EXPECT_TRUE(flow.completeOutgoing(1).found);
    EXPECT_EQ(flow.inflight(), 0);
}

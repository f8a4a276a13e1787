// The kit on a weak link, driven through its send path as the app drives
// it: voice messages and texts handed to the facade go through a relay in
// front of the test broker. A slow link that keeps draining stays, however
// long its voices take; a link that dies silently (the relay stops reading
// and passing on, so the kit's socket stops draining) is closed within 45 s
// of its death whatever is queued, and the kit connects anew and delivers.
//
// The MQTT client's clock runs five times faster here: the rates are five
// times those of the phone networks they stand for, the seconds are the
// client's.
#include "imkit/messages/VYMessageText.h"
#include "imkit/messages/VYMessageVoice.h"
#include "imkit/mqtt/Clock.h"
#include "platform/foundation/AppFolders.h"
#include "tests/kitsupport/KitTestSupport.h"
#include "tests/support/ThrottledRelay.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <iostream>
#include <memory>
#include <optional>

using testsupport::MqttTestBroker;
using testsupport::ThrottledRelay;
using testsupport::waitUntil;

namespace {

constexpr int kClockScale = 5;
constexpr quint8 kPublish = 0x30;
// The longest a dead link may go unnoticed, in the client's seconds.
constexpr int64_t kNoticeBound = 45;

struct LinkCase {
    const char* name;
    int bytesPerSecond; // of the relay, real time
    QList<int> voices;  // their sizes, handed first
    int texts;          // handed behind them
    bool dies;          // the link dies once the first voice (or text) is under way
};

std::ostream& operator<<(std::ostream& out, const LinkCase& c)
{
    return out << c.name;
}

struct Outcome {
    int delivered = 0; // different messages the broker got whole
    int twice = 0;     // further copies of them
    int sent = 0;      // reported sent to the listener
    int failed = 0;    // reported failed
    int reconnections = 0;
    std::optional<int64_t> noticed; // client seconds from the link's death to the kit's disconnection
};

std::ostream& operator<<(std::ostream& out, const Outcome& o)
{
    out << "delivered " << o.delivered << ", twice " << o.twice << ", sent " << o.sent << ", failed " << o.failed
        << ", reconnections " << o.reconnections << ", noticed after ";
    if (o.noticed)
        return out << *o.noticed << " s";
    return out << "-";
}

} // namespace

class VYImKitLinkTest : public KitTest, public ::testing::WithParamInterface<LinkCase> {
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        mqtt::clock::setScaleForTesting(kClockScale);
    }
    void TearDown() override
    {
        KitTest::TearDown();
        mqtt::clock::setScaleForTesting(1);
    }

    // A voice message whose recording is `bytes` long and its own.
    VYMessagePtr voice(int n, int bytes)
    {
        const QString name = QStringLiteral("upload/link-%1.opus").arg(n);
        QDir().mkpath(plat::AppFolders::documents() + "/upload");
        QFile file(plat::AppFolders::documents() + "/" + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::number(n) + QByteArray(bytes, char('a' + n % 26)));
        return VYMessageVoice::initWithChatType(0, "8", name, 3);
    }
};

TEST_P(VYImKitLinkTest, ALinkThatDrainsStaysAndADeadOneIsReplacedWithinTheBound)
{
    const LinkCase& c = GetParam();
    ThrottledRelay relay(broker.port(), c.bytesPerSecond);
    ASSERT_NE(relay.port(), 0);
    kit->connectHost("127.0.0.1", relay.port(), connection);
    signIn(7, "7");

    std::optional<int64_t> diedAt;
    auto kill = [&] {
        relay.killOpenLinks();
        diedAt = mqtt::clock::now();
    };
    // Texts go into a link that died already; voices are under way when it
    // dies (more than a few of their bytes came through, none whole).
    if (c.dies && c.voices.isEmpty())
        kill();
    const int handed = int(c.voices.size()) + c.texts;
    for (int i = 0; i < c.voices.size(); ++i)
        kit->sendeMessage(voice(i, c.voices[i]));
    for (int i = 0; i < c.texts; ++i)
        kit->sendeMessage(VYMessageText::initWithChatType(0, "8", QStringLiteral("text %1").arg(i)));
    if (c.dies && !c.voices.isEmpty()) {
        ASSERT_TRUE(waitUntil([&] { return relay.bytesFromClient(0) > 10000; }));
        kill();
        ASSERT_EQ(broker.packets(kPublish).size(), 0) << "a message went through whole before the link died";
    }
    if (c.dies) {
        const bool noticed = waitUntil([&] { return !connection->events().filter("disconnect").isEmpty(); },
                                       int((kNoticeBound + 15) * 1000 / kClockScale));
        ASSERT_TRUE(noticed) << "the dead link was not closed";
    }
    auto sentCount = [&] { return int(listener->events().count("sent 1") + listener->events().count("sent 2")); };
    Outcome outcome;
    if (diedAt)
        outcome.noticed = mqtt::clock::now() - *diedAt;
    qint64 bytes = 0;
    for (int size : c.voices)
        bytes += size;
    // The slow link's own time, doubled for a loaded machine, or the dead
    // link's reconnection and upload.
    const int patienceMs = int(2000 * bytes / c.bytesPerSecond) + 20000;
    waitUntil([&] { return sentCount() == handed; }, patienceMs);

    QSet<QByteArray> payloads;
    const auto published = broker.packets(kPublish);
    for (const auto& packet : published)
        payloads.insert(packet.payload());
    outcome.delivered = int(payloads.size());
    outcome.twice = int(published.size() - payloads.size());
    outcome.sent = int(listener->events().count("sent 1"));
    outcome.failed = int(listener->events().count("sent 2"));
    outcome.reconnections = int(connection->events().count("connect 0")) - 1;
    std::cout << c.name << ": " << outcome << std::endl;

    EXPECT_EQ(outcome.delivered, handed);
    EXPECT_EQ(outcome.twice, 0);
    EXPECT_EQ(outcome.sent, handed);
    EXPECT_EQ(outcome.failed, 0);
    if (c.dies) {
        EXPECT_LE(*outcome.noticed, kNoticeBound);
        EXPECT_EQ(outcome.reconnections, 1) << connection->events().join(',').toStdString();
    } else {
        EXPECT_EQ(outcome.reconnections, 0) << connection->events().join(',').toStdString();
        EXPECT_EQ(relay.connections(), 1);
    }
}

namespace {

const LinkCase kLinkCases[] = {
    // 4,000 B/s of the client's clock: each voice takes 20 s, the link
    // check's probe comes while it goes.
    {"SlowLinkTwoVoicesAndAText", 20000, {80 * 1024, 80 * 1024}, 1, false},
    {"DeadLinkBehindThreeLargeVoices", 200000, {150 * 1024, 150 * 1024, 150 * 1024}, 2, true},
    {"DeadLinkBehindThreeTexts", 200000, {}, 3, true},
};

std::string caseName(const ::testing::TestParamInfo<LinkCase>& info)
{
    return info.param.name;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Links, VYImKitLinkTest, ::testing::ValuesIn(kLinkCases), caseName);

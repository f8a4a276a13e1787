// The push channel against the local service's push server
// (tools/standin/pushserver.py, through mosquitto): a payload too large to
// take is read past and counted as taken, so the ordinary one after it
// arrives on the same connection and is not held up by the large one being
// sent again.
#include "platform/push/PushChannel.h"
#include "tests/support/AppTest.h"
#include "tests/support/StandinService.h"
#include "tests/support/ToolRun.h"

namespace {

// Keeps payloads for a channel of the first seeded user, as the service
// does when it pushes: `--big` first, with a note of 1.2 MB, then an
// ordinary one. Prints the numbers they were kept under.
const char* kPush = R"(
import json, sqlite3, sys
sys.path.insert(0, sys.argv[1] + "/tools/standin")
from commands import push
db = sqlite3.connect(sys.argv[2] + "/state.sqlite", timeout=10, isolation_level=None)
db.row_factory = sqlite3.Row
user = db.execute("SELECT id FROM users ORDER BY id LIMIT 1").fetchone()["id"]
db.execute("BEGIN IMMEDIATE")
push.register_channel(db, user, sys.argv[3])
push.push_payload(db, [user], push.payload(1002, "您有新任务", note="x" * 1200000))
push.push_payload(db, [user], push.payload(1002, "您有新任务", note="明天交作文"))
db.execute("COMMIT")
print(" ".join(str(r[0]) for r in db.execute("SELECT seq FROM push_payloads WHERE channel_id = ? ORDER BY seq",
                                             (sys.argv[3],))))
)";

} // namespace

using PushChannelThroughStandinTest = testsupport::AppTest;

TEST_F(PushChannelThroughStandinTest, APayloadOverAMegabyteIsReadPastAndTheNextOneArrives)
{
    testsupport::StandinService service;
    QByteArray output;
    const QJsonObject addresses = service.start(&output);
    ASSERT_FALSE(addresses.isEmpty()) << output.constData();

    const QString channelId = QStringLiteral("3958221045716734012");
    plat::PushChannel channel(QUrl(addresses.value("push").toString()), channelId, homePath() + "/seen");
    QStringList notes;
    int subscriptions = 0;
    bool backlogEnded = false;
    QObject::connect(&channel, &plat::PushChannel::payloadReceived,
                     [&](const QVariantMap& payload) { notes << payload.value("note").toString().left(20); });
    QObject::connect(&channel, &plat::PushChannel::subscribedChanged, [&](bool subscribed) {
        if (subscribed)
            ++subscriptions;
    });
    QObject::connect(&channel, &plat::PushChannel::backlogEnded, [&] { backlogEnded = true; });
    channel.start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return backlogEnded; }, 30000));

    const testsupport::ToolRun pusher = testsupport::runToolWithEventLoop(
        testsupport::pythonExecutable(), {"-c", kPush, testsupport::sourceDir(), service.stateFolder(), channelId});
    ASSERT_TRUE(pusher.finished);
    ASSERT_EQ(pusher.exitCode, 0) << pusher.err.constData();
    const QStringList numbers = QString::fromUtf8(pusher.out).trimmed().split(' ');
    ASSERT_EQ(numbers.size(), 2);

    // A bound on a failing test: the ordinary payload comes within moments.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !notes.isEmpty(); }, 20000));
    EXPECT_EQ(notes.join(", ").toStdString(), "明天交作文");
    EXPECT_EQ(channel.lastSeen(), numbers.last().toLongLong());
    EXPECT_EQ(subscriptions, 1); // never reconnected

    // The next start says it has both: neither comes again.
    channel.stop();
    plat::PushChannel again(QUrl(addresses.value("push").toString()), channelId, homePath() + "/seen");
    EXPECT_EQ(again.lastSeen(), numbers.last().toLongLong());
}

#include "tests/kitsupport/StoreTestSupport.h"

#include "imkit/messages/VYMessageCMD.h"
#include "imkit/messages/VYMessageFileImage.h"
#include "imkit/messages/VYMessageFileNormal.h"
#include "imkit/messages/VYMessageVoice.h"
#include "imkit/store/MessageArchive.h"
#include "imkit/store/VYChatManager.h"
#include "imkit/util/VYKitLog.h"
#include "tests/support/PeerProcess.h"

#include "platform/foundation/SetAside.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <thread>

class MTDatabaseTest : public StoreTest {
protected:
    std::shared_ptr<MTDatabase> open(const QString& name = "MQTTIM123")
    {
        MTDatabase::initDatabaseWithName(name);
        drainDatabaseQueue();
        return MTDatabase::instance();
    }
};

TEST_F(MTDatabaseTest, FirstOpenCreatesTheVersion30Tables)
{
    // An older store with tables of other versions.
    ASSERT_TRUE(sqlite(storePath("MQTTIM123"), "CREATE TABLE message_v29 (x); CREATE TABLE message_v27 (x); "
                                               "CREATE TABLE media_v31 (x);")
                    .isEmpty());
    EXPECT_FALSE(MTDatabase::instance());
    open();
    const QStringList schema =
        sqlite(storePath("MQTTIM123"), "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name");
    EXPECT_EQ(
        schema,
        QStringList({
            "table|converstion_v30|converstion_v30|CREATE TABLE converstion_v30 (conversationid TEXT PRIMARY KEY NOT "
            "NULL, date INTEGER, last_mid BIGINTEGER,unreadcount INTEGER)",
            "table|media_v30|media_v30|CREATE TABLE media_v30 (mid BIGINTEGER PRIMARY KEY NOT NULL,uid TEXT, date "
            "INTEGER, data BLOB)",
            "index|media_v30_uid|media_v30|CREATE INDEX media_v30_uid ON media_v30 (uid)",
            "table|message_v27|message_v27|CREATE TABLE message_v27 (x)",
            "table|message_v30|message_v30|CREATE TABLE message_v30 (mid BIGINTEGER PRIMARY KEY NOT NULL,uid "
            "TEXT,read_state INTEGER,send_state INTEGER,date INTEGER,data BLOB,out INTEGER,copykey TEXT)",
            "index|message_v30_copykey|message_v30|CREATE INDEX message_v30_copykey ON message_v30 (copykey)",
            "table|removed_copykey_v30|removed_copykey_v30|CREATE TABLE removed_copykey_v30 (copykey TEXT PRIMARY "
            "KEY NOT NULL, date INTEGER)",
            "index|sqlite_autoindex_converstion_v30_1|converstion_v30|",
            "index|sqlite_autoindex_media_v30_1|media_v30|",
            "index|sqlite_autoindex_message_v30_1|message_v30|",
            "index|sqlite_autoindex_removed_copykey_v30_1|removed_copykey_v30|",
            "index|uid|message_v30|CREATE INDEX uid ON message_v30 (uid)",
        }));
}

TEST_F(MTDatabaseTest, MessagesComeBackPageByPageNewestFirst)
{
    const auto store = open();
    QList<quint64> ids;
    for (int i = 0; i < 5; ++i) {
        auto message = text("7", QString::number(i));
        ids.append(message->msgID);
        store->updateMessage(message);
    }
    store->updateMessage(text("8", "other"));
    store->updateMessage(text("7", "group", 0, 1)); // g7 is another conversation

    auto bodies = [](const QList<VYMessagePtr>& messages) {
        QStringList list;
        for (const VYMessagePtr& message : messages)
            list.append(static_cast<VYMessageText&>(*message).messageText);
        return list;
    };
    EXPECT_EQ(bodies(store->getMessageByConversationId("u7", 3, 0)), QStringList({"4", "3", "2"}));
    EXPECT_EQ(bodies(store->getMessageByConversationId("u7", 3, ids[2])), QStringList({"1", "0"}));
    EXPECT_EQ(bodies(store->getMessageByConversationId("g7", 10, 0)), QStringList({"group"}));
    EXPECT_TRUE(store->getMessageByConversationId("u9", 10, 0).isEmpty());
    EXPECT_EQ(bodies({store->getMessageByMid(ids[1])}), QStringList({"1"}));
    EXPECT_FALSE(store->getMessageByMid(12345));
    EXPECT_EQ(bodies(store->getMediaListByConversationId("u7")), QStringList({"4", "3", "2", "1", "0"}));

    // Written twice: still one row in each table.
    auto again = text("7", "again");
    store->updateMessage(again);
    again->messageText = "changed";
    store->updateMessage(again);
    EXPECT_EQ(
        sqlite(storePath("MQTTIM123"), QString("SELECT COUNT(*) FROM message_v30 WHERE mid=%1").arg(again->msgID)),
        QStringList({"1"}));
    EXPECT_EQ(sqlite(storePath("MQTTIM123"), QString("SELECT COUNT(*) FROM media_v30 WHERE mid=%1").arg(again->msgID)),
              QStringList({"1"}));
    EXPECT_EQ(bodies({store->getMessageByMid(again->msgID)}), QStringList({"changed"}));
}

TEST_F(MTDatabaseTest, ReadStateMarksOneConversation)
{
    const auto store = open();
    for (int i = 0; i < 3; ++i)
        store->updateMessage(text("7", "x"));
    store->updateMessage(text("8", "y"));
    auto conversation = std::make_shared<VYConversation>();
    conversation->setConversationId("7");
    conversation->setUnReadCount(3);
    store->updateConversation(conversation);

    EXPECT_TRUE(store->getMessageByConversationId("u7", 10, 0).first()->isUnread);
    store->updateMessageReadStateByConversationId("u7");
    for (const VYMessagePtr& message : store->getMessageByConversationId("u7", 10, 0))
        EXPECT_FALSE(message->isUnread);
    EXPECT_TRUE(store->getMessageByConversationId("u8", 10, 0).first()->isUnread);
    EXPECT_EQ(sqlite(storePath("MQTTIM123"), "SELECT uid, read_state FROM message_v30 GROUP BY uid, read_state"),
              QStringList({"u7|0", "u8|1"}));
    EXPECT_EQ(sqlite(storePath("MQTTIM123"), "SELECT conversationid, unreadcount FROM converstion_v30"),
              QStringList({"u7|0"}));
}

TEST_F(MTDatabaseTest, ConversationPagesAndKeys)
{
    const auto store = open();
    const char* keys[] = {"u55", "g42", "x9"};
    quint64 mid = 100;
    for (const char* key : keys) {
        ++mid;
        ASSERT_TRUE(sqlite(storePath("MQTTIM123"), QString("INSERT INTO converstion_v30 VALUES ('%1', %2, %2, 2);"
                                                           "INSERT INTO message_v30 (mid, uid) VALUES (%2, '%1')")
                                                       .arg(key)
                                                       .arg(mid))
                        .isEmpty());
    }
    // A conversation whose newest message row is missing is never listed.
    sqlite(storePath("MQTTIM123"), "INSERT INTO converstion_v30 VALUES ('u1', 500, 500, 0)");

    const QList<VYConversationPtr> page = store->getConversations(20, 0);
    ASSERT_EQ(page.size(), 3);
    EXPECT_EQ(page[0]->dbConversationId(), "g9"); // newest last_mid first; "x" reads as a group
    EXPECT_EQ(page[0]->conversationId(), "9");
    EXPECT_EQ(page[0]->chatType(), 1);
    EXPECT_EQ(page[1]->conversationId(), "42");
    EXPECT_EQ(page[1]->chatType(), 1);
    EXPECT_EQ(page[2]->conversationId(), "55");
    EXPECT_EQ(page[2]->chatType(), 0);
    EXPECT_EQ(page[2]->lastMid(), 101u);
    EXPECT_EQ(page[2]->unReadCount(), 2);
    EXPECT_FALSE(page[2]->message()); // the row has no archive
    EXPECT_EQ(store->getConversations(2, 1).size(), 2);
    EXPECT_TRUE(store->getConversations(20, 3).isEmpty());

    const VYConversationPtr found = store->getConversation("g42");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->date(), 102);
    EXPECT_EQ(store->getConversation("g42"), found); // kept once looked up
    EXPECT_FALSE(store->getConversation("u404"));
}

TEST_F(MTDatabaseTest, EveryKindArchivesAndReadsBack)
{
    const auto store = open();
    auto textMessage = text("7", QString::fromUtf8("作业 O'Neil's 50%"));
    auto voice = std::make_shared<VYMessageVoice>();
    voice->fileName = "upload/1.opus";
    voice->path = "/p/upload/1.opus";
    voice->duration = 9;
    voice->isPlayed = true;
    auto image = std::make_shared<VYMessageFileImage>();
    image->fileName = "a.jpg";
    image->remoteUrl = "http://x/a.jpg";
    image->localPath = "/p/a.jpg";
    image->fileSize = 123456789012;
    image->height = 400;
    image->width = 800;
    image->thumbnailHeight = 160;
    image->thumbmnailWidth = 320;
    image->thumbnailSize = 4321;
    image->thumbnailFileName = "t.jpg";
    image->thumbnailPath = "/p/t.jpg";
    auto file = std::make_shared<VYMessageFileNormal>();
    file->fileName = "n.txt";
    file->remoteUrl = "http://x/n";
    file->fileSize = 12;
    auto command = std::make_shared<VYMessageCMD>();
    command->action = "kick";
    const QList<VYMessagePtr> messages{textMessage, voice, image, file, command};
    for (const VYMessagePtr& message : messages) {
        message->chatType = 1;
        message->fromid = "7";
        message->toid = "55";
        message->mTime = 1460000000;
        message->mDirect = 1;
        message->mStatus = 2;
        message->isUnread = false;
        store->updateMessage(message);
    }
    const QList<VYMessagePtr> back = store->getMessageByConversationId("g55", 10, 0);
    ASSERT_EQ(back.size(), 5);
    for (int i = 0; i < 5; ++i) {
        const VYMessage& original = *messages[4 - i];
        const VYMessage& read = *back[i];
        EXPECT_EQ(read.className(), original.className());
        // The archive of what was read equals the archive of what was stored.
        EXPECT_EQ(MessageArchive::archive(read), MessageArchive::archive(original)) << read.className().toStdString();
        EXPECT_EQ(read.msgID, original.msgID);
    }
    EXPECT_EQ(static_cast<VYMessageFileImage&>(*back[2]).fileSize, 123456789012);
    EXPECT_EQ(static_cast<VYMessageFileImage&>(*back[2]).thumbnailPath, "/p/t.jpg");
    EXPECT_EQ(static_cast<VYMessageVoice&>(*back[3]).duration, 9);
    EXPECT_EQ(static_cast<VYMessageText&>(*back[4]).messageText, QString::fromUtf8("作业 O'Neil's 50%"));

    // Rows whose archive is not a message are left out.
    sqlite(storePath("MQTTIM123"), "INSERT INTO message_v30 (mid, uid, data) VALUES (1, 'g55', x'00ff')");
    EXPECT_EQ(store->getMessageByConversationId("g55", 10, 0).size(), 5);
    EXPECT_FALSE(MessageArchive::unarchive(QByteArray("garbage")));
}

TEST_F(MTDatabaseTest, ASecondUserGetsAStoreOfHisOwn)
{
    const auto first = open("MQTTIM1");
    EXPECT_EQ(open("MQTTIM1"), first); // the same user keeps the open store
    first->updateMessage(text("7", "for one"));
    const auto second = open("MQTTIM2");
    ASSERT_NE(second, first);
    EXPECT_EQ(second->databasePath, storePath("MQTTIM2"));
    second->updateMessage(text("7", "for two"));
    EXPECT_EQ(sqlite(storePath("MQTTIM1"), "SELECT COUNT(*) FROM message_v30"), QStringList({"1"}));
    EXPECT_EQ(sqlite(storePath("MQTTIM2"), "SELECT COUNT(*) FROM message_v30"), QStringList({"1"}));
    // A missing name has a default.
    MTDatabase::initDatabaseWithName("");
    drainDatabaseQueue();
    EXPECT_TRUE(QFile::exists(storePath("tgdatabasedata")));
}

TEST_F(MTDatabaseTest, NewIdsLieAboveTheStoredOnes)
{
    // A store of an earlier launch whose ids ran ahead of today's clock.
    const quint64 ahead = (quint64(1460000500) << 16) + 7;
    sqlite(storePath("MQTTIM123"),
           QString("CREATE TABLE message_v30 (mid BIGINTEGER PRIMARY KEY NOT NULL,uid TEXT,read_state INTEGER,"
                   "send_state INTEGER,date INTEGER,data BLOB,out INTEGER); INSERT INTO message_v30 (mid) VALUES (%1)")
               .arg(ahead));
    open();
    EXPECT_EQ(VYMessageText().msgID, ahead + 1);
}

TEST_F(MTDatabaseTest, UnreadableFileIsSetAsideAndANewOneMade)
{
    QDir().mkpath(plat::AppFolders::documents());
    QFile garbage(storePath("MQTTIM123"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, 'g'));
    garbage.close();

    const auto store = open();
    store->updateMessage(text("7", "after"));
    EXPECT_EQ(sqlite(storePath("MQTTIM123"), "SELECT COUNT(*) FROM message_v30"), QStringList({"1"}));
    const QStringList copies = plat::setAsideCopiesOf(storePath("MQTTIM123"));
    ASSERT_EQ(copies.size(), 1);
    QFile aside(copies.first());
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), QByteArray(4096, 'g'));
}

// The store and the conversation list are the signed-in user's files in
// the app's home: once the home moves, nothing of the old home is open or
// listed, and the same user's next sign-in opens a file in the new home.
TEST_F(MTDatabaseTest, TheStoreAndItsListFollowTheHomeWhenItMoves)
{
    VYChatManager* manager = VYChatManagerInstance();
    open();
    manager->addMessage(text("7", "old home"), nullptr);
    drainDatabaseQueue();
    ASSERT_EQ(manager->conversations().size(), 1);
    const QString oldPath = storePath("MQTTIM123");

    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    plat::AppFolders::setHome(other.path());
    EXPECT_FALSE(MTDatabase::instance());
    EXPECT_TRUE(manager->conversations().isEmpty());
    EXPECT_FALSE(QFile::exists(storePath("MQTTIM123")));

    open();
    EXPECT_TRUE(manager->conversations().isEmpty());
    manager->addMessage(text("8", "new home"), nullptr);
    drainDatabaseQueue();
    ASSERT_NE(storePath("MQTTIM123"), oldPath);
    EXPECT_EQ(sqlite(storePath("MQTTIM123"), "SELECT uid FROM message_v30"), QStringList{"u8"});
    EXPECT_EQ(sqlite(oldPath, "SELECT uid FROM message_v30"), QStringList{"u7"});
    ASSERT_EQ(manager->conversations().size(), 1);
    EXPECT_EQ(manager->conversations().first()->dbConversationId(), "u8");
}

// A store whose file cannot be opened keeps nothing (nothing is taken for
// kept); the user's next sign-in tries the file again.
TEST_F(MTDatabaseTest, AStoreThatCannotBeOpenedKeepsNothingUntilItsFileOpens)
{
    // A folder where the file should be: no attempt can open it.
    ASSERT_TRUE(QDir().mkpath(storePath("MQTTIM123")));
    auto store = open();
    store->updateMessage(text("7", "not kept"));
    EXPECT_TRUE(store->getMessageByConversationId("u7", 10, 0).isEmpty());
    EXPECT_TRUE(QFileInfo(storePath("MQTTIM123")).isDir());
    VYKitLogFlush();
    QFile log(plat::AppFolders::documents() + "/application-0.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray lines = log.readAll();
    EXPECT_EQ(lines.count("couldn't open database"), 3);
    EXPECT_TRUE(lines.contains("cannot be opened: no message is stored")) << lines.constData();

    ASSERT_TRUE(QDir(storePath("MQTTIM123")).removeRecursively());
    ASSERT_EQ(open(), store) << "the same user's store";
    store->updateMessage(text("7", "kept"));
    ASSERT_EQ(store->getMessageByConversationId("u7", 10, 0).size(), 1);
    EXPECT_EQ(sqlite(storePath("MQTTIM123"), "SELECT uid FROM message_v30"), QStringList{"u7"});
}

// A store made before received messages carried a copy key gets the column
// and the keys of what it holds when it opens, so a late copy of an old
// message is still known; a genuine repeat in another millisecond is kept.
TEST_F(MTDatabaseTest, AnOlderStoreGetsCopyKeysForItsReceivedMessages)
{
    auto manager = VYChatManagerInstance();
    const auto store = open();
    manager->addMessage(text("7", "好", 0, 0, 1000), nullptr);
    drainDatabaseQueue();
    MTDatabase::destroy();
    ASSERT_EQ(sqlite(storePath("MQTTIM123"),
                     "DROP INDEX message_v30_copykey; ALTER TABLE message_v30 DROP COLUMN copykey; "
                     "SELECT COUNT(*) FROM message_v30"),
              QStringList{"1"});

    open();
    EXPECT_EQ(sqlite(storePath("MQTTIM123"), "SELECT COUNT(*) FROM message_v30 WHERE copykey IS NOT NULL"),
              QStringList{"1"});
    manager->addMessage(text("7", "好", 0, 0, 1000), nullptr); // the same message, delivered again
    auto repeat = text("7", "好", 0, 0, 1000);
    repeat->mTimeMs = 1000 * 1000 + 1; // sent again by the user a millisecond later
    manager->addMessage(repeat, nullptr);
    drainDatabaseQueue();
    EXPECT_EQ(sqlite(storePath("MQTTIM123"), "SELECT COUNT(*) FROM message_v30"), QStringList{"2"});
}

// Run only as the child of the test below: commits batches of 200 received
// messages (each larger than SQLite's page cache, so pages reach the file
// before the commit) until it is killed, printing each committed batch.
PEER_TEST_F(MTDatabaseTest, WritesUntilKilled)
{
    const QString home = qEnvironmentVariable("KIT_STORE_CHILD_HOME");
    if (home.isEmpty())
        GTEST_SKIP();
    plat::AppFolders::setHome(home);
    const auto store = open();
    const QString body(4000, QChar(0x597D));
    for (int batch = 1;; ++batch) {
        MTDatabase::dispatchOnDatabaseThread(
            [&] {
                store->inTransaction([&] {
                    for (int i = 0; i < 200; ++i) {
                        if (!store->storeMessage(*text("7", body, 0, 0, 1000 + batch)))
                            return false;
                    }
                    return true;
                });
            },
            true);
        std::printf("committed %d\n", batch);
        std::fflush(stdout);
    }
}

// A process killed in the middle of a commit leaves the store as it was
// before that commit: whole, every batch in it complete, and opened again
// without being set aside.
TEST_F(MTDatabaseTest, AKillDuringACommitLeavesTheStoreWhole)
{
    int committed = 0;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        testsupport::PeerProcess child;
        QProcessEnvironment environment;
        environment.insert("KIT_STORE_CHILD_HOME", plat::AppFolders::home());
        ASSERT_TRUE(child.start("MTDatabaseTest.WritesUntilKilled", environment));
        // Two commits of its own are awaited and timed; the kill then falls
        // at a point of the next batch that moves with the round, from its
        // start to its commit. (Only where it falls depends on the timing;
        // what is checked after it does not.)
        int seen = 0;
        QElapsedTimer batch;
        qint64 batchMs = 0;
        while (seen < 2) {
            const QByteArray line = child.nextLine();
            ASSERT_FALSE(line.isEmpty()) << child.errors().right(2000).constData();
            if (!line.startsWith("committed "))
                continue;
            if (++seen == 1)
                batch.start();
            else
                batchMs = batch.elapsed();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(batchMs * round / 5));
        child.stop();
        ASSERT_FALSE(child.isRunning());
        committed += seen;

        const QStringList check = sqlite(storePath("MQTTIM123"), "PRAGMA integrity_check");
        EXPECT_EQ(check.join(' ').left(160).toStdString(), "ok") << check.size() << " problems";
        const int rows = sqlite(storePath("MQTTIM123"), "SELECT COUNT(*) FROM message_v30").value(0).toInt();
        EXPECT_EQ(rows % 200, 0) << rows << " rows: half a batch";
        EXPECT_GE(rows, committed * 200);
    }
    const auto store = open();
    EXPECT_TRUE(plat::setAsideCopiesOf(storePath("MQTTIM123")).isEmpty());
    EXPECT_EQ(store->getMessageByConversationId("u7", 1, 0).size(), 1);
}

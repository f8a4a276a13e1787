/*
 * These tests drive the chat store through the one shared VYChatManager instance and check the
 * outcome twice: in the manager's conversation list and, by raw SQL, in the database file.
 * openStore picks the user's database by name, and the same manager then works on that one. Store
 * work runs on a database queue, so the helpers drain that queue before a test looks at a result
 * or at a flag set by a completion. The cases go from a manager with no store open, through
 * listing, paging, reading and deleting, to a change of user.
 */
#include "tests/kitsupport/StoreTestSupport.h"

#include "imkit/store/VYChatManager.h"

#include <atomic>

class VYChatManagerTest : public StoreTest {
protected:
    void openStore(const QString& name = "MQTTIM123")
    {
        MTDatabase::initDatabaseWithName(name);
        drainDatabaseQueue();
    }
    static void add(const VYMessagePtr& message) { VYChatManagerInstance()->addMessage(message, nullptr); }
    static QStringList listedKeys()
    {
        drainDatabaseQueue();
        QStringList keys;
        for (const VYConversationPtr& conversation : VYChatManagerInstance()->conversations())
            keys.append(conversation->dbConversationId());
        return keys;
    }
    // Returns the whole list loaded so far, not just the page that was added. With 25 stored
    // conversations and a count of 20, the first call gives 20 and the second 25.
    static VYChatManager::Conversations nextPage(int count)
    {
        VYChatManager::Conversations result;
        std::atomic<bool> done{false};
        VYChatManagerInstance()->getConversations(count, [&](const VYChatManager::Conversations& all) {
            result = all;
            done = true;
        });
        // The completion writes to locals captured by reference, so it has to run before this
        // function returns.
        drainDatabaseQueue();
        EXPECT_TRUE(done);
        return result;
    }
};

TEST_F(VYChatManagerTest, BeforeTheStoreOpensNothingIsStored)
{
    VYChatManager* manager = VYChatManagerInstance();
    EXPECT_EQ(manager, VYChatManagerInstance());
    const VYConversationPtr made = manager->getConversation("7", 0);
    ASSERT_TRUE(made);
    // The key is the id behind a prefix for the chat type: "u" for type 0, "g" for type 1. The
    // same id can therefore name two separate conversations.
    EXPECT_EQ(made->dbConversationId(), "u7");
    bool called = false;
    manager->addMessage(text("7", "x"), [&] { called = true; });
    manager->getConversations(20, [&](const VYChatManager::Conversations&) { called = true; });
    manager->deleteConversation("7", 0, [&] { called = true; });
    // One flag serves all three calls: without an open store no completion comes, so a caller must
    // not wait for one.
    EXPECT_FALSE(called);
    EXPECT_TRUE(manager->conversations().isEmpty());
}

TEST_F(VYChatManagerTest, FindOrMakeAConversation)
{
    openStore();
    VYChatManager* manager = VYChatManagerInstance();
    const VYConversationPtr first = manager->getConversation("7", 0);
    EXPECT_EQ(first->unReadCount(), 0);
    EXPECT_EQ(first->lastMid(), 0u);
    EXPECT_EQ(first->conversationId(), "7");
    EXPECT_NE(manager->getConversation("7", 0), first); // not listed until a message comes
    EXPECT_EQ(manager->getConversation("7", 1)->dbConversationId(), "g7");

    add(text("7", "hello"));
    const VYConversationPtr listed = manager->getConversation("7", 0);
    EXPECT_EQ(manager->getConversation("7", 0), listed);
    EXPECT_EQ(listed->unReadCount(), 1);
    EXPECT_EQ(static_cast<VYMessageText&>(*listed->message()).messageText, "hello");
}

TEST_F(VYChatManagerTest, NewestActivityFirstAndOnlyReceivedCountsUnread)
{
    openStore();
    auto a1 = text("A", "a1");
    add(a1);
    add(text("B", "b1"));
    auto a2 = text("A", "sent", 1, 0, 2000);
    bool stored = false;
    VYChatManagerInstance()->addMessage(a2, [&] { stored = MTDatabase::isCurrentQueueDatabaseQueue(); });
    // A comes first because a2 was added after b1. listedKeys also drains the queue, which is why
    // the flag is read only after it.
    EXPECT_EQ(listedKeys(), QStringList({"uA", "uB"}));
    EXPECT_TRUE(stored); // completions run on the database queue

    const VYConversationPtr a = VYChatManagerInstance()->conversations().first();
    EXPECT_EQ(a->unReadCount(), 1); // the sent message does not count
    EXPECT_EQ(a->lastMid(), a2->msgID);
    EXPECT_EQ(a->date(), 2000);
    EXPECT_EQ(
        sqlite(storePath("MQTTIM123"), "SELECT conversationid, date, unreadcount FROM converstion_v30 ORDER BY 1"),
        QStringList({"uA|2000|1", "uB|1000|1"}));
    // Received rows start with read_state 1, meaning unread, while the sent one is stored with 0.
    EXPECT_EQ(sqlite(storePath("MQTTIM123"), "SELECT uid, out, read_state FROM message_v30 ORDER BY mid"),
              QStringList({"uA|0|1", "uB|0|1", "uA|1|0"}));
}

TEST_F(VYChatManagerTest, PagesNeitherSkipNorRepeat)
{
    openStore();
    // 25 stored conversations, c0 oldest … c24 newest.
    for (int i = 0; i < 25; ++i)
        add(text(QString("c%1").arg(i), "x"));
    MTDatabase::destroy(); // a new launch: the list starts empty
    // Passing through another database makes the return to MQTTIM123 a real change of store: the
    // list is empty although the 25 conversations are still in the file.
    openStore("MQTTIM124");
    openStore("MQTTIM123");
    EXPECT_TRUE(listedKeys().isEmpty());

    EXPECT_EQ(nextPage(20).size(), 20); // c24 … c5
    // Meanwhile a message arrives for c2, not yet listed: it joins the list.
    add(text("c2", "late"));
    // Now 21 are listed: c2, then c24 to c5. Only c4, c3, c1 and c0 are left, so asking for 20
    // adds 4.
    const VYChatManager::Conversations all = nextPage(20);
    QStringList keys;
    for (const VYConversationPtr& conversation : all)
        keys.append(conversation->dbConversationId());
    EXPECT_EQ(keys.size(), 25) << keys.join(' ').toStdString();
    // The count alone would miss one conversation skipped and another repeated; the set shows that
    // all 25 differ.
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), 25);
    EXPECT_EQ(keys.first(), "uc2");
    EXPECT_TRUE(keys.contains("uc0"));
    EXPECT_TRUE(nextPage(20).size() == 25); // nothing left to add
}

TEST_F(VYChatManagerTest, HistoryPagesAndTheReadState)
{
    openStore();
    QList<quint64> ids;
    for (int i = 0; i < 5; ++i) {
        auto message = text("7", QString::number(i));
        ids.append(message->msgID);
        add(message);
    }
    const VYConversationPtr conversation = VYChatManagerInstance()->getConversation("7", 0);
    EXPECT_EQ(conversation->unReadCount(), 5);

    QStringList bodies;
    bool firstUnread = false;
    // The given id is an exclusive upper bound: below message "3" lie "0", "1" and "2", and the
    // newest two of these are returned.
    conversation->loadMessages(ids[3], 2, [&](const VYConversation::Messages& page) {
        for (const VYMessagePtr& message : page)
            bodies.append(static_cast<VYMessageText&>(*message).messageText);
    });
    drainDatabaseQueue();
    EXPECT_EQ(bodies, QStringList({"1", "2"})); // oldest first
    EXPECT_EQ(conversation->unReadCount(), 5);  // an older page changes nothing

    bodies.clear();
    // An id of 0 starts from the newest message, and loading that page marks the conversation
    // read.
    conversation->loadMessages(0, 3, [&](const VYConversation::Messages& page) {
        firstUnread = page.first()->isUnread; // read before the reset
        for (const VYMessagePtr& message : page)
            bodies.append(static_cast<VYMessageText&>(*message).messageText);
    });
    drainDatabaseQueue();
    EXPECT_EQ(bodies, QStringList({"2", "3", "4"}));
    EXPECT_TRUE(firstUnread);
    EXPECT_EQ(conversation->unReadCount(), 0);
    // All five rows are now read, also "0" and "1", which this page of three did not include.
    EXPECT_EQ(sqlite(storePath("MQTTIM123"), "SELECT DISTINCT read_state FROM message_v30"), QStringList({"0"}));
    EXPECT_EQ(sqlite(storePath("MQTTIM123"), "SELECT unreadcount FROM converstion_v30"), QStringList({"0"}));
}

TEST_F(VYChatManagerTest, DeletingRemovesEveryRowOfTheConversation)
{
    openStore();
    add(text("7", "x"));
    add(text("7", "y"));
    add(text("8", "z"));
    bool done = false;
    VYChatManagerInstance()->deleteConversation("7", 0, [&] { done = true; });
    EXPECT_EQ(listedKeys(), QStringList({"u8"}));
    EXPECT_TRUE(done);
    // Each entry holds a table and its key column, giving for example SELECT COUNT(*) FROM
    // message_v30 WHERE uid='u7'.
    for (const char* table : {"converstion_v30 WHERE conversationid", "message_v30 WHERE uid", "media_v30 WHERE uid"})
        EXPECT_EQ(sqlite(storePath("MQTTIM123"), QString("SELECT COUNT(*) FROM %1='u7'").arg(table)),
                  QStringList({"0"}))
            << table;
    // The row that remains is not u7's, so the deletion spared the other conversation.
    EXPECT_EQ(sqlite(storePath("MQTTIM123"), "SELECT COUNT(*) FROM media_v30"), QStringList({"1"}));

    // A conversation that is not listed still loses its rows, and the
    // completion comes.
    sqlite(storePath("MQTTIM123"), "INSERT INTO message_v30 (mid, uid) VALUES (5, 'g9')");
    done = false;
    // Type 1 turns "9" into g9, the key of the row inserted behind the manager's back.
    VYChatManagerInstance()->deleteConversation("9", 1, [&] { done = true; });
    drainDatabaseQueue();
    EXPECT_TRUE(done);
    EXPECT_EQ(sqlite(storePath("MQTTIM123"), "SELECT COUNT(*) FROM message_v30 WHERE uid='g9'"), QStringList({"0"}));
}

TEST_F(VYChatManagerTest, AnotherUserStartsWithAnEmptyList)
{
    openStore("MQTTIM1");
    add(text("7", "for user one"));
    EXPECT_EQ(listedKeys(), QStringList({"u7"}));

    openStore("MQTTIM2");
    EXPECT_TRUE(listedKeys().isEmpty());
    // User one has an unread message under this same id; a count of 0 shows that nothing carried
    // over.
    EXPECT_EQ(VYChatManagerInstance()->getConversation("7", 0)->unReadCount(), 0);
    add(text("8", "for user two"));
    EXPECT_EQ(listedKeys(), QStringList({"u8"}));
    EXPECT_EQ(sqlite(storePath("MQTTIM1"), "SELECT uid FROM message_v30"), QStringList({"u7"}));
    EXPECT_EQ(sqlite(storePath("MQTTIM2"), "SELECT uid FROM message_v30"), QStringList({"u8"}));
}

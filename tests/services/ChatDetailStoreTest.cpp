/*
 * Exercises ChatDetailDB against the table IMChatDetail_2 in userInfo.sqlite. Rows built by row()
 * are saved through the store and read back through fetch(), which turns the store's callback into
 * a return value. raw() and rawExec() reach the same file over connections of their own, to look
 * past the store or to change the table under it. Constructing a ChatDetailDB creates the table
 * when it is absent, so a test needs a store before raw statements can find anything.
 */
#include "tests/services/StoreFixtures.h"
#include "tests/support/ToolRun.h"

#include "services/ChatDetailDB.h"

#include "platform/db/Database.h"
#include "platform/foundation/AppFolders.h"

#include <gtest/gtest.h>

namespace {

// The user is not part of the row: saveChatDetail takes it as its second argument. An empty group
// makes a one-to-one message, a filled one a group message.
ChatDetailInfo row(const QString& contact, const QString& group, const QString& timestamp, const QString& content)
{
    ChatDetailInfo info;
    info.action = QStringLiteral("send");
    info.contact_id = contact;
    info.contact_name = QStringLiteral("王老师");
    info.session_name = QStringLiteral("王老师");
    info.group_id = group;
    info.timestamp = timestamp;
    info.content = content;
    info.msg_type = QStringLiteral("");
    info.content_type = QStringLiteral("txt");
    info.usertype = QStringLiteral("1");
    info.type = QStringLiteral("message");
    return info;
}

// firstUid starts at -2 because the store answers -1 for an empty conversation, so a callback that
// did not run cannot pass for one that found nothing.
struct Fetched {
    QStringList contents;
    qint64 firstUid = -2;
    QList<ChatDetailInfo> rows;
};

// The lambda captures locals by reference, which holds only while the callback runs before the
// call returns; a later answer would write into a dead frame. The answered check guards that
// contract.
Fetched fetch(const QString& user, const QString& contact, const QString& group)
{
    Fetched fetched;
    bool answered = false;
    ChatDetailDB().fetchChatContentWithLogoname(user, contact, 0, group,
                                                [&](QList<ChatDetailInfo>& rows, qint64 firstUid) {
                                                    answered = true;
                                                    fetched.rows = rows;
                                                    fetched.firstUid = firstUid;
                                                    for (const ChatDetailInfo& info : rows)
                                                        fetched.contents << info.content;
                                                });
    EXPECT_TRUE(answered) << "the fetch answers before it returns";
    return fetched;
}

QString path()
{
    return plat::AppFolders::documents() + QStringLiteral("/userInfo.sqlite");
}

// A query that fails yields an empty vector just like one without rows, so front() is usable only
// where a row is certain, as with a count(*) that runs.
std::vector<QVariantMap> raw(const QString& sql, const QVariantList& values = {})
{
    plat::Database db(path());
    db.open();
    return db.executeQuery(sql, values).value_or(std::vector<QVariantMap>{});
}

// The result is dropped, so a statement that fails shows up only through the checks that follow
// it.
void rawExec(const QString& sql)
{
    plat::Database db(path());
    db.open();
    db.executeUpdate(sql);
}

} // namespace

class ChatDetailStoreTest : public testsupport::AppTest {};

TEST_F(ChatDetailStoreTest, TableHasTheStoredSchemaInUserInfo)
{
    ChatDetailDB store;
    ChatDetailDB again; // a second store over an existing table
    // table_info gives one row per column in declared order. A missing default becomes empty text,
    // which leaves the trailing space in entries such as "uid INTEGER "; unread has the default 1
    // and ends in it.
    const auto columns = raw(QStringLiteral("PRAGMA table_info(IMChatDetail_2)"));
    QStringList described;
    for (const QVariantMap& c : columns)
        described << c.value("name").toString() + " " + c.value("type").toString() + " "
                         + c.value("dflt_value").toString();
    EXPECT_EQ(described, (QStringList{"uid INTEGER ", "action VARCHAR(100) ", "user_name VARCHAR(100) ",
                                      "contact_id VARCHAR(100) ", "contact_name VARCHAR(100) ",
                                      "session_name VARCHAR(100) ", "group_id VARCHAR(100) ", "timestamp VARCHAR(100) ",
                                      "content VARCHAR(500) ", "msg_type VARCHAR(100) ", "content_type VARCHAR(100) ",
                                      "usertype VARCHAR(100) ", "type VARCHAR(100) ", "unread INTEGER 1"}));

    // The sqlite3 shell reads what the store wrote, the unread mark defaulted.
    ASSERT_TRUE(store.saveChatDetail(row("1023_7", "", "1700000000000", "你好"), "1023_1"));
    // A separate process sees only what has been committed to the file. The shell joins columns
    // with | and ends the row with a newline, hence trimmed().
    const testsupport::ToolRun shell = testsupport::runTool(
        "sqlite3", {path(), "SELECT user_name, contact_id, content, unread FROM IMChatDetail_2"}, {}, 10000);
    ASSERT_TRUE(shell.finished);
    EXPECT_EQ(QString::fromUtf8(shell.out).trimmed(), "1023_1|1023_7|你好|1");
}

TEST_F(ChatDetailStoreTest, ConversationsComeBackInTimeOrderPerUserAndKind)
{
    ChatDetailDB store;
    store.saveChatDetail(row("p1", "", "1700000000300", "third"), "me");
    store.saveChatDetail(row("p1", "", "1700000000100", "first"), "me");
    store.saveChatDetail(row("p1", "", "1700000000200", "second"), "me");
    // Its time lies between first and second, so a missing user condition would put it in the
    // middle of the list expected below.
    store.saveChatDetail(row("p1", "", "1700000000150", "someone else's"), "other");
    store.saveChatDetail(row("g9", "g9", "1700000000250", "in the group"), "me");
    store.saveChatDetail(row("p1", "g9", "1700000000260", "p1 in the group"), "me");

    const Fetched oneToOne = fetch("me", "p1", "");
    ASSERT_EQ(oneToOne.contents, (QStringList{"first", "second", "third"}));
    EXPECT_EQ(oneToOne.firstUid, 2); // the first row in time order, not the first stored
    EXPECT_EQ(oneToOne.rows.front().contact_name, "王老师");
    EXPECT_EQ(oneToOne.rows.front().type, "message");

    // With a group given, the group picks the conversation: no row has the contact "ignored", yet
    // both g9 rows of the user come back.
    EXPECT_EQ(fetch("me", "ignored", "g9").contents, (QStringList{"in the group", "p1 in the group"}));
    // An empty conversation still calls back, with no rows and -1 for the first uid.
    const Fetched none = fetch("me", "nobody", "");
    EXPECT_TRUE(none.contents.isEmpty());
    EXPECT_EQ(none.firstUid, -1);
}

// Ids, names and texts are values, never statement text: quotes and a
// would-be statement end are stored, found and deleted as themselves only.
TEST_F(ChatDetailStoreTest, AReadThatFailsSaysSoAndLosesNothing)
{
    ChatDetailInfo info;
    info.contact_id = QStringLiteral("5001");
    info.content = QStringLiteral("老师好 😀");
    info.timestamp = QStringLiteral("1700000000000");
    ASSERT_TRUE(ChatDetailDB().saveChatDetail(info, QStringLiteral("4711")));

    rawExec(QStringLiteral("ALTER TABLE IMChatDetail_2 RENAME COLUMN content TO aside"));
    bool answered = false;
    // Renaming the column made the read fail while the row stayed in the table. The return value
    // tells of the failure and the callback stays silent, unlike for an empty conversation.
    EXPECT_FALSE(ChatDetailDB().fetchChatContentWithLogoname(QStringLiteral("4711"), QStringLiteral("5001"), 0,
                                                             QString(),
                                                             [&](QList<ChatDetailInfo>&, qint64) { answered = true; }));
    EXPECT_FALSE(answered) << "a failed read is not an empty conversation";

    rawExec(QStringLiteral("ALTER TABLE IMChatDetail_2 RENAME COLUMN aside TO content"));
    EXPECT_EQ(fetch(QStringLiteral("4711"), QStringLiteral("5001"), QString()).contents,
              QStringList{QStringLiteral("老师好 😀")});
}

TEST_F(ChatDetailStoreTest, EveryValueIsBoundNeverPasted)
{
    const QString user = storetest::kAwkwardText;
    const QString contact = storetest::kStatementText;
    ChatDetailDB store;
    ChatDetailInfo info = row(contact, "", "1700000000000", storetest::kAwkwardText);
    info.contact_name = storetest::kStatementText;
    ASSERT_TRUE(store.saveChatDetail(info, user));
    store.saveChatDetail(row("p2", "", "1700000000001", "kept"), "me");

    const Fetched fetched = fetch(user, contact, "");
    ASSERT_EQ(fetched.rows.size(), 1);
    EXPECT_EQ(fetched.rows.front().content, storetest::kAwkwardText);
    EXPECT_EQ(fetched.rows.front().contact_name, storetest::kStatementText);

    // A quote that would widen the condition if pasted removes nothing else.
    const QString widening = QStringLiteral("x' OR '1'='1");
    // Pasted between quotes, the value would read 'x' OR '1'='1' and match every row. Bound, it
    // equals no stored id, so the count stays at 2: the awkward row and "kept".
    store.deleteWithName(widening, widening);
    store.deleteWithGroupid(widening, widening);
    store.deleteWithid(widening);
    store.deleteWithGrupid(widening);
    EXPECT_EQ(raw("SELECT count(*) AS n FROM IMChatDetail_2").front().value("n").toInt(), 2);

    store.deleteWithName(contact, user);
    EXPECT_TRUE(fetch(user, contact, "").rows.isEmpty());
    EXPECT_EQ(fetch("me", "p2", "").contents, QStringList{"kept"});
}

TEST_F(ChatDetailStoreTest, DeletionsRemoveTheirRowsOnly)
{
    // left holds the contents that must survive, in storage order. The two removals that take a
    // user spare the other user's rows; the two that take just an id reach across users.
    struct Case {
        const char* name;
        std::function<void(ChatDetailDB&)> remove;
        QStringList left;
    };
    const QList<Case> cases{
        {"user's rows with a contact",
         [](ChatDetailDB& s) { s.deleteWithName("p1", "me"); },
         {"other-p1", "me-g1", "other-g1", "me-p2"}},
        {"user's rows of a group",
         [](ChatDetailDB& s) { s.deleteWithGroupid("g1", "me"); },
         {"me-p1", "other-p1", "other-g1", "me-p2"}},
        {"every row of a contact", [](ChatDetailDB& s) { s.deleteWithid("p1"); }, {"me-g1", "other-g1", "me-p2"}},
        {"every row of a group", [](ChatDetailDB& s) { s.deleteWithGrupid("g1"); }, {"me-p1", "other-p1", "me-p2"}},
    };
    for (const Case& c : cases) {
        // The drop has to come before the store is made, since the constructor recreates the
        // table. Each case thus starts from the same five rows.
        rawExec("DROP TABLE IF EXISTS IMChatDetail_2");
        ChatDetailDB store;
        store.saveChatDetail(row("p1", "", "1", "me-p1"), "me");
        store.saveChatDetail(row("p1", "", "2", "other-p1"), "other");
        store.saveChatDetail(row("g1", "g1", "3", "me-g1"), "me");
        store.saveChatDetail(row("g1", "g1", "4", "other-g1"), "other");
        store.saveChatDetail(row("p2", "", "5", "me-p2"), "me");
        c.remove(store);
        QStringList left;
        for (const QVariantMap& r : raw("SELECT content FROM IMChatDetail_2 ORDER BY uid"))
            left << r.value("content").toString();
        EXPECT_EQ(left, c.left) << c.name;
    }
}

TEST_F(ChatDetailStoreTest, MarkingReadTouchesOnlyThatConversation)
{
    ChatDetailDB store;
    // a and b share user and contact and differ in the group, c differs in the user, and d is in
    // b's group under another contact.
    store.saveChatDetail(row("p1", "", "1", "a"), "me");
    store.saveChatDetail(row("p1", "g1", "2", "b"), "me");
    store.saveChatDetail(row("p1", "", "3", "c"), "other");
    store.saveChatDetail(row("g1", "g1", "4", "d"), "me");
    auto unread = [] {
        QStringList marks;
        for (const QVariantMap& r : raw("SELECT content, unread FROM IMChatDetail_2 ORDER BY uid"))
            marks << r.value("content").toString() + r.value("unread").toString();
        return marks;
    };
    store.updateUnread("me", "p1");
    // The result is polled for, so the test also holds when the update reaches the table after the
    // call has returned.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return unread() == QStringList({"a0", "b1", "c1", "d1"});
    })) << unread().join(",").toStdString();
    // The group mark goes by user and group, so it reaches b and d with their different contacts;
    // c belongs to another user and stays unread.
    store.updateUnreadbygoup("me", "g1");
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return unread() == QStringList({"a0", "b0", "c1", "d0"});
    })) << unread().join(",").toStdString();
}

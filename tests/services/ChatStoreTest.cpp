/*
 * Tests the chat message store, reached through sqliteADO and SqliteDataManager, on the table
 * messageTable. The fixture signs in a user and pins the clock, because sqliteADO::insertMessage
 * stamps a message with the current time, a minute bucket and a header flag, and because reads and
 * changes are limited to rows of the signed-in user. The tests insert messages, switch user or
 * clock where needed, and compare what the store returns with raw rows read past it. A history
 * read that fails gives an empty optional, which differs from an empty list.
 */
#include "tests/services/StoreFixtures.h"

#include "services/SqliteDataManager.h"
#include "services/sqliteADO.h"

#include "app/base/LocalTimeUtil.h"

#include "platform/db/Database.h"

#include <gtest/gtest.h>

using namespace storetest;

class ChatStoreTest : public testsupport::AppTest {
protected:
    // The tests count on both values: rows belong to 501 unless a test signs in someone else, and
    // 10:20:07 falls in the bucket 2016-05-04 10:21.
    void SetUp() override
    {
        AppTest::SetUp();
        signIn(QStringLiteral("501"));
        pinClock(QStringLiteral("2016-05-04 10:20:07"));
    }

    static SqliteDataManager& store() { return SqliteDataManager::sharedInstance(); }

    // Keeps the order of the messages, so comparing ids checks the sorting as well as the
    // selection.
    static QStringList ids(const QList<ADTChatMessage>& messages)
    {
        QStringList list;
        for (const ADTChatMessage& message : messages)
            list << message.m_idInDB;
        return list;
    }
};

TEST_F(ChatStoreTest, InsertStampsTheTimeOfStorageItsBucketAndHeader)
{
    // The bucket is the minute rounded up: 10:20:07 goes to 10:21, while 10:20:00 stays at 10:20.
    // It is a text key, not a clock time, as the minute has no leading zero and does not carry
    // into the hour: 10:05:30 gives 10:6, 10:59:01 gives 10:60 and 23:59:30 gives 23:60 of the
    // same day.
    struct Case {
        const char* now;
        const char* bucket;
    };
    const Case cases[] = {
        {"2016-05-04 10:20:07", "2016-05-04 10:21"}, {"2016-05-04 10:20:00", "2016-05-04 10:20"},
        {"2016-05-04 10:05:30", "2016-05-04 10:6"},  {"2016-05-04 10:59:01", "2016-05-04 10:60"},
        {"2016-05-04 23:59:30", "2016-05-04 23:60"},
    };
    qint64 id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now);
        pinClock(QString::fromLatin1(c.now));
        ADTChatMessage message = textMessage(QStringLiteral("1023_7"), id++);
        message.m_strTime = QStringLiteral("2001-01-01 00:00:00"); // the sender's time is not kept
        // insertMessage writes the stamps back into the message it is given, so the object in hand
        // matches the row.
        ASSERT_TRUE(sqliteADO::insertMessage(message));
        EXPECT_EQ(message.m_strTime, QString::fromLatin1(c.now));
        EXPECT_EQ(message.m_strBelongToDuration, QString::fromLatin1(c.bucket));
        // Each case falls in a bucket of its own, so its message is the first there and gets the
        // header.
        EXPECT_EQ(message.m_timeLabState, 1);

        const auto stored = rawRows(QStringLiteral("SELECT m_strTime, belongToDuration, timeTitleState FROM "
                                                   "messageTable WHERE ID = ?"),
                                    {message.m_idInDB.toLongLong()});
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0].value(QStringLiteral("m_strTime")).toString(), QString::fromLatin1(c.now));
        EXPECT_EQ(stored[0].value(QStringLiteral("belongToDuration")).toString(), QString::fromLatin1(c.bucket));
    }
}

TEST_F(ChatStoreTest, OneHeaderPerBucketAcrossTheUsersChatsButNotAcrossUsers)
{
    // All three are stored at the pinned 10:20:07 and share one bucket. The first stored carries
    // the header, and even a message in another chat of the same user gets none.
    ADTChatMessage first = textMessage(QStringLiteral("1023_7"), 1);
    ADTChatMessage sameChat = textMessage(QStringLiteral("1023_7"), 2);
    ADTChatMessage otherChat = textMessage(QStringLiteral("10239"), 3);
    ASSERT_TRUE(sqliteADO::insertMessage(first));
    ASSERT_TRUE(sqliteADO::insertMessage(sameChat));
    ASSERT_TRUE(sqliteADO::insertMessage(otherChat));
    EXPECT_EQ(first.m_timeLabState, 1);
    EXPECT_EQ(sameChat.m_timeLabState, 0);
    EXPECT_EQ(otherChat.m_timeLabState, 0);
    EXPECT_TRUE(sqliteADO::isHaveExistedShowtimeLabelMsg(QStringLiteral("2016-05-04 10:21")));

    signIn(QStringLiteral("502"));
    EXPECT_FALSE(sqliteADO::isHaveExistedShowtimeLabelMsg(QStringLiteral("2016-05-04 10:21")));
    ADTChatMessage otherUser = textMessage(QStringLiteral("1023_7"), 4);
    ASSERT_TRUE(sqliteADO::insertMessage(otherUser));
    EXPECT_EQ(otherUser.m_timeLabState, 1);

    pinClock(QStringLiteral("2016-05-04 10:21:00")); // still bucket 10:21
    ADTChatMessage sameBucket = textMessage(QStringLiteral("1023_8"), 5);
    ASSERT_TRUE(sqliteADO::insertMessage(sameBucket));
    // User 502's message 4 already holds the header of this bucket, so the new chat does not get a
    // second one.
    EXPECT_EQ(sameBucket.m_timeLabState, 0);
}

TEST_F(ChatStoreTest, TheChatScreensHeaderQuestionIsAnsweredByTheStore)
{
    // Rows stored by an earlier run of the app, before this one made the store.
    ASSERT_TRUE(rawExec(QStringLiteral("INSERT INTO messageTable (ID, m_chatId, loginUserId, belongToDuration, "
                                       "timeTitleState) VALUES (1, '1023_7', '501', '2016-05-04 10:21', 1)")));
    QString key;
    // The row was written raw, so the answer must come from the table and not from anything
    // remembered at insertion. 10:20:07 rounds up to 10:21, which has a header row. For 10:22:00
    // there is none, yet the key is filled in either way.
    EXPECT_TRUE(LocalTimeUtil::isShowTimeLabel(QStringLiteral("2016-05-04 10:20:07"), &key));
    EXPECT_EQ(key, QStringLiteral("2016-05-04 10:21"));
    EXPECT_FALSE(LocalTimeUtil::isShowTimeLabel(QStringLiteral("2016-05-04 10:22:00"), &key));
    EXPECT_EQ(key, QStringLiteral("2016-05-04 10:22"));
}

TEST_F(ChatStoreTest, EveryStoredFieldComesBackAndAbsentTextIsStoredEmpty)
{
    ADTChatMessage message;
    // The number is 2^53 + 1; passing through a double would turn it into 9007199254740992.
    message.m_idInDB = QStringLiteral("9007199254740993"); // beyond a double's exact integers
    message.m_msgid = message.m_idInDB;
    message.m_chatId = QStringLiteral("102344");
    message.m_strOppositeSideName = QStringLiteral("三年级二班");
    message.m_strMessageBody = QStringLiteral("upload/thumb.jpg");
    message.m_isFromSelf = 1;
    message.m_messageStatus = ADTChatMessage::kStatusSending;
    message.m_oppositeChaterId = QStringLiteral("1023_12");
    message.m_contentType = ADTChatMessage::kContentVoice;
    message.m_chatType = ADTChatMessage::kChatGroup;
    message.m_strMediaPath = QStringLiteral("upload/1462328407123.opus");
    message.m_duration = 7;
    message.m_strIsNeedTop = QStringLiteral("1");
    // m_strFileId stays absent.
    ASSERT_TRUE(sqliteADO::insertMessage(message));

    const auto listed = sqliteADO::queryAllMessagesWithChatId(QStringLiteral("102344")).value();
    ASSERT_EQ(listed.size(), 1);
    const ADTChatMessage& back = listed.front();
    EXPECT_EQ(back.m_idInDB, message.m_idInDB);
    EXPECT_EQ(back.m_msgid, message.m_msgid);
    EXPECT_EQ(back.m_chatId, message.m_chatId);
    EXPECT_EQ(back.m_strOppositeSideName, message.m_strOppositeSideName);
    EXPECT_EQ(back.m_strMessageBody, message.m_strMessageBody);
    EXPECT_EQ(back.m_isFromSelf, 1);
    EXPECT_EQ(back.m_messageStatus, ADTChatMessage::kStatusSending);
    EXPECT_EQ(back.m_strTime, QStringLiteral("2016-05-04 10:20:07"));
    EXPECT_EQ(back.m_oppositeChaterId, message.m_oppositeChaterId);
    EXPECT_EQ(back.m_contentType, ADTChatMessage::kContentVoice);
    EXPECT_EQ(back.m_chatType, ADTChatMessage::kChatGroup);
    EXPECT_EQ(back.m_strMediaPath, message.m_strMediaPath);
    EXPECT_EQ(back.m_duration, 7);
    EXPECT_EQ(back.m_timeLabState, 1);
    EXPECT_EQ(back.m_strBelongToDuration, QStringLiteral("2016-05-04 10:21"));
    EXPECT_EQ(back.m_strFileId, QStringLiteral(""));
    EXPECT_FALSE(back.m_isInsertLastSection);

    // The raw row adds what was not compared above: the owner, taken from the sign-in and not from
    // the message, and isNeedTop.
    const auto raw = rawRows(QStringLiteral("SELECT ID, fileId, loginUserId, isNeedTop FROM messageTable"));
    ASSERT_EQ(raw.size(), 1u);
    EXPECT_EQ(raw[0].value(QStringLiteral("ID")).toLongLong(), 9007199254740993LL);
    EXPECT_EQ(raw[0].value(QStringLiteral("fileId")), QVariant(QStringLiteral(""))); // not "(null)"
    EXPECT_EQ(raw[0].value(QStringLiteral("loginUserId")).toString(), QStringLiteral("501"));
    EXPECT_EQ(raw[0].value(QStringLiteral("isNeedTop")).toString(), QStringLiteral("1"));
}

TEST_F(ChatStoreTest, RowsOfOlderVersionsReadWithoutTheirNullMarks)
{
    // A row as older versions wrote it: "(null)" for absent texts, and no
    // value at all in columns added later.
    ASSERT_TRUE(rawExec(QStringLiteral("INSERT INTO messageTable (ID, m_chatId, m_strOppositeSideName, "
                                       "m_strMessageBody, m_isFromSelf, m_messageStatus, m_strTime, m_contentType, "
                                       "m_chatType, mediaPath, loginUserId) "
                                       "VALUES (77, '1023_7', '(null)', 'old', 0, 3, '2015-01-01 08:00:00', 1, 0, "
                                       "'(null)', '501')")));
    // Both kinds of absence are levelled out on reading: the text (null) and an SQL NULL come back
    // as empty text, and a missing duration as 0. A real text such as old is left as it is.
    const auto listed = sqliteADO::queryAllMessagesWithChatId(QStringLiteral("1023_7")).value();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].m_strOppositeSideName, QStringLiteral(""));
    EXPECT_EQ(listed[0].m_strMediaPath, QStringLiteral(""));
    EXPECT_EQ(listed[0].m_msgid, QStringLiteral(""));
    EXPECT_EQ(listed[0].m_strBelongToDuration, QStringLiteral(""));
    EXPECT_EQ(listed[0].m_duration, 0);
    EXPECT_EQ(listed[0].m_oppositeChaterId, QStringLiteral(""));
    EXPECT_EQ(listed[0].m_strMessageBody, QStringLiteral("old"));
}

TEST_F(ChatStoreTest, ListsShowOnlyChatTypesAndCountEveryUnreadRow)
{
    ADTChatMessage text = textMessage(QStringLiteral("1023_7"), 100);
    ADTChatMessage file = textMessage(QStringLiteral("1023_7"), 200);
    file.m_contentType = ADTChatMessage::kContentFile;
    ASSERT_TRUE(sqliteADO::insertMessage(text));
    ASSERT_TRUE(sqliteADO::insertMessage(file));

    // The file message is stored later and has the higher id, yet the text message is returned as
    // the newest, since the file type is passed over.
    const auto newest = store().queryFinalMessageWithChatId(QStringLiteral("1023_7"), 11);
    ASSERT_TRUE(newest.has_value());
    EXPECT_EQ(newest->m_idInDB, QStringLiteral("100"));
    EXPECT_EQ(ids(sqliteADO::queryAllMessagesWithChatId(QStringLiteral("1023_7")).value()), QStringList{"100"});
    // The unread counts take no notice of the content type, so the file row that the lists leave
    // out still counts: 2, not 1.
    EXPECT_EQ(sqliteADO::numOfUnreadedMessageWithMsg(text), 2);
    EXPECT_EQ(sqliteADO::numOfUnreadedMessage(), 2);
    EXPECT_FALSE(store().queryFinalMessageWithChatId(QStringLiteral("1023_unknown"), 1).has_value());
}

TEST_F(ChatStoreTest, JsonBodiesListAsNoticeCardsInTheHistoryOnly)
{
    const struct {
        // history is the content type expected from queryAllMessagesWithChatId: a body that parses
        // as a JSON object or array is listed as type 3, other bodies keep the stored 1.
        const char* body;
        int history;
    } cases[] = {
        {R"([{"title":"作业","url":"http://x"}])", 3},
        {R"({"title":"通知"})", 3},
        {"plain words", 1},
        {"42", 1}, // a JSON scalar is no card
        {"[broken", 1},
    };
    qint64 id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const QString chat = QStringLiteral("chat") + QString::number(id);
        ADTChatMessage message = textMessage(chat, id++, QString::fromUtf8(c.body));
        ASSERT_TRUE(sqliteADO::insertMessage(message));
        const auto history = sqliteADO::queryAllMessagesWithChatId(chat).value();
        ASSERT_EQ(history.size(), 1);
        EXPECT_EQ(history[0].m_contentType, c.history);
        EXPECT_EQ(history[0].m_strMessageBody, QString::fromUtf8(c.body));
        // The newest-message query returns the stored type, and the raw row stays at 1: the card
        // type is worked out while the history is read and is not written back.
        EXPECT_EQ(store().queryFinalMessageWithChatId(chat, 1)->m_contentType, 1);
        EXPECT_EQ(rawRows(QStringLiteral("SELECT m_contentType FROM messageTable WHERE m_chatId = ?"), {chat})[0]
                      .value(QStringLiteral("m_contentType"))
                      .toInt(),
                  1);
    }
}

TEST_F(ChatStoreTest, ConversationListAndHistoryOrder)
{
    // Chat B's first row is stored before chat A's; A's newest row has the
    // highest id although it was stored before another of its rows of the
    // same time; B's row of the highest id is older (held, come late).
    const struct {
        const char* chat;
        qint64 id;
        const char* time;
    } rows[] = {
        {"B", 10, "2016-05-04 09:00:00"}, {"A", 30, "2016-05-04 09:05:00"}, {"A", 20, "2016-05-04 09:05:00"},
        {"B", 11, "2016-05-04 08:00:00"}, {"A", 25, "2016-05-04 09:01:00"},
    };
    // insertMessage stamps the current time, so a row gets its time by pinning the clock before it
    // is stored.
    for (const auto& row : rows) {
        pinClock(QString::fromLatin1(row.time));
        ADTChatMessage message = textMessage(QString::fromLatin1(row.chat), row.id);
        ASSERT_TRUE(sqliteADO::insertMessage(message));
    }
    // Conversations come in the order of their first stored row, so B leads although A has the
    // later messages. Within a chat the latest time wins: B gives 10 from 09:00, not 11 from
    // 08:00. A's rows 30 and 20 tie at 09:05 and the higher id wins, whereas the history below
    // puts 20 last because it was stored later.
    const auto conversations = sqliteADO::queryCellChatLastMsg(7).value();
    ASSERT_EQ(conversations.size(), 2);
    EXPECT_EQ(conversations[0].m_chatId, QStringLiteral("B"));
    EXPECT_EQ(conversations[0].m_idInDB, QStringLiteral("10"));
    EXPECT_EQ(conversations[1].m_chatId, QStringLiteral("A"));
    EXPECT_EQ(conversations[1].m_idInDB, QStringLiteral("30"));
    EXPECT_EQ(ids(sqliteADO::queryCellChatLastMsg(0).value()), ids(conversations));

    // By time, rows of equal time in the order they were stored.
    EXPECT_EQ(ids(sqliteADO::queryAllMessagesWithChatId(QStringLiteral("A")).value()), (QStringList{"25", "30", "20"}));
    EXPECT_EQ(ids(sqliteADO::queryAllMessagesWithChatId(QStringLiteral("B")).value()), (QStringList{"11", "10"}));
}

TEST_F(ChatStoreTest, UpdatesAndDeletesReachOnlyTheNamedRows)
{
    for (qint64 id : {1, 2, 3}) {
        ADTChatMessage message = textMessage(QStringLiteral("1023_7"), id);
        ASSERT_TRUE(sqliteADO::insertMessage(message));
    }
    ADTChatMessage other = textMessage(QStringLiteral("1023_8"), 4);
    ASSERT_TRUE(sqliteADO::insertMessage(other));

    EXPECT_TRUE(sqliteADO::updateMsgStatusTo(ADTChatMessage::kStatusFailed, QStringLiteral("2")));
    EXPECT_TRUE(sqliteADO::updateMsgUrlWith(QStringLiteral("http://files/p.jpg"), QStringLiteral("3")));
    // The three rows share one pinned time and so list in storage order: history[0] to history[2]
    // are rows 1 to 3.
    auto history = sqliteADO::queryAllMessagesWithChatId(QStringLiteral("1023_7")).value();
    ASSERT_EQ(history.size(), 3);
    EXPECT_EQ(history[1].m_messageStatus, ADTChatMessage::kStatusFailed);
    EXPECT_EQ(history[2].m_strMediaPath, QStringLiteral("http://files/p.jpg"));

    // Marking the chat read changes its unread rows only.
    EXPECT_TRUE(sqliteADO::updateMsgStatusToWithChatid(ADTChatMessage::kStatusDone, QStringLiteral("1023_7")));
    // Row 1 was unread and becomes done; row 2 had been marked failed and stays so. The message in
    // chat 1023_8 is still unread.
    history = sqliteADO::queryAllMessagesWithChatId(QStringLiteral("1023_7")).value();
    EXPECT_EQ(history[0].m_messageStatus, ADTChatMessage::kStatusDone);
    EXPECT_EQ(history[1].m_messageStatus, ADTChatMessage::kStatusFailed);
    EXPECT_EQ(sqliteADO::numOfUnreadedMessageWithMsg(other), 1);

    // Row ids that are no integer change nothing.
    for (const char* bad : {"", "abc", "2 OR 1=1", "(null)"}) {
        SCOPED_TRACE(bad);
        // The whole text has to be an integer. Taking the leading number of 2 OR 1=1 would hit row
        // 2, so such an id is refused with false.
        EXPECT_FALSE(sqliteADO::updateMsgStatusTo(0, QString::fromLatin1(bad)));
        EXPECT_FALSE(sqliteADO::updateMsgUrlWith(QStringLiteral("x"), QString::fromLatin1(bad)));
        EXPECT_FALSE(sqliteADO::deleteAnMsgWith(QString::fromLatin1(bad)));
    }
    EXPECT_EQ(rawRows(QStringLiteral("SELECT ID FROM messageTable")).size(), 4u);

    EXPECT_TRUE(sqliteADO::deleteAnMsgWith(QStringLiteral("1")));
    EXPECT_EQ(ids(sqliteADO::queryAllMessagesWithChatId(QStringLiteral("1023_7")).value()), (QStringList{"2", "3"}));
    EXPECT_TRUE(sqliteADO::deleteAllMessagesWith(QStringLiteral("1023_7")));
    EXPECT_TRUE(sqliteADO::queryAllMessagesWithChatId(QStringLiteral("1023_7")).value().isEmpty());
    EXPECT_EQ(ids(sqliteADO::queryCellChatLastMsg(7).value()), QStringList{"4"});
}

TEST_F(ChatStoreTest, AnotherUsersRowsAreNeverReadOrTouched)
{
    // User 501 has an unread row 5 in chat 1023_7.
    ADTChatMessage mine = textMessage(QStringLiteral("1023_7"), 5);
    ASSERT_TRUE(sqliteADO::insertMessage(mine));

    // User 502 has the same message (same kit id) in the same chat.
    signIn(QStringLiteral("502"), QStringLiteral("3"));
    // Chat id and message id are the same for both users, so the owner has to tell the rows apart.
    // Before storing anything, user 502 sees no rows and no unread count.
    EXPECT_TRUE(sqliteADO::queryAllMessagesWithChatId(QStringLiteral("1023_7")).value().isEmpty());
    EXPECT_TRUE(sqliteADO::queryCellChatLastMsg(7).value().isEmpty());
    EXPECT_EQ(sqliteADO::numOfUnreadedMessageWithMsg(mine), 0);
    // A second row with ID 5 is accepted, so the id alone does not name a row, and updates and
    // deletes need the owner as well.
    ADTChatMessage theirs = textMessage(QStringLiteral("1023_7"), 5);
    ASSERT_TRUE(sqliteADO::insertMessage(theirs));

    // These updates and deletes run as user 502 and name ids that user 501's row also has. A
    // condition without the owner would show below as a changed status, a media path or a lost
    // row.
    EXPECT_TRUE(sqliteADO::updateMsgStatusToWithChatid(ADTChatMessage::kStatusDone, QStringLiteral("1023_7")));
    EXPECT_TRUE(sqliteADO::updateMsgStatusTo(ADTChatMessage::kStatusFailed, QStringLiteral("5")));
    EXPECT_TRUE(sqliteADO::updateMsgUrlWith(QStringLiteral("http://b"), QStringLiteral("5")));
    EXPECT_EQ(ids(sqliteADO::queryAllMessagesWithChatId(QStringLiteral("1023_7")).value()), QStringList{"5"});
    EXPECT_TRUE(sqliteADO::deleteAnMsgWith(QStringLiteral("5")));
    EXPECT_TRUE(sqliteADO::deleteAllMessagesWith(QStringLiteral("1023_7")));

    signIn(QStringLiteral("501"));
    const auto history = sqliteADO::queryAllMessagesWithChatId(QStringLiteral("1023_7")).value();
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history[0].m_messageStatus, ADTChatMessage::kStatusUnread);
    EXPECT_EQ(history[0].m_strMediaPath, QStringLiteral(""));
    EXPECT_EQ(sqliteADO::numOfUnreadedMessageWithMsg(mine), 1);
}

TEST_F(ChatStoreTest, NobodySignedInSeesNoRows)
{
    ADTChatMessage mine = textMessage(QStringLiteral("1023_7"), 5);
    ASSERT_TRUE(sqliteADO::insertMessage(mine));
    signIn(QStringLiteral(""));
    EXPECT_TRUE(sqliteADO::queryCellChatLastMsg(7).value().isEmpty());
    EXPECT_FALSE(sqliteADO::isHaveExistedShowtimeLabelMsg(mine.m_strBelongToDuration));
    // True means the statement ran, not that a row went: the delete matches nothing here, and row
    // 5 is still there after signing in again.
    EXPECT_TRUE(sqliteADO::deleteAnMsgWith(QStringLiteral("5")));
    signIn(QStringLiteral("501"));
    EXPECT_EQ(sqliteADO::queryAllMessagesWithChatId(QStringLiteral("1023_7")).value().size(), 1);
}

TEST_F(ChatStoreTest, AFailedInsertAnswersNoAndKeepsTheStamps)
{
    ASSERT_TRUE(store().execSql(QStringLiteral("DROP TABLE messageTable")));
    ADTChatMessage message = textMessage(QStringLiteral("1023_7"), 1);
    EXPECT_FALSE(sqliteADO::insertMessage(message));
    // The stamps are set before the write, so they stay on the message when the write fails. The
    // header is 1 because no earlier header could be found in the bucket.
    EXPECT_EQ(message.m_strTime, QStringLiteral("2016-05-04 10:20:07"));
    EXPECT_EQ(message.m_strBelongToDuration, QStringLiteral("2016-05-04 10:21"));
    EXPECT_EQ(message.m_timeLabState, 1);
    EXPECT_FALSE(sqliteADO::queryAllMessagesWithChatId(QStringLiteral("1023_7")).has_value())
        << "a read that fails is no empty chat";
    // A null pointer asks for the newest page; that read reports failure too.
    EXPECT_FALSE(sqliteADO::queryMessagesWithChatIdBefore(QStringLiteral("1023_7"), nullptr, 10).has_value());
    // The count has no failure value of its own: 0 stands for a failed query as well as for a chat
    // without unread rows.
    EXPECT_EQ(sqliteADO::numOfUnreadedMessageWithMsg(message), 0);
    EXPECT_FALSE(sqliteADO::updateMsgStatusTo(1, QStringLiteral("1")));
}

TEST_F(ChatStoreTest, ACopyTakesTheMomentOfCopying)
{
    ADTChatMessage message = textMessage(QStringLiteral("1023_7"), 1);
    message.m_strTime = QStringLiteral("2016-05-04 09:00:00");
    message.m_isScrollToBottom = true;
    message.m_isSearched = true;
    message.attid = QStringLiteral("a1");
    message.m_messageStatus = ADTChatMessage::kStatusFailed;
    pinClock(QStringLiteral("2016-05-04 11:12:13"));
    // copy() takes the clock's time and resets the scroll and search flags and attid, but keeps
    // id, status and body, so the copy still carries the id of the original's row.
    const ADTChatMessage copy = message.copy();
    EXPECT_EQ(copy.m_strTime, QStringLiteral("2016-05-04 11:12:13"));
    EXPECT_FALSE(copy.m_isScrollToBottom);
    EXPECT_FALSE(copy.m_isSearched);
    EXPECT_TRUE(copy.attid.isEmpty());
    EXPECT_EQ(copy.m_idInDB, message.m_idInDB);
    EXPECT_EQ(copy.m_messageStatus, ADTChatMessage::kStatusFailed);
    EXPECT_EQ(copy.m_strMessageBody, message.m_strMessageBody);
}

TEST_F(ChatStoreTest, PagesOfAChatComeNewestFirstThroughTheChatIndex)
{
    // Two chats interleaved, rows of equal time kept in storage order.
    const QStringList times = {"2016-05-04 09:00:00", "2016-05-04 09:00:00", "2016-05-04 09:01:00",
                               "2016-05-04 09:02:00", "2016-05-04 09:03:00"};
    // Ids alternate between the chats: 1023_7 gets 100, 102, 104, 106 and 108, and 1023_8 the odd
    // ones. 100 and 102 share the time 09:00:00.
    qint64 id = 100;
    for (const QString& time : times) {
        for (const QString& chat : {QStringLiteral("1023_7"), QStringLiteral("1023_8")}) {
            ADTChatMessage message = textMessage(chat, id++);
            message.m_strTime = time;
            // SqliteDataManager's own insertMessage keeps the time set on the message, unlike
            // sqliteADO::insertMessage, which would stamp the pinned clock on it.
            ASSERT_TRUE(store().insertMessage(message));
        }
    }
    // The newest row of the chat has a type that is not listed. It must not take up a place in a
    // page, so the first page below still ends with 108.
    ADTChatMessage file = textMessage(QStringLiteral("1023_7"), id++);
    file.m_contentType = ADTChatMessage::kContentFile;
    file.m_strTime = QStringLiteral("2016-05-04 09:04:00");
    ASSERT_TRUE(store().insertMessage(file));

    struct Case {
        int offset;
        int limit;
        QStringList ids;
    };
    // The offset counts back from the newest row, while the rows inside a page run from old to
    // new: offset 2 and limit 2 skip 108 and 106 and give 102, 104. An offset past the end, a
    // negative offset and a limit of 0 give an empty page, not a failure.
    const Case cases[] = {
        {0, 2, {"106", "108"}},
        {2, 2, {"102", "104"}},
        {4, 2, {"100"}},
        {5, 2, {}},
        {0, 10, {"100", "102", "104", "106", "108"}},
        {-1, 2, {}},
        {0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("offset %1 limit %2").arg(c.offset).arg(c.limit).toStdString());
        EXPECT_EQ(ids(sqliteADO::queryMessagesWithChatId(QStringLiteral("1023_7"), c.offset, c.limit).value()), c.ids);
    }
    EXPECT_EQ(ids(sqliteADO::queryMessagesWithChatId(QStringLiteral("1023_7"), 0, 10).value()),
              ids(sqliteADO::queryAllMessagesWithChatId(QStringLiteral("1023_7")).value()));

    // Paging by the oldest row shown gives the same pages as the offsets,
    // across rows of equal time, down to the empty page past the oldest.
    for (int limit : {1, 2, 3}) {
        SCOPED_TRACE(limit);
        auto page = sqliteADO::queryMessagesWithChatIdBefore(QStringLiteral("1023_7"), nullptr, limit).value();
        int offset = 0;
        // With limit 2 the pages are 106 108, then 102 104, then 100, then none. Limits 1 and 2
        // cut between 102 and 100, which have the same time, so a key of time alone would lose
        // 100; storage order has to break the tie. The empty page is compared before the loop
        // ends.
        while (true) {
            EXPECT_EQ(ids(page),
                      ids(sqliteADO::queryMessagesWithChatId(QStringLiteral("1023_7"), offset, limit).value()))
                << "offset " << offset;
            if (page.isEmpty())
                break;
            offset += int(page.size());
            // Pages run from old to new, so the first row is the oldest shown and keys the page
            // before it.
            const ADTChatMessage oldest = page.first();
            page = sqliteADO::queryMessagesWithChatIdBefore(QStringLiteral("1023_7"), &oldest, limit).value();
        }
        EXPECT_EQ(offset, 5);
    }
    ADTChatMessage notStored = textMessage(QStringLiteral("1023_7"), 1);
    EXPECT_EQ(ids(sqliteADO::queryMessagesWithChatIdBefore(QStringLiteral("1023_7"), &notStored, 2).value()),
              (QStringList{"106", "108"}))
        << "a row not read from the store keys the newest page";

    // The plan is that of the statement written here, so this text has to be kept in step with the
    // store's paging query. The pair comparison goes by time and then by rowid. The bound values
    // need not match a row, since EXPLAIN QUERY PLAN does not run the query.
    const auto plan =
        rawRows(QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM messageTable WHERE loginUserId = ? "
                               "AND m_chatId = ? AND (m_strTime, rowid) < (?, ?) "
                               "ORDER BY m_strTime DESC, rowid DESC LIMIT 30"),
                {QStringLiteral("501"), QStringLiteral("1023_7"), QStringLiteral("2016-05-04 09:02:00"), 5});
    QStringList details;
    for (const QVariantMap& row : plan)
        details << row.value(QStringLiteral("detail")).toString();
    const QString detail = details.join(' ');
    // SQLite names the index it uses in the detail text and adds a TEMP B-TREE step when it has to
    // sort. Without that step a page can stop after LIMIT rows instead of sorting the whole chat
    // first.
    EXPECT_TRUE(detail.contains(QStringLiteral("messageTable_chat_time"))) << detail.toStdString();
    EXPECT_FALSE(detail.contains(QStringLiteral("TEMP B-TREE")))
        << "the index gives the order: " << detail.toStdString();
}

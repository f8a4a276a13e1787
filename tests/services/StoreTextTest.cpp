/*
 * Puts three texts full of quotes and format signs through message, group, contact, notice and
 * login storage and compares what comes back. The loop signs in with the text as user id, then
 * writes a row, reads it and, for messages, also updates and deletes it. The text serves as key
 * and as content, so both the lookup and the stored value have to carry it unchanged. Group rows
 * are left in place between rounds, and the raw queries after the loop count them to show that the
 * tables survived.
 */
#include "tests/services/StoreFixtures.h"

#include "services/SUserDB.h"
#include "services/SqliteDataManager.h"
#include "services/sqliteADO.h"

#include <gtest/gtest.h>

using namespace storetest;

// Texts that are awkward for SQL travel through every table unchanged, and
// none of them can change a statement.
class StoreTextTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        pinClock(QStringLiteral("2016-05-04 10:20:07"));
    }
};

TEST_F(StoreTextTest, AwkwardTextRoundTripsThroughEveryTable)
{
    // The third text holds format specifiers, doubled quotes, a backslash and a semicolon. A
    // statement built by formatting or by pasting text between quotes would alter it or break on
    // it.
    for (const QString& text : {kAwkwardText, kStatementText, QStringLiteral("%@ %d %s '' \"\" \\ ;")}) {
        SCOPED_TRACE(text.toStdString());
        signIn(text); // the user id lands in every row as well
        SqliteDataManager& store = SqliteDataManager::sharedInstance();

        ADTChatMessage message = textMessage(text, 7, text);
        message.m_strOppositeSideName = text;
        message.m_strMediaPath = text;
        message.m_oppositeChaterId = text;
        message.m_strFileId = text;
        ASSERT_TRUE(sqliteADO::insertMessage(message));
        const auto history = sqliteADO::queryAllMessagesWithChatId(text).value();
        // Message id 7 is used again in the next round, but under another user and chat id, so the
        // history of this chat holds one row.
        ASSERT_EQ(history.size(), 1);
        for (const QString& field : {history[0].m_chatId, history[0].m_strMessageBody, history[0].m_strOppositeSideName,
                                     history[0].m_strMediaPath, history[0].m_oppositeChaterId, history[0].m_strFileId})
            EXPECT_EQ(field, text);
        EXPECT_EQ(sqliteADO::queryCellChatLastMsg(7).value().size(), 1);
        EXPECT_EQ(sqliteADO::numOfUnreadedMessageWithMsg(message), 1);
        // Doubling the text gives a value that differs from the stored path, so the next read can
        // tell a real update from one that changed nothing.
        EXPECT_TRUE(sqliteADO::updateMsgUrlWith(text + text, QStringLiteral("7")));
        EXPECT_EQ(sqliteADO::queryAllMessagesWithChatId(text).value()[0].m_strMediaPath, text + text);

        ADTIMGroup group;
        group.m_strGroupId = text;
        group.m_strId = text;
        group.m_strGroupName = text;
        group.m_strSchoolName = text;
        ASSERT_TRUE(sqliteADO::saveGroupToDB(group));
        ADTIMContacter member;
        member.m_strGroupId = text;
        member.m_strId = text;
        member.m_strName = text;
        member.m_strDn = text;
        ASSERT_TRUE(store.saveContactToDB(member));
        const auto storedGroup = sqliteADO::queryGroupWith(text);
        ASSERT_TRUE(storedGroup.has_value());
        EXPECT_EQ(storedGroup->m_strGroupName, text);
        EXPECT_EQ(storedGroup->m_strSchoolName, text);
        EXPECT_EQ(sqliteADO::nameOfGroup(text), text);
        // The group was saved without members. The one found here comes from the contact row saved
        // separately under the same group id.
        ASSERT_EQ(storedGroup->m_arrMember.size(), 1);
        EXPECT_EQ(storedGroup->m_arrMember[0].m_strName, text);
        EXPECT_EQ(storedGroup->m_arrMember[0].m_strDn, text);
        EXPECT_EQ(sqliteADO::queryChaterWithUserId(text)->m_strId, text);

        ASSERT_TRUE(store.saveNewNoti({{"code", "1011"}, {"note", text}, {"extension1", text}, {"extension2", text}}));
        const auto notice = store.notiMsgWithType(1011);
        ASSERT_TRUE(notice.has_value());
        EXPECT_EQ(notice->value("note").toString(), text);
        EXPECT_EQ(notice->value("extension2").toString(), text);
        // The saved map has no userId, so this value comes from the sign-in at the top of the
        // round.
        EXPECT_EQ(notice->value("userId").toString(), text);

        SUserDB users;
        users.createDataBase();
        users.deleteUserWithName(text);
        SUser login;
        login.name = text;
        login.description1 = text;
        users.saveUser(login);
        const auto remembered = users.findWithUid(QString(), 1);
        ASSERT_EQ(remembered.size(), 1);
        EXPECT_EQ(remembered[0].name, text);
        // The description is expected back without outer white space, while the name above must
        // match exactly.
        EXPECT_EQ(remembered[0].description1, text.trimmed());

        EXPECT_TRUE(sqliteADO::deleteAllMessagesWith(text));
        EXPECT_TRUE(sqliteADO::queryAllMessagesWithChatId(text).value().isEmpty());
    }
    // Nothing a text held ran as a statement.
    EXPECT_EQ(
        rawRows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'messageTable'")).size(),
        1u);
    // The rounds save one group apiece under different ids and delete none, hence three rows.
    EXPECT_EQ(rawRows(QStringLiteral("SELECT * FROM contactGroupTable")).size(), 3u);
}

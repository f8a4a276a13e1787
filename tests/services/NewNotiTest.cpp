/*
 * Checks how the app decides that a kind of notice is unread: the id in the stored record is
 * compared with the newest id kept in the user defaults under the kind's code. Records are stored
 * per signed-in user, with at most one for each kind after a save, while the newest ids are kept
 * without a user. Marking a kind as read copies the newest id into the record. The tests also
 * cover odd payload values, rows holding "(null)" texts and a save that the database refuses.
 */
#include "tests/services/StoreFixtures.h"

#include "services/NewNotiUtil.h"
#include "services/SqliteDataManager.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Values.h"

#include <gtest/gtest.h>

using namespace storetest;

class NewNotiTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // Records are saved and looked up under the signed-in user, so this has to come before any
        // store call.
        signIn(QStringLiteral("501"));
    }

    static SqliteDataManager& store() { return SqliteDataManager::sharedInstance(); }

    // The newest id as the tab bar keeps it from the server's reply.
    static void setNewest(const QString& code, const QVariant& id)
    {
        // The key is the code as text, such as "1011", and the id may be a number or text.
        plat::UserDefaults::standard().setObject(id, code);
    }
};

TEST_F(NewNotiTest, AKindIsUnreadWhileItsRecordIsBelowTheNewestId)
{
    setNewest(QStringLiteral("1011"), 57);
    EXPECT_EQ(NewNotiUtil::maxIdWith(1011), 57);
    // A kind without a stored newest id counts as 0, so no record can be below it.
    EXPECT_EQ(NewNotiUtil::maxIdWith(1001), 0);
    // The newest id is already 57, but without a record there is nothing to compare and the kind
    // does not count as unread.
    EXPECT_FALSE(store().isHasNewNoti(1011)); // no record

    ASSERT_TRUE(store().saveNewNoti({{"code", "1011"}, {"id", "50"}, {"note", "新闻资讯"}}));
    EXPECT_TRUE(store().isHasNewNoti(1011));

    // Copies 57 over the record's 50. An equal id is not below the newest one, so the kind is read
    // from here on.
    ASSERT_TRUE(store().setNotiToMaxIdWith(1011));
    EXPECT_EQ(store().notiMsgWithType(1011)->value("id").toString(), QStringLiteral("57"));
    EXPECT_FALSE(store().isHasNewNoti(1011));

    setNewest(QStringLiteral("1011"), QStringLiteral("58")); // a text reads as its number too
    EXPECT_TRUE(store().isHasNewNoti(1011));

    // Marking a kind without record read makes none.
    EXPECT_TRUE(store().setNotiToMaxIdWith(1004));
    EXPECT_FALSE(store().notiMsgWithType(1004).has_value());
}

TEST_F(NewNotiTest, RecordsOfPollsAndPushes)
{
    // A poll stores id "0"; unread once the server reports any id.
    ASSERT_TRUE(store().saveNewNoti({{"code", "1001"}, {"note", "班级动态"}, {"id", "0"}}));
    // The record's 0 is not below the newest id, which is still 0 because none has been set.
    // Setting it to 1 makes the kind unread.
    EXPECT_FALSE(store().isHasNewNoti(1001));
    setNewest(QStringLiteral("1001"), 1);
    EXPECT_TRUE(store().isHasNewNoti(1001));

    // A push payload with numbers, a null and no id at all.
    ASSERT_TRUE(
        store().saveNewNoti({{"code", 1004}, {"note", plat::nullValue()}, {"extension1", 12.7}, {"extension2", "e2"}}));
    // Every value comes back as text. The number 1004 becomes "1004", 12.7 is cut to "12" and not
    // rounded, and both the null note and the missing id become empty. The user id is added by the
    // store.
    const auto record = store().notiMsgWithType(1004);
    ASSERT_TRUE(record.has_value());
    const QVariantMap expected{{"code", "1004"},     {"note", ""},         {"id", ""},
                               {"extension1", "12"}, {"extension2", "e2"}, {"userId", "501"}};
    EXPECT_EQ(*record, expected);
    // An empty id counts as 0, so such a record turns unread as soon as a newest id above 0 is
    // known.
    EXPECT_EQ(plat::longLongValue(record->value("id")), 0);

    // A later notice of the same kind replaces the record.
    ASSERT_TRUE(store().saveNewNoti({{"code", "1004"}, {"id", "9"}, {"note", "later"}}));
    // Counts the rows in the table itself, because the lookup returns a single record and would
    // not show a leftover one.
    EXPECT_EQ(rawRows(QStringLiteral("SELECT * FROM newNotiMsgTable WHERE code = '1004'")).size(), 1u);
    EXPECT_EQ(store().notiMsgWithType(1004)->value("note").toString(), QStringLiteral("later"));
}

TEST_F(NewNotiTest, EachUserHasTheirOwnMarks)
{
    setNewest(QStringLiteral("1004"), 10);
    ASSERT_TRUE(store().saveNewNoti({{"code", "1004"}, {"id", "3"}}));
    EXPECT_TRUE(store().isHasNewNoti(1004));

    signIn(QStringLiteral("502"));
    // The newest id of 10 is there for this user as well, but 502 has no record yet and so sees
    // nothing unread.
    EXPECT_FALSE(store().isHasNewNoti(1004));
    EXPECT_FALSE(store().notiMsgWithType(1004).has_value());
    ASSERT_TRUE(store().saveNewNoti({{"code", "1004"}, {"id", "4"}}));
    // Raises the record of 502 from 4 to 10. The record of 501 has to stay at 3, which the last
    // lines check.
    ASSERT_TRUE(store().setNotiToMaxIdWith(1004));
    EXPECT_FALSE(store().isHasNewNoti(1004));

    signIn(QStringLiteral("501"));
    EXPECT_TRUE(store().isHasNewNoti(1004));
    EXPECT_EQ(store().notiMsgWithType(1004)->value("id").toString(), QStringLiteral("3"));
}

TEST_F(NewNotiTest, RecordsOfOlderVersionsReadWithoutTheirNullMarks)
{
    setNewest(QStringLiteral("1011"), 2);
    // Written with raw SQL, since saveNewNoti stores missing and null values as empty text and
    // would not produce "(null)".
    ASSERT_TRUE(rawExec(QStringLiteral("INSERT INTO newNotiMsgTable (code, note, id, extension1, extension2, userid) "
                                       "VALUES ('1011', '新闻资讯', '(null)', '(null)', '(null)', '501')")));
    const auto record = store().notiMsgWithType(1011);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->value("id").toString(), QStringLiteral(""));
    EXPECT_EQ(record->value("extension1").toString(), QStringLiteral(""));
    // The "(null)" id reads as empty and so counts as 0, which is below the newest id of 2.
    EXPECT_TRUE(store().isHasNewNoti(1011));
}

TEST_F(NewNotiTest, ARecordTheFileRefusesKeepsTheEarlierOne)
{
    ASSERT_TRUE(store().saveNewNoti({{"code", "1011"}, {"id", "50"}, {"note", "新闻资讯"}}));
    // The trigger aborts just the insert with id 51, so the record with id 50 is stored normally
    // and the next save fails inside the database.
    ASSERT_TRUE(rawExec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON newNotiMsgTable "
                                       "WHEN NEW.id = '51' BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    // A save replaces the earlier record of its kind. When the new row is refused, any removal of
    // the old one has to be undone too, or the user would be left with no record at all.
    EXPECT_FALSE(store().saveNewNoti({{"code", "1011"}, {"id", "51"}, {"note", "第二条"}}));
    const auto record = store().notiMsgWithType(1011);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->value("id").toString(), QStringLiteral("50"));
    EXPECT_EQ(record->value("note").toString(), QStringLiteral("新闻资讯"));
}

/*
 * Checks how chat groups and their members are saved, read back, replaced and cleared, going
 * through sqliteADO and SqliteDataManager to the same tables. A group is found by its chat id,
 * while its members are stored and cleared under the plain id, and queryGroupWith brings the two
 * together. Rows belong to the signed-in user, so a sign-in has to come before any store call. Raw
 * SQL is used to look at the tables directly and to set up states that the store calls do not
 * produce here. One test stands apart and checks how GroupMember reads a reply entry without
 * touching the store.
 */
#include "tests/services/StoreFixtures.h"

#include "services/GroupMember.h"
#include "services/SqliteDataManager.h"
#include "services/sqliteADO.h"

#include "platform/foundation/Values.h"

#include <gtest/gtest.h>

using namespace storetest;

namespace {

// The chat id is the plain id with "1023" in front: id "44" gives "102344". Tests must pass the
// right one of the two, since a lookup by "44" finds no group.
ADTIMGroup group(const QString& id, const QString& name)
{
    ADTIMGroup made;
    made.m_strGroupId = QStringLiteral("1023") + id;
    made.m_strId = id;
    made.m_strGroupName = name;
    made.m_strRole = QStringLiteral("1000");
    made.m_strType = QStringLiteral("1");
    return made;
}

// Takes the group's plain id, not its chat id. The member's own ids are built with an underscore:
// user "5" becomes "1023_5", and the remote id "1023_r5".
ADTIMContacter member(const QString& groupId, const QString& userId, const QString& name)
{
    ADTIMContacter made;
    made.m_strGroupId = groupId;
    made.m_strId = QStringLiteral("1023_") + userId;
    made.m_strName = name;
    made.m_strRemoteId = QStringLiteral("1023_r") + userId;
    made.m_strType = QStringLiteral("3");
    made.m_strRole = QStringLiteral("1");
    return made;
}

// Keeps the order and any duplicates, so comparing the result also checks how many member rows
// there are and in which order they come back.
QStringList names(const QList<ADTIMContacter>& members)
{
    QStringList list;
    for (const ADTIMContacter& m : members)
        list << m.m_strName;
    return list;
}

} // namespace

class GroupStoreTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // The second argument is the user type. The first test finds it again as loginUserType in
        // the member row.
        signIn(QStringLiteral("501"), QStringLiteral("1"));
    }

    static SqliteDataManager& store() { return SqliteDataManager::sharedInstance(); }
};

TEST_F(GroupStoreTest, SavingAGroupAgainReplacesItsRowAndMembersAreAdded)
{
    ADTIMGroup first = group(QStringLiteral("44"), QStringLiteral("三年级二班"));
    // The second save leaves this flag unset. The 0 read back later shows that the row was
    // replaced as a whole and not merged with the earlier one.
    first.m_isHasShortDn = true;
    first.m_strSchoolName = QStringLiteral("实验小学");
    ASSERT_TRUE(sqliteADO::saveGroupToDB(first));
    ADTIMGroup renamed = group(QStringLiteral("44"), QStringLiteral("三年级二班家长群"));
    ASSERT_TRUE(sqliteADO::saveGroupToDB(renamed));
    EXPECT_EQ(rawRows(QStringLiteral("SELECT * FROM contactGroupTable")).size(), 1u);
    EXPECT_EQ(rawRows(QStringLiteral("SELECT hasshortdn FROM contactGroupTable"))[0]
                  .value(QStringLiteral("hasshortdn"))
                  .toString(),
              QStringLiteral("0"));

    const ADTIMContacter teacher = member(QStringLiteral("44"), QStringLiteral("5"), QStringLiteral("王老师"));
    ASSERT_TRUE(store().saveContactToDB(teacher));
    // Unlike a group, a member saved twice makes two rows, so the same name is expected twice in
    // the list below. A caller that wants a fresh list has to clear the old members first.
    ASSERT_TRUE(store().saveContactToDB(teacher));
    ASSERT_TRUE(store().saveContactToDB(member(QStringLiteral("44"), QStringLiteral("6"), QStringLiteral("李妈妈"))));

    // Looked up by chat id "102344", although the member rows hold "44": the group's own plain id
    // links the two.
    const auto stored = sqliteADO::queryGroupWith(QStringLiteral("102344"));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->m_strGroupId, QStringLiteral("102344"));
    EXPECT_EQ(stored->m_strId, QStringLiteral("44"));
    EXPECT_EQ(stored->m_strGroupName, QStringLiteral("三年级二班家长群"));
    EXPECT_EQ(stored->m_strRole, QStringLiteral("1000"));
    EXPECT_EQ(stored->m_strType, QStringLiteral("1"));
    EXPECT_FALSE(stored->m_isHasShortDn);
    EXPECT_EQ(names(stored->m_arrMember), (QStringList{"王老师", "王老师", "李妈妈"}));
    const ADTIMContacter& back = stored->m_arrMember[0];
    EXPECT_EQ(back.m_strGroupId, QStringLiteral("44"));
    EXPECT_EQ(back.m_strId, QStringLiteral("1023_5"));
    EXPECT_EQ(back.m_strRemoteId, QStringLiteral("1023_r5"));
    EXPECT_EQ(back.m_strType, QStringLiteral("3"));
    EXPECT_EQ(back.m_strRole, QStringLiteral("1"));
    EXPECT_EQ(back.m_strDn, QStringLiteral("")); // absent texts are stored empty
    EXPECT_EQ(rawRows(QStringLiteral("SELECT loginUserType FROM contactGroupMemeberTable"))[0]
                  .value(QStringLiteral("loginUserType"))
                  .toString(),
              QStringLiteral("1"));

    // Members go first, by plain id, while the group row is still there. The next line can then
    // read the group and find its list empty. The group row itself is cleared by chat id.
    EXPECT_TRUE(sqliteADO::clearContactTableWithGroupId(QStringLiteral("44")));
    EXPECT_TRUE(sqliteADO::queryGroupWith(QStringLiteral("102344"))->m_arrMember.isEmpty());
    EXPECT_TRUE(sqliteADO::clearGroupTableWithGroupId(QStringLiteral("102344")));
    EXPECT_FALSE(sqliteADO::queryGroupWith(QStringLiteral("102344")).has_value());
    EXPECT_FALSE(store().isExistedGroupWith(QStringLiteral("102344")));
}

TEST_F(GroupStoreTest, LookupsByChatIdAndMemberId)
{
    ASSERT_TRUE(sqliteADO::saveGroupToDB(group(QStringLiteral("44"), QStringLiteral("一班"))));
    ASSERT_TRUE(store().saveContactToDB(member(QStringLiteral("44"), QStringLiteral("5"), QStringLiteral("王老师"))));
    // A row written under another name of the same chat id: the last one names it.
    ASSERT_TRUE(rawExec(QStringLiteral("INSERT INTO contactGroupTable (groupId, id, groupName, loginUserId) "
                                       "VALUES ('102344', '44', '一班（新）', '501')")));

    EXPECT_TRUE(store().isExistedGroupWith(QStringLiteral("102344")));
    // The plain id is no chat id, even though the row holds it in another column.
    EXPECT_FALSE(store().isExistedGroupWith(QStringLiteral("44")));
    // With two rows for one chat id the two calls differ: nameOfGroup gives the name of the row
    // added last, while queryGroupWith below still gives the first one.
    EXPECT_EQ(sqliteADO::nameOfGroup(QStringLiteral("102344")), QStringLiteral("一班（新）"));
    // An unknown group gives a null string, which a caller can tell apart from a group whose name
    // is empty.
    EXPECT_TRUE(sqliteADO::nameOfGroup(QStringLiteral("1023999")).isNull());
    EXPECT_EQ(sqliteADO::queryGroupWith(QStringLiteral("102344"))->m_strGroupName, QStringLiteral("一班"));

    const auto chater = sqliteADO::queryChaterWithUserId(QStringLiteral("1023_5"));
    ASSERT_TRUE(chater.has_value());
    EXPECT_EQ(chater->m_strName, QStringLiteral("王老师"));
    // Without a matching member the result is an empty optional, so callers have to check it
    // before reading the name.
    EXPECT_FALSE(sqliteADO::queryChaterWithUserId(QStringLiteral("1023_6")).has_value());
}

TEST_F(GroupStoreTest, EachUserKeepsTheirOwnGroupsAndMembers)
{
    ASSERT_TRUE(sqliteADO::saveGroupToDB(group(QStringLiteral("44"), QStringLiteral("一班"))));
    ASSERT_TRUE(store().saveContactToDB(member(QStringLiteral("44"), QStringLiteral("5"), QStringLiteral("王老师"))));

    // Signing in as someone else deletes nothing. The rows of 501 stay in the tables and are
    // merely hidden from 502, as the sign-in further down shows.
    signIn(QStringLiteral("502"), QStringLiteral("3"));
    EXPECT_FALSE(store().isExistedGroupWith(QStringLiteral("102344")));
    EXPECT_FALSE(sqliteADO::queryGroupWith(QStringLiteral("102344")).has_value());
    EXPECT_TRUE(sqliteADO::queryAllContactFromDBWith(QStringLiteral("44")).isEmpty());
    EXPECT_FALSE(sqliteADO::queryChaterWithUserId(QStringLiteral("1023_5")).has_value());
    // Saving, clearing and replacing the same group leaves the first user's rows.
    ASSERT_TRUE(sqliteADO::saveGroupToDB(group(QStringLiteral("44"), QStringLiteral("一班（家长）"))));
    // User 502 has saved no member, so this clears nothing and still returns true. The result
    // tells that the statement ran, not that rows were removed.
    EXPECT_TRUE(sqliteADO::clearContactTableWithGroupId(QStringLiteral("44")));
    EXPECT_TRUE(sqliteADO::clearGroupTableWithGroupId(QStringLiteral("102344")));

    // Back as the first user. Had the save or one of the clears above ignored the login user, the
    // group would now carry the other name, or the group or its member would be gone.
    signIn(QStringLiteral("501"), QStringLiteral("1"));
    const auto kept = sqliteADO::queryGroupWith(QStringLiteral("102344"));
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->m_strGroupName, QStringLiteral("一班"));
    EXPECT_EQ(names(kept->m_arrMember), QStringList{"王老师"});
}

TEST_F(GroupStoreTest, AMemberReplyEntryTakesFormattedAndUnchangedValues)
{
    // Numbers in the reply turn into text, such as 1000 into "1000", while texts are taken as they
    // are. The members can therefore be compared as one list of strings.
    GroupMember full;
    full.loadData({{"setup_tag", 1},
                   {"groupDesc", "家长群"},
                   {"groupType", 2},
                   {"userid", 5},
                   {"usertype", 3},
                   {"remoteid", "r5"},
                   {"role", 1000},
                   {"classid", 44},
                   {"groupName", "一班"},
                   {"groupid", "102344"},
                   {"name", "王老师"},
                   {"online", 1}});
    const QStringList got = {full.m_setup_tag, full.m_groupDesc, full.m_groupType, full.m_userid,
                             full.m_usertype,  full.m_remoteid,  full.m_role,      full.m_classid,
                             full.m_groupName, full.m_groupid,   full.m_name,      full.m_online};
    EXPECT_EQ(got, (QStringList{"1", "家长群", "2", "5", "3", "r5", "1000", "44", "一班", "102344", "王老师", "1"}));

    GroupMember sparse;
    // Missing and null values do not all read alike. A missing online becomes the text "(null)"
    // and a null setup_tag becomes "<null>", but a missing name, groupName or groupDesc stays
    // empty. Code that tests for a missing value has to know which kind of field it holds.
    sparse.loadData({{"userid", "6"}, {"setup_tag", plat::nullValue()}});
    EXPECT_EQ(sparse.m_userid, QStringLiteral("6"));
    EXPECT_EQ(sparse.m_online, QStringLiteral("(null)"));
    EXPECT_EQ(sparse.m_setup_tag, QStringLiteral("<null>"));
    EXPECT_TRUE(sparse.m_name.isEmpty());
    EXPECT_TRUE(sparse.m_groupName.isEmpty());
    EXPECT_TRUE(sparse.m_groupDesc.isEmpty());
}

TEST_F(GroupStoreTest, AGroupWithMembersIsReplacedWholeOrNotAtAll)
{
    ADTIMGroup first = group(QStringLiteral("44"), QStringLiteral("三年级二班"));
    // Stores the group and its member list in one call, in place of whatever was there for that
    // group.
    ASSERT_TRUE(store().saveGroupWithMembers(
        first, {member(QStringLiteral("44"), QStringLiteral("5"), QStringLiteral("王老师")),
                member(QStringLiteral("44"), QStringLiteral("6"), QStringLiteral("李妈妈"))}));

    // A member row the file refuses: the earlier group and members stay.
    ASSERT_TRUE(rawExec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON contactGroupMemeberTable "
                                       "WHEN NEW.name = '拒绝' BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    ADTIMGroup renamed = group(QStringLiteral("44"), QStringLiteral("三年级二班家长群"));
    // The trigger lets the first of these members in and aborts on the second. By then the save is
    // partly done, so keeping the old name and both old members requires everything to be undone,
    // not just the refused row.
    EXPECT_FALSE(store().saveGroupWithMembers(
        renamed, {member(QStringLiteral("44"), QStringLiteral("7"), QStringLiteral("张爸爸")),
                  member(QStringLiteral("44"), QStringLiteral("8"), QStringLiteral("拒绝"))}));
    EXPECT_EQ(sqliteADO::nameOfGroup(QStringLiteral("102344")), QStringLiteral("三年级二班"));
    EXPECT_EQ(names(sqliteADO::queryAllContactFromDBWith(QStringLiteral("44"))),
              (QStringList{QStringLiteral("王老师"), QStringLiteral("李妈妈")}));

    // The trigger is still in place but does not match this name. The two earlier members are gone
    // afterwards, so the list is replaced here, where saveContactToDB would have added to it.
    ASSERT_TRUE(store().saveGroupWithMembers(
        renamed, {member(QStringLiteral("44"), QStringLiteral("7"), QStringLiteral("张爸爸"))}));
    const auto stored = sqliteADO::queryGroupWith(QStringLiteral("102344"));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->m_strGroupName, QStringLiteral("三年级二班家长群"));
    EXPECT_EQ(names(stored->m_arrMember), QStringList{QStringLiteral("张爸爸")});
}

/*
 * Runs the group refresh and the group removal of GroupRewrite against canned service replies,
 * then reads the phone's store, and for the removal the kit's conversations too. Rows are put in
 * first through the fixture's helpers, so each test starts from a known earlier state. A refresh
 * answers through a callback, which refreshWith turns into a plain yes or no. Group rows are
 * looked up by the prefixed id ("1023g1"), member rows by the bare one ("g1").
 */
#include "GroupScreenTest.h"

#include "im/GroupRewrite.h"
#include "tests/support/Waits.h"

#include "imkit/messages/VYMessageText.h"
#include "imkit/store/MTDatabase.h"
#include "imkit/store/VYChatManager.h"

namespace {

QStringList kitConversations()
{
    // The empty task is queued with the waiting flag, so work already queued on the database
    // thread is finished before the conversations are read.
    MTDatabase::dispatchOnDatabaseThread([] {}, true);
    QStringList keys;
    for (const VYConversationPtr& conversation : VYChatManagerInstance()->conversations())
        keys << conversation->dbConversationId();
    return keys;
}

} // namespace

class GroupRewriteTest : public GroupScreenTest {
protected:
    // Refreshes the groups against `reply`, the service's group list, and
    // answers whether the refresh stored it.
    bool refreshWith(const QByteArray& reply)
    {
        server.onCommand("iclass_group_list", testsupport::StandInReply::json(reply));
        // The callback shares ownership of the result, so an answer that comes after the wait has
        // given up still writes to live memory.
        auto stored = std::make_shared<std::optional<bool>>();
        GroupRewrite::refresh([stored](bool listStored) { *stored = listStored; });
        // A timeout gives false before the empty optional would be read, so false means either no
        // answer or an answer that nothing was stored.
        return testsupport::waitUntil([&] { return stored->has_value(); }) && **stored;
    }
};

TEST_F(GroupRewriteTest, MembersAreFiledReadAndReplacedUnderTheGroupsIdEvenWhenItsClassIdDiffers)
{
    // Rows of an earlier sync: the group's old members under its id.
    storeGroup("g1", "旧名字", "1", {"1023_old"});
    storeGroup("g3", "别的群", "1", {"1023_9"});
    // Group g1 carries the class id c9, and two members have a remoteid unlike their userid. The
    // member with userid 5 and remoteid 7 must be stored as "1023_5", so the ids show which field
    // was used.
    const QByteArray reply = R"({"code":"0","value":"","list":[
        {"id":"g1","name":"三(2)班家长群","classid":"c9","type":2,"role":1000,"count":3,"desc":"",
         "memberlist":[{"userid":"4711","remoteid":"4711","name":"王老师","usertype":1,"role":1000,"groupType":2},
                       {"userid":"5","remoteid":"7","name":"李华","usertype":3,"role":1,"groupType":2},
                       {"userid":"6","remoteid":"8","name":"王芳","usertype":3,"role":1,"groupType":2}]},
        {"id":"g2","name":"教研组","classid":"g2","type":2,"role":1,"count":1,"memberlist":[
                       {"userid":"4711","remoteid":"4711","name":"王老师","usertype":1,"role":1,"groupType":2}]}]})";
    // The second run meets the rows the first one stored; members that were added instead of
    // replaced would then show up twice.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(refreshWith(reply));
        const auto group = sqliteADO::queryGroupWith("1023g1");
        ASSERT_TRUE(group.has_value());
        EXPECT_EQ(group->m_strGroupName, QStringLiteral("三(2)班家长群"));
        EXPECT_EQ(group->m_strRole, "1000");
        // The group's own reading finds its members: three, once each.
        QStringList ids;
        for (const ADTIMContacter& member : group->m_arrMember)
            ids << member.m_strId;
        EXPECT_EQ(ids, (QStringList{"1023_4711", "1023_5", "1023_6"}));
        // Rows filed under the class id would not be found when the group is read by its own id.
        EXPECT_TRUE(memberIdsOf("c9").isEmpty());
        EXPECT_EQ(memberIdsOf("g2"), QStringList{"1023_4711"});
        // A group the reply does not list keeps its rows.
        EXPECT_EQ(memberIdsOf("g3"), QStringList{"1023_9"});
    }
}

TEST_F(GroupRewriteTest, AForgottenGroupLeavesNoRowsNoMessagesAndNoKitConversation)
{
    MTDatabase::initDatabaseWithName("MQTTIM1023_4711");
    const ADTIMGroup group = storeGroup("g1", "家长群", "1000", {"1023_4711", "1023_5"});
    storeGroup("g2", "教研组", "1", {"1023_4711"});
    storeGroupMessage("g1", QStringLiteral("明天春游"));
    storeGroupMessage("g2", QStringLiteral("周五开会"));
    for (const QString& chat : {QStringLiteral("1023g1"), QStringLiteral("1023g2")}) {
        auto message = std::make_shared<VYMessageText>();
        message->messageText = QStringLiteral("你好");
        message->chatType = 1;
        message->fromid = "1023_5";
        message->toid = chat;
        message->mTime = 1000;
        VYChatManagerInstance()->addMessage(message, nullptr);
    }
    // Both conversations must exist beforehand, or the single one left after the removal would
    // prove nothing.
    ASSERT_EQ(kitConversations().size(), 2);

    GroupRewrite::forgetGroup(group);

    EXPECT_FALSE(sqliteADO::queryGroupWith("1023g1").has_value());
    EXPECT_TRUE(memberIdsOf("g1").isEmpty());
    EXPECT_TRUE(sqliteADO::queryAllMessagesWithChatId("1023g1").value().isEmpty());
    // The kit's key for a group chat is "g" before the chat id, so chat "1023g2" becomes
    // "g1023g2".
    EXPECT_EQ(kitConversations(), QStringList{"g1023g2"});
    // The other group is untouched.
    EXPECT_TRUE(sqliteADO::queryGroupWith("1023g2").has_value());
    EXPECT_EQ(sqliteADO::queryAllMessagesWithChatId("1023g2").value().size(), 1);
    // A later list without the group does not bring it back.
    ASSERT_TRUE(refreshWith(R"({"code":"0","value":"","list":[]})"));
    EXPECT_FALSE(sqliteADO::queryGroupWith("1023g1").has_value());
}

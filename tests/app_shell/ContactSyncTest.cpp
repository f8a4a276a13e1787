#include "app/shell/ContactSync.h"
#include "app/base/NotificationKeys.h"
#include "app/base/globinfo.h"
#include "app/shell/ShellOperations.h"
#include "im/IMServerManager.h"
#include "services/SqliteDataManager.h"
#include "services/sqliteADO.h"
#include "tests/app_shell/ShellTest.h"

using testsupport::StandInReply;

namespace {

// Group "g1" of class "c9" (the class id differs from the group id) with two
// members, and group "g2" without members.
QByteArray twoGroups(const char* code)
{
    return QStringLiteral(R"({"code":"%1","value":"ok","list":[
        {"id":"g1","name":"三(2)班家长群","classid":"c9","type":1,"role":2,"count":2,"desc":"",
         "memberlist":[{"userid":"5","remoteid":"7","name":"李华","usertype":3,"role":1,"groupType":1},
                       {"userid":"6","remoteid":"8","name":"王芳","usertype":1,"role":1000,"groupType":1}]},
        {"id":"g2","name":"教研组","classid":"c9","type":0,"role":1,"count":0,"memberlist":[]}]})")
        .arg(QLatin1String(code))
        .toUtf8();
}

void storeGroup(const QString& id, const QString& name, const QStringList& memberIds)
{
    ADTIMGroup group;
    group.m_strGroupId = "1023" + id;
    group.m_strId = id;
    group.m_strGroupName = name;
    sqliteADO::saveGroupToDB(group);
    for (const QString& memberId : memberIds) {
        ADTIMContacter member;
        member.m_strGroupId = id;
        member.m_strId = memberId;
        SqliteDataManager::sharedInstance().saveContactToDB(member);
    }
}

QStringList memberIdsOf(const QString& groupId)
{
    QStringList ids;
    for (const ADTIMContacter& member : sqliteADO::queryAllContactFromDBWith(groupId))
        ids << member.m_strId;
    return ids;
}

} // namespace

class ContactSyncTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        ShellOperations::install();
        storeGroup("g1", "旧名字", {"1023_old"});
        storeGroup("g3", "已解散的群", {"1023_9"});
    }
    // Starts a sync and waits until its reply has been handled.
    void syncAndWait()
    {
        server.clearRequests();
        globinfo::saveContacts();
        ASSERT_TRUE(server.waitForReplies(1));
    }
    testsupport::StandInRequest groupListRequest() const
    {
        const auto found = server.requestsTo({}, {{"commandtype", "iclass_group_list"}});
        return found.isEmpty() ? testsupport::StandInRequest() : found.last();
    }
    IMServerManager& chat = IMServerManager::sharedInstance();
};

TEST_F(ContactSyncTest, ASuccessfulSyncRewritesEachListedGroupThenAnnouncesItsIdsAndSignsChatIn)
{
    server.onCommand("iclass_group_list", StandInReply::json(twoGroups("0")));
    Posts complete(UPDATE_CONTACTS_COMPLETE);
    bool triedWhenAnnounced = true;
    QObject observer;
    plat::NotificationCenter::defaultCenter().addObserver(
        &observer, UPDATE_CONTACTS_COMPLETE,
        [&](const plat::Notification&) { triedWhenAnnounced = chat.isTryLogin(); });
    syncAndWait();

    const auto request = groupListRequest();
    EXPECT_EQ(request.field("type"), "0");
    EXPECT_EQ(request.field("token"), "tok-4711");

    const auto group = sqliteADO::queryGroupWith("1023g1");
    ASSERT_TRUE(group.has_value());
    EXPECT_EQ(group->m_strId, "g1");
    EXPECT_EQ(group->m_strGroupName, QStringLiteral("三(2)班家长群"));
    EXPECT_EQ(group->m_strRole, "2");
    EXPECT_EQ(group->m_strType, "1");
    // Members are found under the group's id; the earlier member is gone.
    ASSERT_EQ(group->m_arrMember.size(), 2);
    const ADTIMContacter& first = group->m_arrMember.first();
    EXPECT_EQ(first.m_strId, "1023_5");
    EXPECT_EQ(first.m_strRemoteId, "1023_7");
    EXPECT_EQ(first.m_strName, QStringLiteral("李华"));
    EXPECT_EQ(first.m_strType, "3");
    EXPECT_EQ(first.m_strRole, "1");
    EXPECT_EQ(group->m_arrMember.at(1).m_strRole, "1000");
    EXPECT_TRUE(memberIdsOf("c9").isEmpty());
    EXPECT_TRUE(sqliteADO::queryGroupWith("1023g2").has_value());
    // A group the reply no longer lists keeps its rows.
    EXPECT_EQ(sqliteADO::nameOfGroup("1023g3"), QStringLiteral("已解散的群"));
    EXPECT_EQ(memberIdsOf("g3"), QStringList{"1023_9"});

    ASSERT_EQ(complete.count(), 1);
    EXPECT_EQ(complete.objects.first().toStringList(), (QStringList{"1023g1", "1023g2"}));
    EXPECT_FALSE(triedWhenAnnounced);
    ASSERT_TRUE(testsupport::waitUntil([&] { return chatSignIns() == 1; }));
    EXPECT_EQ(chatServer.requestsTo("/ClientAPI/checkuserpwd").last().field("account"), "1023_4711");

    // A second sync of the same reply leaves the same rows, not twice as many.
    syncAndWait();
    EXPECT_EQ(memberIdsOf("g1"), (QStringList{"1023_5", "1023_6"}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return chatSignIns() == 2; }));
}

TEST_F(ContactSyncTest, OtherRepliesRewriteOrKeepRowsButNeverAnnounceOrSignIn)
{
    struct Case {
        const char* name;
        StandInReply reply;
        bool rewritten;
    };
    const QList<Case> cases{
        {"code 1", StandInReply::json(twoGroups("1")), true},
        {"transport failure", StandInReply::closeWithoutAnswer(), false},
        {"reply without value", StandInReply::json(R"({"code":"0","list":[]})"), false},
        {"not JSON", StandInReply::text("<html>", "text/html"), false},
    };
    Posts complete(UPDATE_CONTACTS_COMPLETE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sqliteADO::clearContactTableWithGroupId("g1");
        storeGroup("g1", "旧名字", {"1023_old"});
        server.onCommand("iclass_group_list", c.reply);
        syncAndWait();
        EXPECT_EQ(sqliteADO::nameOfGroup("1023g1"),
                  c.rewritten ? QStringLiteral("三(2)班家长群") : QStringLiteral("旧名字"));
        const QStringList members = c.rewritten ? QStringList{"1023_5", "1023_6"} : QStringList{"1023_old"};
        EXPECT_EQ(memberIdsOf("g1"), members);
    }
    EXPECT_EQ(complete.count(), 0);
    EXPECT_FALSE(chat.isTryLogin());
    EXPECT_EQ(chatSignIns(), 0);
}

TEST_F(ContactSyncTest, AReplyArrivingAfterSignOutStoresAndAnnouncesButLeavesChatSignedOut)
{
    server.onCommand("iclass_group_list", StandInReply::json(twoGroups("0")));
    Posts complete(UPDATE_CONTACTS_COMPLETE);
    LoginUserUtil::setSignedOut(true);
    syncAndWait();
    EXPECT_EQ(complete.count(), 1);
    EXPECT_EQ(memberIdsOf("g1"), (QStringList{"1023_5", "1023_6"}));
    EXPECT_FALSE(chat.isTryLogin());
}

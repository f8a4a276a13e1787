#include "app/shell/ContactSync.h"
#include "app/base/NotificationKeys.h"
#include "app/base/globinfo.h"
#include "app/shell/LoginPageViewController.h"
#include "app/shell/ShellOperations.h"
#include "app/shell/mainTabbarViewcontroller.h"
#include "app/shell/vari_ziduAppDelegate.h"
#include "chat/ChatMainView.h"
#include "chat/ChatMainViewController.h"
#include "im/ChatGroupInfoViewController.h"
#include "im/IMServerManager.h"
#include "im/MessageCenterTableviewCell.h"
#include "im/talkmainViewController.h"
#include "imkit/VYImKit.h"
#include "imkit/messages/VYMessageText.h"
#include "services/SqliteDataManager.h"
#include "services/sqliteADO.h"
#include "tests/app_shell/MessagesTabRows.h"
#include "tests/app_shell/Screenshots.h"
#include "tests/app_shell/ShellTest.h"
#include "tests/app_shell/SignInThroughWindow.h"
#include "tests/support/MqttTestBroker.h"
#include "tests/support/Waits.h"
#include "tests/support/WindowClicks.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpActivity.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <QFile>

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

// The group list as the service answers it: each group (id, name) with the
// signed-in teacher as owner and one parent.
QByteArray groupList(const QList<QPair<QString, QString>>& groups)
{
    QStringList entries;
    for (const auto& [id, name] : groups)
        entries << QStringLiteral(R"({"id":"%1","name":"%2","desc":"","classid":"%1","type":0,"role":1000,"count":2,
            "memberlist":[{"userid":"4711","name":"王芳","remoteid":"4711","usertype":1,"role":1000,"groupid":"%1",
                           "groupType":0,"groupName":"%2","groupDesc":"","classid":"%1","setup_tag":"0","online":"0"},
                          {"userid":"5","name":"李华","remoteid":"5","usertype":3,"role":1,"groupid":"%1",
                           "groupType":0,"groupName":"%2","groupDesc":"","classid":"%1","setup_tag":"0","online":"0"}]})")
                       .arg(id, name);
    return QStringLiteral(R"({"code":"0","value":"","list":[%1]})").arg(entries.join(',')).toUtf8();
}

// A message of parent 5 received in the group chat `groupChatId`.
void receiveGroupMessage(const QString& groupChatId, qint64 id, const QString& time, const QString& body)
{
    ADTChatMessage row;
    row.m_idInDB = QString::number(id);
    row.m_msgid = row.m_idInDB;
    row.m_chatId = groupChatId;
    row.m_oppositeChaterId = "1023_5";
    row.m_strMessageBody = body;
    row.m_contentType = 1;
    row.m_messageStatus = 1;
    row.m_chatType = ADTChatMessage::kChatGroup;
    row.m_strTime = time;
    ASSERT_TRUE(SqliteDataManager::sharedInstance().insertMessage(row));
}

// The service's answers to the information screen of a group the teacher
// owns: its members, and its dissolution.
void answerGroupScreens(testsupport::HttpStandIn& server)
{
    server.onCommand("iclass_group_groupmember", StandInReply::json(R"({"code":"0","value":"","list":[
        {"userid":"4711","remoteid":"4711","name":"王芳","usertype":1,"role":1000,"groupType":0,"online":"0"},
        {"userid":"5","remoteid":"5","name":"李华","usertype":3,"role":1,"groupType":0,"online":"0"}]})"));
    server.onCommand("iclass_group_dissolvelimit", StandInReply::json(R"({"code":"0","value":"成功"})"));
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

// The app launched with its delegate, signing in through its login page,
// with chat servers that take the chat sign-in each sync ends with.
class ContactSyncInTheAppTest : public ContactSyncTest {
protected:
    void SetUp() override
    {
        ContactSyncTest::SetUp();
        chatServer.onPath("/ClientAPI/checkuserpwd",
                          StandInReply::json(R"({"result":0,"userid":4711,"identification":"1023_4711","prefix":"",)"
                                             R"("sessionid":"s1"})"));
        chatServer.onPath("/ClientAPI/cancellationuserinfo", StandInReply::json(R"({"result":0})"));
        qputenv("VARI_ZIDU_BROKER_URL", QStringLiteral("mqtt://127.0.0.1:%1").arg(broker.port()).toUtf8());
        ServerConstants::reload();
        QFile reply(testsupport::sourceDir() + "/tests/app_base/fixtures/login_reply_teacher.json");
        ASSERT_TRUE(reply.open(QIODevice::ReadOnly));
        server.onCommand("login_sync", StandInReply::json(reply.readAll()));
        app = testsupport::freshApplication();
        plat::UserDefaults::standard().setObject(plat::Bundle::infoValue("CFBundleVersion"), "show_guide");
    }
    void TearDown() override
    {
        // Later tests of the run find an application nobody launched.
        testsupport::freshApplication();
        ContactSyncTest::TearDown();
    }
    talkmainViewController* launchAndSignIn() { return testsupport::launchAndSignIn(app, delegate); }
    // A message in each of the groups 88 and 99, the group screens answered;
    // then signed in through the window, the sign-in sync handled and chat
    // signed in.
    talkmainViewController* signInBesideTwoGroupChats()
    {
        answerGroupScreens(server);
        receiveGroupMessage("102388", 10, "2017-03-01 09:00:00", QStringLiteral("明天春游"));
        receiveGroupMessage("102399", 11, "2017-03-01 10:00:00", QStringLiteral("大家好"));
        talkmainViewController* messages = launchAndSignIn();
        if (!messages || !server.waitForCommandHandled("iclass_group_list")
            || !testsupport::waitUntil([&] { return chat.isImLogined(); }))
            return nullptr;
        return messages;
    }
    // The titles of the conversation rows of the messages tab, top to bottom.
    static QStringList shownTitles(talkmainViewController* messages)
    {
        return testsupport::conversationRows(
            messages, [](const MessageCenterTableviewCell& cell) { return cell.m_name->text(); });
    }

    // Opens the chat of the conversation titled `title` from the messages
    // tab, then its information screen with the chat's 设置 button, both
    // through the window; waits until the screen's members are in.
    ChatGroupInfoViewController* openGroupInfo(talkmainViewController* messages, const QString& title)
    {
        ChatMainViewController* chatScreen =
            testsupport::openConversationAt(messages, shownTitles(messages).indexOf(title));
        if (!chatScreen)
            return nullptr;
        plat::Button* settings = chatScreen->m_mainView()->m_setBtn;
        if (!settings || !testsupport::clickThroughWindow(settings, settings->rect().center()))
            return nullptr;
        ChatGroupInfoViewController* info = nullptr;
        testsupport::waitUntil([&] {
            auto* stack = qobject_cast<plat::NavigationController*>(chatScreen->presentedViewController());
            info = stack ? qobject_cast<ChatGroupInfoViewController*>(stack->topViewController()) : nullptr;
            if (!info || info->members().isEmpty())
                return false;
            for (plat::ProgressHUD* hud : plat::ProgressHUD::allHUDsForView(info->view()))
                if (hud->isShowing())
                    return false;
            return true;
        });
        return info;
    }
    // Dissolves the group of `info` with its footer button through the
    // window, confirmed as a user confirms.
    static bool dissolveThroughWindow(ChatGroupInfoViewController* info)
    {
        plat::Button* footer = info->footerButton();
        if (!footer || !testsupport::clickThroughWindow(footer, footer->rect().center()))
            return false;
        return takeAlert(0) == QStringLiteral("解散群组|确定解散群组？|确定,取消");
    }
    // Whether the messages tab is back in view, nothing over it.
    static bool backOnMessages(talkmainViewController* messages)
    {
        return messages->navigationController()->topViewController() == messages
               && !messages->tabBarController()->presentedViewController();
    }

    testsupport::MqttTestBroker broker;
    vari_ziduAppDelegate delegate;
    plat::Application* app = nullptr;
};

// The app syncs the groups at sign-in and each time it becomes active again.
// Two syncs overlap: the first one's answer, older than the second's, arrives
// last. The messages tab keeps the group's new name and the chat of the
// group joined meanwhile.
TEST_F(ContactSyncInTheAppTest, AnOlderGroupListAnsweredLateNeverUndoesTheNewerOne)
{
    const QByteArray before = groupList({{"88", QStringLiteral("三(2)班家长群")}});
    const QByteArray after = groupList({{"88", QStringLiteral("三(2)班家委会")}, {"99", QStringLiteral("春游小组")}});
    server.onCommand("iclass_group_list", QList{StandInReply::json(before), StandInReply::json(before).heldBack(),
                                                StandInReply::json(after)});
    receiveGroupMessage("102388", 10, "2017-03-01 09:00:00", QStringLiteral("明天春游"));

    // Signed in: the sign-in sync, then the chat sign-in.
    talkmainViewController* messages = launchAndSignIn();
    ASSERT_NE(messages, nullptr);
    ASSERT_TRUE(server.waitForCommandHandled("iclass_group_list"));
    ASSERT_EQ(shownTitles(messages), QStringList{QStringLiteral("三(2)班家长群")});
    ASSERT_TRUE(testsupport::waitUntil([&] { return chat.isImLogined(); }));

    // The user leaves the app and comes back: this sync is answered only later.
    app->simulateResignActive();
    app->simulateBecomeActive();
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.heldCount() == 1; }));

    // Meanwhile the group is renamed and the teacher is in a new group, whose
    // first message arrives; the user leaves and comes back once more.
    receiveGroupMessage("102399", 11, "2017-03-01 10:00:00", QStringLiteral("大家好"));
    app->simulateResignActive();
    app->simulateBecomeActive();
    const QStringList newer{QStringLiteral("春游小组"), QStringLiteral("三(2)班家委会")};
    ASSERT_TRUE(testsupport::waitUntil([&] { return shownTitles(messages) == newer; }));

    server.releaseHeld();
    ASSERT_TRUE(server.waitForReplies(server.requestCount()));
    EXPECT_EQ(requestsOf("iclass_group_list").size(), 3);
    EXPECT_EQ(shownTitles(messages), newer) << "the group list answered late is older than the one shown";
    EXPECT_EQ(sqliteADO::nameOfGroup("102388"), QStringLiteral("三(2)班家委会"));
    EXPECT_EQ(SqliteDataManager::sharedInstance()
                  .queryAllMessagesWithChatId("102399")
                  .value_or(QList<ADTChatMessage>())
                  .size(),
              1);
    EXPECT_TRUE(
        plat::snapshot(delegate.window()).save(screenshotFolder() + "/app_shell_messages_after_late_group_list.png"));
}

// A sync asked on a return to the app is answered only after the one asked
// on the next return failed: its list is older than one asked after it, yet
// chat, signed out when the app resigned, is signed in by it, as nothing
// else will.
TEST_F(ContactSyncInTheAppTest, ASyncAnsweredAfterALaterOneFailedStillSignsChatIn)
{
    const QByteArray groups = groupList({{"88", QStringLiteral("三(2)班家长群")}});
    server.onCommand("iclass_group_list", QList{StandInReply::json(groups), StandInReply::json(groups).heldBack(),
                                                StandInReply::closeWithoutAnswer()});
    receiveGroupMessage("102388", 10, "2017-03-01 09:00:00", QStringLiteral("明天春游"));
    talkmainViewController* messages = launchAndSignIn();
    ASSERT_NE(messages, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return chat.isImLogined(); }));

    app->simulateResignActive();
    app->simulateBecomeActive();
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.heldCount() == 1; }));
    // The later sync fails, before or after the held one is answered; chat
    // has finished signing out.
    app->simulateResignActive();
    app->simulateBecomeActive();
    ASSERT_TRUE(testsupport::waitUntil([&] {
        for (int connection = 0; connection < broker.connectionCount(); ++connection)
            if (!broker.isClosed(connection))
                return false;
        return true;
    }));
    server.releaseHeld();
    EXPECT_TRUE(testsupport::waitUntil([&] { return chat.isImLogined(); })) << "chat stayed signed out";
    EXPECT_EQ(shownTitles(messages), QStringList{QStringLiteral("三(2)班家长群")});
}

// A sync asked on a return to the app is answered only after the teacher
// dissolved a group from its information screen: its list, older than the
// one fetched after the dissolution, neither brings the group back nor the
// other group's old name.
TEST_F(ContactSyncInTheAppTest, AContactSyncAnsweredAfterADissolutionNeverBringsBackTheOlderGroupList)
{
    const QByteArray signIn = groupList({{"88", QStringLiteral("三(2)班家长群")}, {"99", QStringLiteral("春游小组")}});
    const QByteArray dissolved = groupList({{"88", QStringLiteral("三(2)班家委会")}});
    server.onCommand("iclass_group_list", QList{StandInReply::json(signIn), StandInReply::json(signIn).heldBack(),
                                                StandInReply::json(dissolved)});
    talkmainViewController* messages = signInBesideTwoGroupChats();
    ASSERT_NE(messages, nullptr);
    ASSERT_EQ(shownTitles(messages), (QStringList{QStringLiteral("春游小组"), QStringLiteral("三(2)班家长群")}));

    // Back to the app: this sync is answered only later.
    app->simulateResignActive();
    app->simulateBecomeActive();
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.heldCount() == 1; }));

    // The teacher dissolves 春游小组; the list fetched then has the other
    // group's new name.
    ChatGroupInfoViewController* info = openGroupInfo(messages, QStringLiteral("春游小组"));
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(dissolveThroughWindow(info));
    const QStringList newer{QStringLiteral("三(2)班家委会")};
    ASSERT_TRUE(testsupport::waitUntil([&] { return backOnMessages(messages) && shownTitles(messages) == newer; }));

    server.releaseHeld();
    ASSERT_TRUE(server.waitForReplies(server.requestCount()));
    EXPECT_EQ(requestsOf("iclass_group_list").size(), 3);
    EXPECT_EQ(shownTitles(messages), newer) << "the group list answered late is older than the one shown";
    EXPECT_EQ(sqliteADO::nameOfGroup("102388"), QStringLiteral("三(2)班家委会"));
    EXPECT_FALSE(sqliteADO::queryGroupWith("102399").has_value()) << "the dissolved group is stored again";
    EXPECT_TRUE(plat::snapshot(delegate.window())
                    .save(screenshotFolder() + "/app_shell_messages_after_dissolve_and_late_sync.png"));
}

// The reverse order: the list fetched after the dissolution is answered
// only after a sync asked later, on a return to the app, which has the
// other group's new name and a group joined meanwhile.
TEST_F(ContactSyncInTheAppTest, AListFetchedAfterADissolutionAnsweredLateNeverUndoesALaterSync)
{
    const QByteArray signIn = groupList({{"88", QStringLiteral("三(2)班家长群")}, {"99", QStringLiteral("春游小组")}});
    const QByteArray dissolved = groupList({{"88", QStringLiteral("三(2)班家长群")}});
    const QByteArray later = groupList({{"88", QStringLiteral("三(2)班家委会")}, {"77", QStringLiteral("美术兴趣班")}});
    server.onCommand("iclass_group_list", QList{StandInReply::json(signIn), StandInReply::json(dissolved).heldBack(),
                                                StandInReply::json(later)});
    talkmainViewController* messages = signInBesideTwoGroupChats();
    ASSERT_NE(messages, nullptr);

    // The teacher dissolves 春游小组; the list fetched then is answered only later.
    ChatGroupInfoViewController* info = openGroupInfo(messages, QStringLiteral("春游小组"));
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(dissolveThroughWindow(info));
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.heldCount() == 1; }));

    // Meanwhile the other group is renamed and the teacher is in a new group,
    // whose first message arrives; the teacher leaves the app and comes back.
    receiveGroupMessage("102377", 12, "2017-03-01 11:00:00", QStringLiteral("周六写生"));
    app->simulateResignActive();
    app->simulateBecomeActive();
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return sqliteADO::nameOfGroup("102388") == QStringLiteral("三(2)班家委会"); }));

    server.releaseHeld();
    ASSERT_TRUE(server.waitForReplies(server.requestCount()));
    EXPECT_EQ(requestsOf("iclass_group_list").size(), 3);
    ASSERT_TRUE(testsupport::waitUntil([&] { return backOnMessages(messages); }));
    EXPECT_EQ(shownTitles(messages), (QStringList{QStringLiteral("美术兴趣班"), QStringLiteral("三(2)班家委会")}))
        << "the group list answered late is older than the one shown";
    EXPECT_EQ(sqliteADO::nameOfGroup("102388"), QStringLiteral("三(2)班家委会"));
    EXPECT_FALSE(sqliteADO::queryGroupWith("102399").has_value());
    EXPECT_TRUE(plat::snapshot(delegate.window())
                    .save(screenshotFolder() + "/app_shell_messages_after_late_list_of_dissolution.png"));
}

// A group the phone does not know is fetched alone: for a message of it that
// arrives, or for the notice that the teacher was put in it. That fetch is
// answered only after the group was dissolved and the contact sync of a
// return to the app stored a list without it: the group stays gone, and
// the message is kept.
TEST_F(ContactSyncInTheAppTest, AGroupFetchedAloneAnsweredAfterANewerListNeverBringsItBack)
{
    struct Case {
        const char* name;
        QString groupId;
        QString groupName;
        bool byMessage; // else by the new-group notice
    };
    const QList<Case> cases{
        {"a message of the group", "99", QStringLiteral("春游小组"), true},
        {"the new-group notice", "77", QStringLiteral("美术兴趣班"), false},
    };
    const QByteArray stays = groupList({{"88", QStringLiteral("三(2)班家长群")}});
    QList<StandInReply> replies{StandInReply::json(stays)};
    for (const Case& c : cases)
        replies << StandInReply::json(groupList({{c.groupId, c.groupName}})).heldBack() << StandInReply::json(stays);
    server.onCommand("iclass_group_list", replies);
    receiveGroupMessage("102388", 10, "2017-03-01 09:00:00", QStringLiteral("明天春游"));
    talkmainViewController* messages = launchAndSignIn();
    ASSERT_NE(messages, nullptr);
    ASSERT_TRUE(server.waitForCommandHandled("iclass_group_list"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return chat.isImLogined(); }));

    int lists = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString chatId = "1023" + c.groupId;
        if (c.byMessage) {
            // Parent 5 writes in the group; the kit's payload comes from the broker.
            auto message = std::make_shared<VYMessageText>();
            message->chatType = 1;
            message->fromid = QStringLiteral("1023_5");
            message->toid = chatId;
            message->messageText = QStringLiteral("周六集合");
            message->mTimeMs = VYImKitInstance()->nextSendingTime();
            message->mTime = message->mTimeMs / 1000;
            message->msgID = quint64(message->mTimeMs) << 16;
            QVariantList array{1};
            broker.send(testsupport::MqttTestBroker::publish("g/m/" + chatId.toUtf8(),
                                                             message->pickerToMutableArray(array), 1, 7));
        } else {
            // The platform hands the app the notice the service pushed.
            delegate.didReceiveRemoteNotification(
                app, {{"code", "2001"},
                      {"id", c.groupId},
                      {"aps", QVariantMap{{"alert", QStringLiteral("您已加入群组“%1”").arg(c.groupName)}}}});
            EXPECT_EQ(takeAlert(0), QStringLiteral("提示|您已加入群组“%1”|确定").arg(c.groupName));
        }
        ++lists;
        ASSERT_TRUE(testsupport::waitUntil([&] { return server.heldCount() == 1; }));

        // The group is dissolved; the teacher leaves the app and comes back.
        app->simulateResignActive();
        app->simulateBecomeActive();
        ++lists;
        // The sync's list is stored, then chat signed in again.
        ASSERT_FALSE(chat.isImLogined());
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return requestsOf("iclass_group_list").size() == lists && chat.isImLogined(); }));
        ASSERT_EQ(server.heldCount(), 1);

        // Only now is the group's own fetch answered, with the group as it was.
        server.releaseHeld();
        ASSERT_TRUE(server.waitForReplies(server.requestCount()));
        if (c.byMessage) {
            ASSERT_TRUE(testsupport::waitUntil([&] {
                return SqliteDataManager::sharedInstance()
                           .queryAllMessagesWithChatId(chatId)
                           .value_or(QList<ADTChatMessage>())
                           .size()
                       == 1;
            })) << "the message is kept";
        }
        // Every answer sent is handled.
        ASSERT_TRUE(testsupport::waitUntil([] { return plat::undeliveredHttpRequests() == 0; }));
        testsupport::drainMainQueue();
        EXPECT_FALSE(sqliteADO::queryGroupWith(chatId).has_value()) << "the dissolved group is stored again";
        EXPECT_TRUE(memberIdsOf(c.groupId).isEmpty());
        EXPECT_EQ(sqliteADO::nameOfGroup("102388"), QStringLiteral("三(2)班家长群"));
        ASSERT_EQ(server.heldCount(), 0);
        server.holdAgain();
    }
    EXPECT_EQ(requestsOf("iclass_group_list").size(), lists);
    EXPECT_TRUE(
        plat::snapshot(delegate.window()).save(screenshotFolder() + "/app_shell_messages_after_late_group_fetch.png"));
}

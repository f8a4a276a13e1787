#include "GroupScreenTest.h"
#include "MemberReplies.h"

#include "im/ChatGroupInfoViewController.h"
#include "im/ChatGroupKeys.h"
#include "im/GroupMemberViewController.h"
#include "im/IniviteMemberTableViewController.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "tests/support/Waits.h"

using plat::IndexPath;
using testsupport::StandInReply;

namespace {

// The size and order matter: the full list shows as 5人, the member grid is checked at index 1, and
// mid(0, 4) later makes the shorter list that shows as 4人.
const QStringList kFive = {QStringLiteral("王老师"), QStringLiteral("李华"), QStringLiteral("王芳"),
                           QStringLiteral("赵磊"), QStringLiteral("陈晨")};

// Holds the group's id once the information screen is open. The cleared state is the four-letter
// text NULL, not a missing value, so the tests compare with that text.
QString alertKey()
{
    return plat::UserDefaults::standard().stringForKey(GROUP_DISSOLVE_ALERT_KEY);
}

} // namespace

class ChatGroupInfoTest : public GroupScreenTest {
protected:
    // Opens the screen over a stand-in chat presented by the tab frame, as
    // the contacts tab presents chats, and waits for its member fetch.
    void open(const QString& role, const QByteArray& members = memberReply(0, kFive),
              const QString& name = QStringLiteral("三(2)班家长群"))
    {
        // The group is stored under g1, while the queries for it and its messages use 1023g1. The
        // two member ids give the dissolve test something to see removed.
        group = storeGroup("g1", name, role, {"1023_100", "1023_101"});
        // Clears what an earlier round left, so exactly one message is stored afterwards. The
        // refused and cancelled cases rely on that count of 1.
        sqliteADO::deleteAllMessagesWith("1023g1");
        storeGroupMessage("g1", QStringLiteral("明天春游"));
        // Registered before the screen is presented, because the screen fetches its members by
        // itself with no tap.
        server.onCommand("iclass_group_groupmember", StandInReply::json(members));
        chat = new plat::ViewController();
        tab->presentViewController(chat, false);
        screen = ChatGroupInfoViewController::presentFrom(chat, group);
        // A failed ASSERT here leaves only open(), not the calling test, so a caller may go on
        // with a null screen.
        ASSERT_TRUE(waitForCommand("iclass_group_groupmember"));
        // Also ends when the screen is gone: a failed fetch closes it, and asking a null pointer
        // for its view would crash.
        testsupport::waitUntil([&] { return !screen || !spinnerOver(screen->view()); });
    }
    // A missing row answers a marker instead of an empty text, so a test can tell a row that is
    // not there from one whose label is empty, such as the detail of the delete row.
    QString cellText(int section, int row, bool detail = false) const
    {
        plat::TableViewCell* cell = screen->tableView()->cellForRowAtIndexPath({section, row});
        if (!cell)
            return QStringLiteral("<no row>");
        return detail ? cell->detailTextLabel()->text() : cell->textLabel()->text();
    }
    // Back to the bare tab between the cases of a table.
    void closeAll()
    {
        if (presentedOverTabs())
            tabFrame->dismissViewControllerAnimated(false);
        // The overlay texts hang on the window, so dismissing the screens does not remove them,
        // and the next case would read the old one through textOver().
        plat::ProgressHUD::hideAllHUDsForView(window.get(), false);
        testsupport::drainMainQueue();
    }
    bool groupStored() const { return sqliteADO::queryGroupWith("1023g1").has_value(); }
    int storedMessages() const { return int(sqliteADO::queryAllMessagesWithChatId("1023g1").value().size()); }
    // Taps the footer button and answers its confirmation with `button`.
    QString tapFooter(int button = 0)
    {
        // A missing button fails the expectation without being dereferenced. The alert comes back
        // as title|message|buttons, and the index follows the button order: 0 confirms, 1 cancels.
        EXPECT_TRUE(screen->footerButton() && screen->footerButton()->tap());
        return takeAlert(button);
    }

    ADTIMGroup group;
    // Guarded pointers, because the code under test closes these screens itself; they turn null
    // once the objects are destroyed.
    QPointer<plat::ViewController> chat;
    QPointer<ChatGroupInfoViewController> screen;
};

TEST_F(ChatGroupInfoTest, TheRoleDecidesTheRowsTheFooterButtonAndWhatTheFetchAsksFor)
{
    // One role with what it should lead to: the rows in the second section, the footer title
    // (empty for no button at all) and the type field of the member fetch.
    struct Case {
        QString role;
        int rows;
        QString button;
        QString type;
    };
    const QList<Case> cases = {
        {"1000", 3, QStringLiteral("解散群组"), "1"},
        {"1", 2, QStringLiteral("退出群组"), "0"},
        {"2", 2, QString(), "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role.toStdString());
        closeAll();
        // Drops the previous round's fetch; otherwise the wait in open() could be met by the old
        // request.
        server.clearRequests();
        open(c.role);
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->title(), QStringLiteral("三(2)班家长群"));
        const auto request = requestsOf("iclass_group_groupmember").last();
        // Compared as a whole list, so an extra, missing or reordered field fails too.
        EXPECT_EQ(request.fieldNames(), (QStringList{"commandtype", "origin", "extend", "groupid", "type", "token"}));
        EXPECT_EQ(request.field("groupid"), "g1");
        EXPECT_EQ(request.field("type"), c.type);
        EXPECT_EQ(request.field("token"), "tok-4711");

        EXPECT_EQ(screen->tableView()->numberOfRowsInSection(1), c.rows);
        EXPECT_EQ(cellText(0, 0), QStringLiteral("群组名称"));
        EXPECT_EQ(cellText(0, 0, true), QStringLiteral("三(2)班家长群"));
        EXPECT_EQ(cellText(1, 0), QStringLiteral("成员列表"));
        EXPECT_EQ(cellText(1, 0, true), QStringLiteral("5人"));
        EXPECT_EQ(cellText(1, 1), QStringLiteral("删除消息"));
        EXPECT_EQ(cellText(1, 1, true), QString());
        EXPECT_EQ(cellText(1, 2), c.rows == 3 ? QStringLiteral("邀请成员") : QStringLiteral("<no row>"));
        if (c.button.isEmpty())
            EXPECT_EQ(screen->footerButton(), nullptr);
        else
            EXPECT_EQ(screen->footerButton() ? screen->footerButton()->currentTitle() : QString(), c.button);
        EXPECT_EQ(alertKey(), "g1");
    }
}

TEST_F(ChatGroupInfoTest, AFetchThatFailsOrHasNoZeroCodeSaysSoAndClosesOnlyItsOwnStack)
{
    // Each reply must count as a failure. A missing or null code is the subtle one: a plain
    // conversion to a number would turn either into 0 and pass it off as success.
    struct Case {
        const char* name;
        StandInReply reply;
    };
    const QList<Case> cases = {
        {"refused", StandInReply::json(memberReply(1, kFive))},
        {"no code", StandInReply::json(memberReply(QJsonValue::Undefined, kFive))},
        {"null code", StandInReply::json(memberReply(QJsonValue::Null, kFive))},
        {"not json", StandInReply::text("<html>", "text/html")},
        {"transport", StandInReply::closeWithoutAnswer()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        closeAll();
        server.clearRequests();
        // Set up by hand because open() can only answer with a JSON member list, while these cases
        // need other content or a dropped connection.
        group = storeGroup("g1", QStringLiteral("家长群"), "1");
        server.onCommand("iclass_group_groupmember", c.reply);
        chat = new plat::ViewController();
        tab->presentViewController(chat, false);
        screen = ChatGroupInfoViewController::presentFrom(chat, group);
        ASSERT_TRUE(testsupport::waitUntil([&] { return chat->presentedViewController() == nullptr; }));
        // Looked for on the window, since the screen that made the request has closed by now.
        EXPECT_EQ(textOver(window.get()), QStringLiteral("加载失败"));
        // The chat stays, under nothing.
        EXPECT_EQ(presentedOverTabs(), chat.data());
        EXPECT_TRUE(groupStored());
        // The text goes when its time is up.
        ASSERT_TRUE(testsupport::waitForDelays());
        EXPECT_EQ(textOver(window.get()), QStringLiteral("<none>"));
    }
}

TEST_F(ChatGroupInfoTest, DissolvingForgetsTheGroupSaysSoRenewsSignInAndClosesBothScreens)
{
    open("1000");
    server.onCommand("iclass_group_dissolvelimit", StandInReply::json(R"({"code":"0","value":"成功"})"));
    server.onCommand("iclass_group_list", StandInReply::json(R"({"code":"0","value":"","list":[]})"));
    EXPECT_EQ(tapFooter(), QStringLiteral("解散群组|确定解散群组？|确定,取消"));
    ASSERT_TRUE(waitForCommand("iclass_group_dissolvelimit"));
    const auto request = requestsOf("iclass_group_dissolvelimit").last();
    EXPECT_EQ(request.fieldNames(), (QStringList{"commandtype", "origin", "extend", "id", "token"}));
    EXPECT_EQ(request.field("id"), "g1");

    // Nothing below waits any further, so the list request, the new sign-in and the local deletion
    // must all have happened by the time the chat closes.
    ASSERT_TRUE(testsupport::waitUntil([&] { return presentedOverTabs() == nullptr; }));
    EXPECT_EQ(textOver(window.get()), QStringLiteral("删除成功"));
    EXPECT_EQ(requestsOf("iclass_group_list").size(), 1);
    EXPECT_EQ(chatSignIns(), 1);
    EXPECT_FALSE(groupStored());
    EXPECT_TRUE(memberIdsOf("g1").isEmpty());
    EXPECT_EQ(storedMessages(), 0);
    // Back on the tab, which stays the window's root.
    EXPECT_EQ(window->rootViewController(), tabFrame);
    EXPECT_TRUE(tab->isVisible());
    EXPECT_EQ(alertKey(), "NULL");
}

TEST_F(ChatGroupInfoTest, ADissolvedGroupIsGoneEvenWhenTheFreshListNeverArrives)
{
    open("1000");
    server.onCommand("iclass_group_dissolvelimit", StandInReply::json(R"({"code":"0","value":"成功"})"));
    // The local deletion and the new sign-in must not hang on this reply: the connection drops,
    // yet the group and its message still go.
    server.onCommand("iclass_group_list", StandInReply::closeWithoutAnswer());
    tapFooter();
    ASSERT_TRUE(testsupport::waitUntil([&] { return presentedOverTabs() == nullptr; }));
    EXPECT_FALSE(groupStored());
    EXPECT_EQ(storedMessages(), 0);
    EXPECT_EQ(chatSignIns(), 1);
}

TEST_F(ChatGroupInfoTest, ARefusedDissolveSaysSoAndChangesNothing)
{
    open("1000");
    server.onCommand("iclass_group_dissolvelimit",
                     StandInReply::json(R"({"code":"1","value":"只有群主可以解散群组"})"));
    tapFooter();
    // The text appears over the screen's own view, which stays open, and is a fixed one rather
    // than the reason given in the reply.
    ASSERT_TRUE(testsupport::waitUntil([&] { return textOver(screen->view()) == QStringLiteral("删除失败"); }));
    EXPECT_TRUE(groupStored());
    EXPECT_EQ(storedMessages(), 1);
    EXPECT_EQ(presentedOverTabs(), chat.data());
    EXPECT_EQ(chat->presentedViewController(), screen->navigationController());
    EXPECT_TRUE(requestsOf("iclass_group_list").isEmpty());
}

TEST_F(ChatGroupInfoTest, QuittingCountsOnlyAPresentZeroCode)
{
    // The code may be the number 0 or the text "0". A reply with a success text but no code does
    // not quit.
    struct Case {
        const char* name;
        StandInReply reply;
        bool quits;
    };
    const QList<Case> cases = {
        {"number 0", StandInReply::json(R"({"code":0,"value":"成功"})"), true},
        {"text 0", StandInReply::json(R"({"code":"0"})"), true},
        {"refused", StandInReply::json(R"({"code":"2","value":"班级群不能退出"})"), false},
        {"no code", StandInReply::json(R"({"value":"成功"})"), false},
        {"transport", StandInReply::closeWithoutAnswer(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        closeAll();
        server.clearRequests();
        // Each successful quit signs in once, and the checks expect exactly 1 or 0, so sign-ins
        // from earlier rounds must not add up.
        IMServerManager::sharedInstance().resetForTesting();
        open("1");
        server.onCommand("iclass_group_quitegrouplimit", c.reply);
        EXPECT_EQ(tapFooter(), QStringLiteral("退出群组|确定退出群组？|确定,取消"));
        ASSERT_TRUE(waitForCommand("iclass_group_quitegrouplimit"));
        const auto request = requestsOf("iclass_group_quitegrouplimit").last();
        // Unlike dissolving, which sends id and token, quitting names the group as groupid and
        // sends the user's id without a token.
        EXPECT_EQ(request.fieldNames(), (QStringList{"commandtype", "origin", "extend", "groupid", "userid"}));
        EXPECT_EQ(request.field("groupid"), "g1");
        EXPECT_EQ(request.field("userid"), "4711");
        if (c.quits) {
            ASSERT_TRUE(testsupport::waitUntil([&] { return presentedOverTabs() == nullptr; }));
            EXPECT_EQ(textOver(window.get()), QStringLiteral("操作成功"));
            EXPECT_FALSE(groupStored());
            EXPECT_EQ(storedMessages(), 0);
            EXPECT_EQ(chatSignIns(), 1);
        } else {
            // A failed quit changes nothing on screen, so there is no visible sign to wait for.
            // Without this wait the checks below would pass before the reply had been dealt with.
            ASSERT_TRUE(server.waitForCommandHandled("iclass_group_quitegrouplimit"));
            ASSERT_TRUE(screen);
            EXPECT_EQ(chat->presentedViewController(), screen->navigationController());
            EXPECT_EQ(textOver(window.get()), QStringLiteral("<none>"));
            EXPECT_TRUE(groupStored());
            EXPECT_EQ(storedMessages(), 1);
            EXPECT_EQ(chatSignIns(), 0);
        }
    }
}

TEST_F(ChatGroupInfoTest, DeletingMessagesSendsNothingKeepsTheGroupAndClosesBothScreens)
{
    open("1");
    ASSERT_TRUE(screen->tableView()->tapRowAtIndexPath({1, 1}));
    EXPECT_EQ(takeAlert(), QStringLiteral("删除该组消息|删除该组消息？|确定,取消"));
    // Checked without waiting: no server is involved, so both screens are closed as soon as the
    // alert is answered.
    EXPECT_EQ(presentedOverTabs(), nullptr);
    EXPECT_EQ(storedMessages(), 0);
    EXPECT_TRUE(groupStored());
    // Gives a stray request time to show up before the count is taken.
    ASSERT_TRUE(testsupport::waitForIdle());
    EXPECT_EQ(server.requests().size(), 1); // the member fetch alone
}

TEST_F(ChatGroupInfoTest, CancellingAnyOfTheThreeQuestionsChangesNothing)
{
    // These two roles bring up the dissolve and the quit question; the delete row, tapped in both
    // rounds, brings up the third.
    for (const QString& role : {QStringLiteral("1000"), QStringLiteral("1")}) {
        SCOPED_TRACE(role.toStdString());
        closeAll();
        server.clearRequests();
        open(role);
        // Only proves that a question was asked; its wording is checked in the tests that confirm
        // it.
        EXPECT_NE(tapFooter(1), QStringLiteral("<none>"));
        ASSERT_TRUE(screen->tableView()->tapRowAtIndexPath({1, 1}));
        EXPECT_EQ(takeAlert(1), QStringLiteral("删除该组消息|删除该组消息？|确定,取消"));
        ASSERT_TRUE(testsupport::waitForIdle());
        EXPECT_EQ(server.requests().size(), 1);
        EXPECT_EQ(storedMessages(), 1);
        EXPECT_EQ(chat->presentedViewController(), screen->navigationController());
    }
}

TEST_F(ChatGroupInfoTest, AChatPushedInsideATabIsLeftByPoppingItNeverByClosingTheTabFrame)
{
    group = storeGroup("g1", QStringLiteral("家长群"), "1");
    server.onCommand("iclass_group_groupmember", StandInReply::json(memberReply(0, kFive)));
    chat = new plat::ViewController();
    // Pushed, not presented, so leaving the chat means popping back to the tab. Dismissing here
    // would act on the wrong level.
    tabNav->pushViewController(chat, false);
    screen = ChatGroupInfoViewController::presentFrom(chat, group);
    ASSERT_TRUE(waitForCommand("iclass_group_groupmember"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !spinnerOver(screen->view()); }));
    ASSERT_TRUE(screen->tableView()->tapRowAtIndexPath({1, 1}));
    takeAlert();
    EXPECT_EQ(presentedOverTabs(), nullptr);
    EXPECT_EQ(window->rootViewController(), tabFrame);
    EXPECT_EQ(tabNav->topViewController(), tab);
    EXPECT_TRUE(tab->isVisible());
}

TEST_F(ChatGroupInfoTest, TheRowsOpenTheMemberGridWithTheFetchedMembersAndTheInvitation)
{
    open("1000");
    // Kept apart because the information screen shares this stack with the screens it pushes, and
    // the test looks at the top one.
    plat::NavigationController* stack = screen->navigationController();
    ASSERT_TRUE(screen->tableView()->tapRowAtIndexPath({1, 0}));
    auto* grid = qobject_cast<GroupMemberViewController*>(stack->topViewController());
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->membersArray.size(), 5);
    EXPECT_EQ(grid->membersArray.at(1).m_name, QStringLiteral("李华"));
    EXPECT_EQ(grid->group.m_strId, "g1");
    EXPECT_EQ(alertKey(), "g1");

    // Back on the information screen, the members are fetched again.
    server.onCommand("iclass_group_groupmember", StandInReply::json(memberReply(0, kFive.mid(0, 4))));
    stack->popViewControllerAnimated(false);
    // Asks for the second fetch, since the one from open() is already in the log. Its arrival does
    // not mean the reply is on screen, hence the wait for the row text.
    ASSERT_TRUE(waitForCommand("iclass_group_groupmember", 2));
    ASSERT_TRUE(testsupport::waitUntil([&] { return cellText(1, 0, true) == QStringLiteral("4人"); }));

    server.onCommand("iclass_group_caninviteusers", StandInReply::json(memberReply(0, {})));
    ASSERT_TRUE(screen->tableView()->tapRowAtIndexPath({1, 2}));
    auto* invitation = qobject_cast<IniviteMemberTableViewController*>(stack->topViewController());
    ASSERT_NE(invitation, nullptr);
    EXPECT_EQ(invitation->group.m_strId, "g1");
    // The key is not the invitation screen's to set.
    EXPECT_EQ(alertKey(), "NULL");
}

TEST_F(ChatGroupInfoTest, PictureOfTheInformationScreen)
{
    // A long name ending in an emoji joined from several code points, to show how the row copes
    // with text wider than its space.
    open("1000", memberReply(0, kFive),
         QStringLiteral("三年级二班家长委员会春季活动筹备小组👨‍👩‍👧"));
    ASSERT_TRUE(testsupport::waitForHttpIdle());
    const QImage picture = window->grab().toImage();
    picture.save(screenshotPath("group_information.png"));
    // Also shows that the picture is not scaled: the button position below is in widget
    // coordinates and is used directly as a pixel position.
    ASSERT_EQ(picture.width(), 320);
    const QRect button(screen->footerButton()->mapTo(window.get(), QPoint()), screen->footerButton()->size());
    // Sampled 8 pixels in from the left edge at mid height, to meet the button's fill rather than
    // its title.
    EXPECT_EQ(picture.pixelColor(button.left() + 8, button.center().y()), QColor(96, 205, 246));
}

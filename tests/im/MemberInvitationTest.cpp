#include "GroupScreenTest.h"
#include "MemberReplies.h"

#include "im/IniviteMemberTableViewController.h"

#include "platform/dispatch/DelayClock.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "tests/support/Waits.h"

using testsupport::StandInReply;

namespace {

// The position gives the id: 李华 is sent as "100", 王芳 as "101" and 赵磊 as "102".
const QStringList kThree = {QStringLiteral("李华"), QStringLiteral("王芳"), QStringLiteral("赵磊")};

} // namespace

// The helpers read the live table on each call, so they can be called again after a tap or a
// reload without refreshing anything.
class MemberInvitationTest : public GroupScreenTest {
protected:
    // How long a text shows is measured on a clock the test moves.
    void SetUp() override
    {
        // The clock turns manual before show() builds the screen, so a delay the screen starts
        // later waits for advance() and not for real time.
        GroupScreenTest::SetUp();
        plat::DelayClock::setManual(true);
    }
    // An owner index of -1 matches no entry, so memberReply() gives each candidate role 1 and no
    // group owner is among them.
    void show(const QByteArray& candidates = memberReply(0, kThree, "g1", -1))
    {
        // Scripted before the push, since the screen asks for its candidates by itself; nothing
        // below calls reloadData().
        server.onCommand("iclass_group_caninviteusers", StandInReply::json(candidates));
        screen = new IniviteMemberTableViewController();
        screen->group = storeGroup("g1", QStringLiteral("家长群"), "1000");
        tabNav->pushViewController(screen, false);
        ASSERT_TRUE(waitForCommand("iclass_group_caninviteusers"));
        // The command's arrival shows just that the server was asked. The spinner's going is the
        // sign that the reply was handled and the rows can be read.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !spinnerOver(screen->view()); }));
    }
    plat::TableViewCell* row(int index) const { return screen->tableView()->cellForRowAtIndexPath({0, index}); }
    // The names shown, row by row.
    QStringList rowNames() const
    {
        QStringList names;
        for (int i = 0; i < screen->tableView()->numberOfRowsInSection(0); ++i) {
            plat::TableViewCell* cell = row(i);
            QString name = QStringLiteral("<none>");
            for (plat::Label* label : cell->contentView()->findChildren<plat::Label*>(Qt::FindDirectChildrenOnly))
                if (label != cell->textLabel() && label->isVisible())
                    name = label->text();
            names << name;
        }
        return names;
    }
    plat::Button* inviteButton(int index) const
    {
        // Gives the first visible button, or null when the row shows none, so a caller that
        // dereferences it relies on the row being there.
        for (plat::Button* button : row(index)->contentView()->findChildren<plat::Button*>(Qt::FindDirectChildrenOnly))
            if (button->isVisible())
                return button;
        return nullptr;
    }
    // Goes null by itself when the controller is deleted.
    QPointer<IniviteMemberTableViewController> screen;
};

TEST_F(MemberInvitationTest, TheCandidatesShowAsRowsWithAnInviteButtonEach)
{
    show();
    const auto request = requestsOf("iclass_group_caninviteusers").last();
    // List equality covers order too: an extra, missing or moved field fails here.
    EXPECT_EQ(request.fieldNames(), (QStringList{"commandtype", "origin", "extend", "groupid"}));
    EXPECT_EQ(request.field("groupid"), "g1");
    EXPECT_EQ(rowNames(), kThree);
    ASSERT_NE(inviteButton(2), nullptr);
    EXPECT_EQ(inviteButton(2)->currentTitle(), QStringLiteral("邀请加入"));
    EXPECT_EQ(screen->tableView()->rectForRowAtIndexPath({0, 1}).height(), 60);
    const QRect button = inviteButton(0)->geometry();
    // QRect::right() is left + width - 1, so a button that ends 10 short of the 320 wide screen
    // has 309.
    EXPECT_EQ(button.right(), 320 - 10 - 1);
}

TEST_F(MemberInvitationTest, InvitingTheSecondOfThreeDropsItsRowAndTheOtherButtonsActOnTheirOwnRows)
{
    show();
    server.onCommand("iclass_group_invitelimit", StandInReply::json(R"({"code":"0","value":"邀请成功"})"));
    ASSERT_TRUE(inviteButton(1)->tap());
    ASSERT_TRUE(waitForCommand("iclass_group_invitelimit"));
    auto request = requestsOf("iclass_group_invitelimit").last();
    EXPECT_EQ(request.fieldNames(), (QStringList{"commandtype", "origin", "extend", "groupid", "userid", "username"}));
    EXPECT_EQ(request.field("groupid"), "g1");
    EXPECT_EQ(request.field("userid"), "101");
    EXPECT_EQ(request.field("username"), QStringLiteral("王芳"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return textOver(screen->view()) == QStringLiteral("邀请成功"); }));
    // Read right after the text appears: the row has to be gone by the time the success is
    // announced.
    EXPECT_EQ(rowNames(), (QStringList{kThree[0], kThree[2]}));
    // Half a second later the text has gone.
    plat::DelayClock::advance(499);
    // Still there at 499 ms and gone at 500, which fixes the delay from both sides.
    EXPECT_EQ(textOver(screen->view()), QStringLiteral("邀请成功"));
    plat::DelayClock::advance(1);
    EXPECT_EQ(textOver(screen->view()), QStringLiteral("<none>"));

    // Index 1 is now 赵磊, who began at index 2 with id 102. A button that remembered its old row
    // would send another id. The count of 2 includes the first invitation, which stays in the
    // server's log.
    ASSERT_TRUE(inviteButton(1)->tap());
    ASSERT_TRUE(waitForCommand("iclass_group_invitelimit", 2));
    EXPECT_EQ(requestsOf("iclass_group_invitelimit").last().field("userid"), "102");
    ASSERT_TRUE(testsupport::waitUntil([&] { return rowNames() == QStringList{kThree[0]}; }));
}

TEST_F(MemberInvitationTest, RefusalsAndFailuresKeepTheRow)
{
    struct Case {
        const char* name;
        StandInReply reply;
        double seconds;
    };
    // Two of these replies carry the success text without a zero code. A screen that judged by the
    // text, or cut 0.5 down to 0, would drop the row. An answered request shows its text for half
    // a second, a broken connection for a whole one.
    const QList<Case> cases = {
        {"refused", StandInReply::json(R"({"code":"1","value":"该用户不能被邀请"})"), 0.5},
        {"no code", StandInReply::json(R"({"value":"邀请成功"})"), 0.5},
        {"number 0.5", StandInReply::json(R"({"code":0.5,"value":"邀请成功"})"), 0.5},
        {"transport", StandInReply::closeWithoutAnswer(), 1.0},
    };
    show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left, so the wait for "操作失败" below can't be met by an old
        // text.
        plat::ProgressHUD::hideAllHUDsForView(screen->view(), false);
        server.onCommand("iclass_group_invitelimit", c.reply);
        // Requests add up over the cases, so the wait is for one more than there were.
        const int before = int(requestsOf("iclass_group_invitelimit").size());
        ASSERT_TRUE(inviteButton(0)->tap());
        ASSERT_TRUE(waitForCommand("iclass_group_invitelimit", before + 1));
        ASSERT_TRUE(testsupport::waitUntil([&] { return textOver(screen->view()) == QStringLiteral("操作失败"); }));
        EXPECT_FALSE(spinnerOver(screen->view()));
        EXPECT_EQ(rowNames(), kThree);
        // For 0.5 this moves the clock by 499 and the next step makes it 500; for 1.0 it is 999
        // and 1000.
        plat::DelayClock::advance(int(c.seconds * 1000) - 1);
        EXPECT_EQ(textOver(screen->view()), QStringLiteral("操作失败"));
        plat::DelayClock::advance(1);
        EXPECT_EQ(textOver(screen->view()), QStringLiteral("<none>"));
    }
}

TEST_F(MemberInvitationTest, ACandidateWithoutANameIsSentWithOneBlank)
{
    QByteArray reply = memberReply(0, {QString()}, "g1", -1);
    // Compact JSON has no spaces, and the pattern takes the comma along, so cutting the pair
    // leaves a valid object with no name key at all.
    reply.replace(R"("name":"",)", "");
    show(reply);
    server.onCommand("iclass_group_invitelimit", StandInReply::json(R"({"code":"0","value":"邀请成功"})"));
    ASSERT_TRUE(inviteButton(0)->tap());
    ASSERT_TRUE(waitForCommand("iclass_group_invitelimit"));
    EXPECT_EQ(requestsOf("iclass_group_invitelimit").last().field("username"), " ");
}

TEST_F(MemberInvitationTest, AFetchWithoutAZeroCodeSaysSoAndKeepsTheRowsItHad)
{
    show();
    struct Case {
        const char* name;
        StandInReply reply;
    };
    // The first two replies do bring a list, with 陈晨 alone in it. If the screen took the list
    // without looking at the code, one row would replace the three.
    const QList<Case> cases = {
        {"refused", StandInReply::json(memberReply(1, {QStringLiteral("陈晨")}))},
        {"no code", StandInReply::json(memberReply(QJsonValue::Undefined, {QStringLiteral("陈晨")}))},
        {"transport", StandInReply::closeWithoutAnswer()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::ProgressHUD::hideAllHUDsForView(screen->view(), false);
        server.onCommand("iclass_group_caninviteusers", c.reply);
        const int before = int(requestsOf("iclass_group_caninviteusers").size());
        // Reloads the same screen, so there are earlier rows to keep.
        screen->reloadData();
        ASSERT_TRUE(waitForCommand("iclass_group_caninviteusers", before + 1));
        ASSERT_TRUE(testsupport::waitUntil([&] { return textOver(screen->view()) == QStringLiteral("加载失败"); }));
        EXPECT_EQ(rowNames(), kThree);
    }
    // An empty list empties the table.
    server.onCommand("iclass_group_caninviteusers", StandInReply::json(memberReply(0, {})));
    screen->reloadData();
    // This reply has code 0, so its empty list counts and replaces the rows, unlike the failures
    // above.
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->tableView()->numberOfRowsInSection(0) == 0; }));
}

TEST_F(MemberInvitationTest, PictureOfTheInvitationScreen)
{
    serveHead("100", QColor(90, 160, 220));
    serveHead("101", QColor(120, 190, 110));
    // An ordinary name, a long Chinese one, a long Latin one and one with an emoji show how the
    // label copes next to the button. Ids 100 and 101 have a head picture scripted above.
    show(memberReply(0,
                     {QStringLiteral("李华"), QStringLiteral("欧阳诸葛长名字同学的妈妈"),
                      QStringLiteral("Alexander Montgomery"), QStringLiteral("小明😀")},
                     "g1", -1));
    // Head pictures load after the rows; without this wait the grab could miss them.
    ASSERT_TRUE(testsupport::waitForHttpIdle());
    const QImage picture = window->grab().toImage();
    picture.save(screenshotPath("group_invitation.png"));
    ASSERT_EQ(picture.width(), 320);
}

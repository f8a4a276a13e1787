#include "FamilySchoolTest.h"

#include "app/screens/LoadFailureNotice.h"
#include "familyschool/ComposeLimit.h"
#include "familyschool/ContactViewController.h"
#include "familyschool/FileItemTableCell.h"
#include "familyschool/MutableSelectViewController.h"
#include "familyschool/PickerNotifications.h"
#include "familyschool/ReceiveViewController.h"
#include "familyschool/SendMessageViewController.h"
#include "familyschool/SubParentViewController.h"

#include "app/base/Global.h"
#include "app/screens/PlaceholderTextView.h"

#include "platform/foundation/Values.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "tests/support/Waits.h"

#include "platform/foundation/AppFolders.h"
#include "platform/ui/Window.h"

#include <QDateTime>
#include <QTemporaryDir>

using testsupport::StandInReply;

namespace {

// Two groups: a class of 40 by its count (five listed, one who cannot be
// picked) and a small office group.
const QByteArray kGroups = R"({"result":1,"groupList":[
 {"group_id":"12","group_name":"一年级(3)班家长","group_members_count":"40","group_members":[
   {"id":"101","name":"李明家长","order_status":"0"},{"id":"102","name":"张🌸家长","order_status":"0"},
   {"id":"103","name":"欧阳诸葛长名字家长测试","order_status":"0"},{"id":"104","name":"赵四家长","order_status":"0"},
   {"id":"105","name":"王五家长","order_status":"1","order_des":"未开通业务"}]},
 {"group_id":13,"group_name":"办公室","group_members_count":2,"group_members":[
   {"id":201,"name":"刘主任","order_status":"0"},{"id":202,"name":"陈老师","order_status":"0"}]}]})";

} // namespace

// Tests start signed in with the two-group reply in place, and may register another reply for the
// same command afterwards, as the refused-list test does.
class ComposeTest : public FamilySchoolTest {
protected:
    void SetUp() override
    {
        FamilySchoolTest::SetUp();
        signInAsTeacher();
        // This has to be in place before a picker opens, because opening one sends the request.
        // The first group gives its ids and counts as JSON strings and the second gives them as
        // numbers, so tests that read both rows cover both forms.
        server.onCommand("getgroupinfo", StandInReply::json(kGroups));
    }
    SendMessageViewController* openCompose()
    {
        compose = new SendMessageViewController();
        compose->sendType = "2";
        compose->queryType = "2";
        compose->commandType = "send_box";
        // A plain screen lies under the compose screen so that there is something to go back to;
        // the send test waits for compose to stop being the top screen.
        auto* root = new plat::ViewController();
        nav = show(root);
        nav->pushViewController(compose, false);
        return compose;
    }
    // Needs openCompose first, since it taps that screen's button. The groups arrive
    // asynchronously, so it returns once both are in. The checks are EXPECT rather than ASSERT
    // because a failing ASSERT returns without a value, which does not compile in a function that
    // returns one.
    ContactViewController* openPicker()
    {
        EXPECT_TRUE(compose->peopleButton->tap());
        picker = qobject_cast<ContactViewController*>(nav->topViewController());
        EXPECT_NE(picker, nullptr);
        EXPECT_TRUE(testsupport::waitUntil([&] { return picker->groups.size() == 2; }));
        return picker;
    }
    QString groupRow(int row)
    {
        return picker->tableView()->cellForRowAtIndexPath(plat::IndexPath::forRow(row, 0))->textLabel()->text();
    }
    // Opens a group's member list; answers it.
    MutableSelectViewController* openGroup(int row)
    {
        EXPECT_TRUE(picker->tableView()->tapRowAtIndexPath(plat::IndexPath::forRow(row, 0)));
        // The member list is presented over the picker in a navigation controller of its own, so
        // it is found through presentedViewController and not through nav.
        auto* stack = qobject_cast<plat::NavigationController*>(picker->presentedViewController());
        EXPECT_NE(stack, nullptr);
        auto* members = stack ? qobject_cast<MutableSelectViewController*>(stack->topViewController()) : nullptr;
        EXPECT_NE(members, nullptr);
        EXPECT_TRUE(testsupport::waitForDelays()); // the list reloads a moment after it opens
        return members;
    }
    // Rows are looked up by title because the list does not keep the order of the reply. A title
    // that is not there records a failure and gives -1.
    int rowOf(MutableSelectViewController* members, const QString& title)
    {
        for (int i = 0; i < members->items.size(); ++i)
            if (members->items.at(i).title == title)
                return i;
        ADD_FAILURE() << "no row " << title.toStdString();
        return -1;
    }
    // A failing ASSERT ends this helper but not the test that called it.
    void tapMember(MutableSelectViewController* members, const QString& title)
    {
        ASSERT_TRUE(members->tableView()->tapRowAtIndexPath(plat::IndexPath::forRow(rowOf(members, title), 0)));
    }
    // Makes the checked members the group's picks and closes the list. Tests that go on call
    // openGroup again for a new pointer instead of using the old list.
    void confirm(MutableSelectViewController* members)
    {
        members->navigationItem()->rightBarButtonItem();
        members->setSend();
    }
    void finishPicker() { picker->finishSelectContact(); }

    // Nothing here deletes these screens. The pointers stay null until openCompose and openPicker
    // set them, and a later call of either replaces them.
    SendMessageViewController* compose = nullptr;
    ContactViewController* picker = nullptr;
    plat::NavigationController* nav = nullptr;
};

TEST_F(ComposeTest, ATeachersNoticeGoesThroughThePickerToThreeParents)
{
    openCompose();
    EXPECT_EQ(compose->receiveLabel->text(), "无收件人");
    EXPECT_EQ(compose->numLabel->text(), "还能输入140字");
    EXPECT_TRUE(savePicture("familyschool_compose_empty"));

    openPicker();
    EXPECT_EQ(picker->title(), "联系人分组");
    const auto groupRequest = server.requestsOf("getgroupinfo").last();
    EXPECT_EQ(groupRequest.field("type"), "2");
    // A row counts against group_members_count, which is 40 although five members are listed. The
    // label below counts listed members instead: 5 + 2 = 7.
    EXPECT_EQ(groupRow(0), "一年级(3)班家长(0/40)");
    EXPECT_EQ(groupRow(1), "办公室(0/2)");
    ASSERT_NE(picker->AllSelectLabel, nullptr);
    EXPECT_EQ(picker->AllSelectLabel->text(), "全选（0/7）");

    MutableSelectViewController* members = openGroup(0);
    EXPECT_EQ(members->title(), "选择联系人");
    // Five members and the group's own select-all row in front of them make six.
    ASSERT_EQ(members->items.size(), 6);
    EXPECT_EQ(members->items.first().title, "一年级(3)班家长(全选)");
    // Members who can be picked first (newest of the reply first), then the others.
    EXPECT_EQ(members->items.at(1).title, "赵四家长");
    EXPECT_EQ(members->items.last().title, "王五家长");
    // The tap itself is accepted, but this member has order_status 1, so the answer is an alert
    // that quotes order_des from the reply and the member is not picked.
    tapMember(members, "王五家长");
    EXPECT_EQ(takeAlert(), "提示|用户（王五家长）:未开通业务|确定");
    tapMember(members, "李明家长");
    tapMember(members, "张🌸家长");
    tapMember(members, "欧阳诸葛长名字家长测试");
    ASSERT_TRUE(testsupport::waitForDelays());
    EXPECT_TRUE(savePicture("familyschool_member_list"));
    confirm(members);
    EXPECT_EQ(picker->presentedViewController(), nullptr);
    EXPECT_EQ(groupRow(0), "一年级(3)班家长(3/40)");
    EXPECT_TRUE(savePicture("familyschool_picker"));

    // The recorder has to exist before finishPicker posts, or there would be nothing to count.
    Posts shown(ShowContactNotification);
    finishPicker();
    ASSERT_EQ(shown.count(), 1);
    const QVariantList picked = shown.objects.first().toList();
    // The entries are a shortened name text, the ids, and the full names with a comma after each
    // one. The ids and the names keep the same order.
    ASSERT_EQ(picked.size(), 3);
    // In the list's order.
    EXPECT_EQ(picked.at(0).toString(), "欧阳诸葛长名字家长测试等3人");
    EXPECT_EQ(picked.at(1).toString(), "103,102,101");
    EXPECT_EQ(picked.at(2).toString(), "欧阳诸葛长名字家长测试,张🌸家长,李明家长,");
    ASSERT_EQ(nav->topViewController(), compose);
    // The label spells out three names and has no trailing comma, so it matches neither name entry
    // of the notification exactly.
    EXPECT_EQ(compose->receiveLabel->text(), "欧阳诸葛长名字家长测试,张🌸家长,李明家长");
    EXPECT_EQ(compose->connectLabel, "103,102,101");

    compose->pTextView->typeText("明天春游🚌，请带好水和帽子。");
    // Length is counted in UTF-16 units, so the bus emoji takes two: the text is 15 units long and
    // the label shows 125.
    EXPECT_EQ(compose->numLabel->text(),
              QStringLiteral("还能输入%1字").arg(140 - QString("明天春游🚌，请带好水和帽子。").size()));
    EXPECT_TRUE(savePicture("familyschool_compose"));

    // The delay keeps the request open long enough for the second tap to fall before the answer.
    server.onCommand("sendmsg", StandInReply::json(R"({"result":1,"desc":"成功"})").delayed(300));
    ASSERT_TRUE(compose->sendButton->tap());
    // The button waits for the answer: a second tap sends nothing.
    EXPECT_FALSE(compose->sendButton->tap());
    ASSERT_TRUE(testsupport::waitUntil([&] { return shortMessage(compose->view()) == "发送成功"; }));
    ASSERT_EQ(server.requestsOf("sendmsg").size(), 1);
    const auto sent = server.requestsOf("sendmsg").first();
    EXPECT_EQ(sent.field("recivid"), "103,102,101");
    EXPECT_EQ(sent.field("msgtype"), "2");
    EXPECT_EQ(sent.field("sendid"), "4711");
    EXPECT_EQ(sent.field("messagecontent"), "明天春游🚌，请带好水和帽子。");
    EXPECT_TRUE(QDateTime::fromString(sent.field("sendtime"), "yyyy-MM-dd HH:mm:ss").isValid());
    // Success is announced on the compose screen first, and the screen leaves some time later.
    // That is why it is still on top here and the next line waits.
    EXPECT_EQ(nav->topViewController(), compose);
    ASSERT_TRUE(testsupport::waitUntil([&] { return nav->topViewController() != compose; }));
}

TEST_F(ComposeTest, FourOrMorePicksShowTheFirstThreeAndTheCount)
{
    // No names give the placeholder, up to three are joined in full, and a longer list keeps the
    // first three and adds the total.
    EXPECT_EQ(SendMessageViewController::recipientsText({}), "无收件人");
    EXPECT_EQ(SendMessageViewController::recipientsText({"A"}), "A");
    EXPECT_EQ(SendMessageViewController::recipientsText({"A", "B", "C"}), "A,B,C");
    EXPECT_EQ(SendMessageViewController::recipientsText({"A", "B", "C", "D", "E"}), "A,B,C等5人");
    // An entry counts up to its comma, so "7,x" contributes 7.
    EXPECT_EQ(SendMessageViewController::joinedPicks({"7,x", "8"}), "7,8");

    openCompose();
    openPicker();
    MutableSelectViewController* members = openGroup(0);
    // The group row checks every member who can be picked.
    ASSERT_TRUE(members->tableView()->tapRowAtIndexPath(plat::IndexPath::forRow(0, 0)));
    // The count includes the group row itself: 1 + 4 members with order_status 0 = 5. The fifth
    // member stays unchecked.
    int checked = 0;
    for (const Item& item : members->items)
        checked += item.isChecked ? 1 : 0;
    EXPECT_EQ(checked, 5);
    confirm(members);
    members = openGroup(1);
    tapMember(members, "刘主任");
    confirm(members);
    finishPicker();
    // Picks from separate groups add up: four from the class and one from the office make five,
    // and the names start with the top of the first list.
    EXPECT_EQ(compose->receiveLabel->text(), "赵四家长,欧阳诸葛长名字家长测试,张🌸家长等5人");
    EXPECT_EQ(compose->connectLabel.split(',').size(), 5);
    EXPECT_TRUE(savePicture("familyschool_compose_five"));

    // Leaving for the sent box drops the picks.
    compose->messageList();
    auto* box = qobject_cast<SubParentViewController*>(nav->topViewController());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->commandType(), "send_box");
    nav->popViewControllerAnimated(false);
    EXPECT_EQ(compose->receiveLabel->text(), "无收件人");
    // Some text is needed to get past the check for empty content, so that the missing recipients
    // are what is reported.
    compose->pTextView->typeText("x");
    compose->onUpload();
    EXPECT_EQ(shortMessage(compose->view()), "联系人不能为空，请选择！");
}

TEST_F(ComposeTest, AMemberUncheckedAndConfirmedAgainIsNoLongerPicked)
{
    openCompose();
    openPicker();
    MutableSelectViewController* members = openGroup(0);
    tapMember(members, "李明家长");
    tapMember(members, "赵四家长");
    confirm(members);
    // Picks are stored in the order of the list, not of the taps: 101 was tapped first but comes
    // second.
    EXPECT_EQ(*Global::shareInstance().idArray, (QStringList{"104", "101"}));

    members = openGroup(0);
    // A reopened list shows the confirmed picks as checked. The group row stays unchecked because
    // two of the four members who can be picked are.
    EXPECT_TRUE(members->items.at(rowOf(members, "李明家长")).isChecked);
    EXPECT_FALSE(members->items.first().isChecked);
    // A tap on a checked row unchecks it, and confirming replaces the group's earlier picks
    // instead of adding to them, so 104,101 becomes 104.
    tapMember(members, "李明家长");
    confirm(members);
    EXPECT_EQ(*Global::shareInstance().idArray, QStringList{"104"});
    EXPECT_EQ(*Global::shareInstance().NameArray, QStringList{"赵四家长"});
    EXPECT_EQ(groupRow(0), "一年级(3)班家长(1/40)");

    // Confirming nothing empties the group's picks too.
    members = openGroup(0);
    tapMember(members, "赵四家长");
    confirm(members);
    EXPECT_TRUE(Global::shareInstance().idArray->isEmpty());
    EXPECT_EQ(groupRow(0), "一年级(3)班家长(0/40)");
    Posts shown(ShowContactNotification);
    finishPicker();
    // With nothing picked the notification is still posted and still has three entries, all empty
    // strings.
    EXPECT_EQ(shown.objects.first().toList(), (QVariantList{QString(""), QString(""), QString("")}));
}

TEST_F(ComposeTest, SelectAllPicksReachTheNotificationAndTheSharedPicks)
{
    openCompose();
    openPicker();
    // Select all works without opening a group. It takes the listed members in reply order and
    // includes 105, whereas a group's own select-all row leaves that member out.
    ASSERT_TRUE(picker->AllSelectButton->tap());
    EXPECT_EQ(picker->AllSelectLabel->text(), "全选（7/7）");
    // The row shows the group's full count, 40 of 40, although the ids handed over are the seven
    // listed ones.
    EXPECT_EQ(groupRow(0), "一年级(3)班家长(40/40)");
    Posts shown(ShowContactNotification);
    finishPicker();
    const QVariantList picked = shown.objects.first().toList();
    ASSERT_EQ(picked.size(), 3);
    EXPECT_EQ(picked.at(0).toString(), "李明家长等7人");
    EXPECT_EQ(picked.at(1).toString(), "101,102,103,104,105,201,202");
    EXPECT_EQ(compose->connectLabel, "101,102,103,104,105,201,202");
    EXPECT_FALSE(Global::shareInstance().BoolTotal);
}

// The picks are handed from the picker to the compose screen through one
// process-wide object; they are the signed-in user's contacts, so a compose
// screen in another home starts with none, even when the screen that picked
// them went without ever disappearing.
TEST_F(ComposeTest, PicksMadeInAnEarlierHomeAreNotOffered)
{
    openCompose();
    openPicker();
    ASSERT_TRUE(picker->AllSelectButton->tap());
    finishPicker();
    ASSERT_EQ(compose->connectLabel, "101,102,103,104,105,201,202");
    // Drops the screens of the first home while compose is still showing its picks, without going
    // back through them, so nothing has cleared the picks on the way out.
    window.reset();
    QTemporaryDir otherHome;
    ASSERT_TRUE(otherHome.isValid());
    plat::AppFolders::setHome(otherHome.path());
    signInAsTeacher();
    window = std::make_unique<plat::Window>();

    openCompose();
    EXPECT_EQ(compose->receiveLabel->text(), "无收件人");
    EXPECT_TRUE(compose->connectLabel.isEmpty());
    openPicker();
    EXPECT_EQ(picker->AllSelectLabel->text(), "全选（0/7）");
    // The screens go first and the home is set back while the other folder still exists, because
    // QTemporaryDir deletes its folder when the test body ends.
    window.reset();
    plat::AppFolders::setHome(homePath());
}

TEST_F(ComposeTest, BackFromThePickerLeavesNoRecipients)
{
    openCompose();
    openPicker();
    MutableSelectViewController* members = openGroup(1);
    tapMember(members, "陈老师");
    confirm(members);
    // The confirmed pick is already in the shared arrays at this point, but leaving by backPage
    // instead of finishSelectContact does not hand it to the compose screen.
    picker->backPage();
    EXPECT_EQ(nav->topViewController(), compose);
    EXPECT_EQ(compose->receiveLabel->text(), "无收件人");
    EXPECT_TRUE(compose->connectLabel.isEmpty());
}

TEST_F(ComposeTest, ARefusedOrFailedGroupListSaysWhy)
{
    // The replies are used in turn: the first request is refused with a reason, and the second,
    // sent by startLoading below, gets HTTP status 500. A refusal shows its desc in an alert,
    // while a failed request shows a short message.
    server.onCommand("getgroupinfo",
                     {StandInReply::json(R"({"result":0,"desc":"没有分组"})"), StandInReply::json("{}", 500)});
    openCompose();
    // openPicker would not do here, because it waits for two groups and these replies bring none.
    ASSERT_TRUE(compose->peopleButton->tap());
    picker = qobject_cast<ContactViewController*>(nav->topViewController());
    ASSERT_TRUE(testsupport::waitUntil([&] { return plat::AlertView::current() != nullptr; }));
    EXPECT_EQ(takeAlert(), "获取数据失败|没有分组|确定");
    picker->startLoading();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !picker->isLoading(); }));
    EXPECT_EQ(shortMessage(picker->view()), "通讯失败");
    EXPECT_TRUE(picker->groups.isEmpty());
}

TEST_F(ComposeTest, WithTheServiceStoppedThePickerSaysSo)
{
    openCompose();
    server.stop();
    ASSERT_TRUE(compose->peopleButton->tap());
    picker = qobject_cast<ContactViewController*>(nav->topViewController());
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return LoadFailureNotice::textIn(picker->tableView()) == "通讯失败"; }));
    // The short message goes away by itself while the notice in the table stays, so the picture is
    // taken once the notice is alone.
    ASSERT_TRUE(testsupport::waitUntil([&] { return shortMessages(picker->view()).isEmpty(); }));
    EXPECT_TRUE(savePicture("familyschool_picker_offline"));
}

TEST_F(ComposeTest, TheLimitRefusesLongInputAndNeverSplitsAnEmoji)
{
    openCompose();
    compose->pTextView->typeText(QString(138, QChar(u'字')));
    EXPECT_EQ(compose->numLabel->text(), "还能输入2字");
    // A paste past the limit is refused whole, with the alert.
    compose->pTextView->paste("春游🚌");
    EXPECT_EQ(takeAlert(), "超出最大可输入长度||确定");
    EXPECT_EQ(compose->pTextView->text().size(), 138);
    // The emoji fills the last two units exactly, which is still allowed; the single letter after
    // it is refused.
    compose->pTextView->typeText("🚌");
    EXPECT_EQ(compose->pTextView->text().size(), 140);
    EXPECT_EQ(compose->numLabel->text(), "还能输入0字");
    compose->pTextView->typeText("a");
    EXPECT_EQ(takeAlert(), "超出最大可输入长度||确定");
    // Deleting is always possible.
    compose->pTextView->deleteBackward();
    EXPECT_EQ(compose->pTextView->text().size(), 138);

    // This is 141 units, with the emoji at units 140 and 141. A cut at 140 would leave half of its
    // surrogate pair, so the result is 139 units long.
    const QString text = QString(139, QChar(u'a')) + "🚌";
    EXPECT_EQ(composelimit::cutToLimit(text), QString(139, QChar(u'a')));
    EXPECT_EQ(composelimit::cutToLimit(QString(140, QChar(u'a')) + "b"), QString(140, QChar(u'a')));
    // A text set past the limit is cut at a whole character after a change.
    compose->pTextView->setText(text + "bc");
    compose->textViewDidChange(compose->pTextView);
    EXPECT_EQ(takeAlert(), "超出最大可输入长度||确定");
    EXPECT_EQ(compose->pTextView->text(), QString(139, QChar(u'a')));
    EXPECT_EQ(compose->numLabel->text(), "还能输入1字");

    // Blanks alone are no text.
    compose->pTextView->setText(" \t ");
    // No recipient has been picked in this test either, so the message also shows that the content
    // is checked before the recipients.
    compose->onUpload();
    EXPECT_EQ(shortMessage(compose->view()), "内容不能为空，请填写！");
}

TEST_F(ComposeTest, TheQuickReplySendsANoticeAndWaitsForTheAnswer)
{
    auto* reply = new ReceiveViewController();
    reply->sendName = "王老师";
    reply->receiveId = "4711";
    reply->msgid = "31";
    nav = show(new plat::ViewController());
    nav->pushViewController(reply, false);
    EXPECT_EQ(reply->nameLabel->text(), "回复：王老师");
    reply->pTextView->typeText("收到，谢谢老师🙏");
    // The first answer is late so that the second tap falls while the button is waiting. It is
    // also a refusal, which keeps the screen open and lets the button be tapped again; the second
    // answer accepts and closes it.
    server.onCommand("sendmsg", {StandInReply::json(R"({"result":0,"desc":"发送失败，请稍后再试"})").delayed(200),
                                 StandInReply::json(R"({"result":1})")});
    ASSERT_TRUE(reply->uploadButton->tap());
    EXPECT_FALSE(reply->uploadButton->tap());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !shortMessage(reply->view()).isEmpty(); }));
    EXPECT_EQ(shortMessage(reply->view()), "发送失败，请稍后再试");
    EXPECT_EQ(nav->topViewController(), reply);
    const auto sent = server.requestsOf("sendmsg").first();
    EXPECT_EQ(sent.field("msgtype"), "7");
    EXPECT_EQ(sent.field("recivid"), "4711");
    EXPECT_EQ(sent.field("msgid"), "0");
    ASSERT_TRUE(reply->uploadButton->tap());
    ASSERT_TRUE(testsupport::waitUntil([&] { return nav->topViewController() != reply; }));
}

#include "FamilySchoolTest.h"

#include "app/screens/LoadFailureNotice.h"
#include "familyschool/AddNumViewController.h"
#include "familyschool/LoveViewController.h"
#include "familyschool/NomelTableViewCell.h"

#include "app/base/Global.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "tests/support/Waits.h"

using testsupport::StandInReply;

namespace {

// Each pair holds a position and a relation. The phone number is ten fixed digits plus the index,
// so entry 0 gets 13800000000 and entry 1 gets 13800000001; more than ten entries would make it
// longer than eleven digits. The texts go in unescaped, so a quote in a relation would break the
// JSON.
QByteArray numbersReply(const QList<QPair<QString, QString>>& entries)
{
    QByteArray json = R"({"result":1,"qqlist":[)";
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // The index fills %1 first. The two-string arg call then fills %2 and %3 in one pass, so a
        // percent sign inside a position or relation is not taken for a placeholder.
        json += (i ? "," : "")
                + QStringLiteral(R"({"dn":"1380000000%1","isYd":"1","number":"%2","relation":"%3"})")
                      .arg(i)
                      .arg(entries[i].first, entries[i].second)
                      .toUtf8();
    }
    return json + "]}";
}

} // namespace

// Signs in as a teacher but leaves opening the list to the test, so that replies can be
// registered, or the server stopped, before the first query goes out.
class FamilyNumbersTest : public FamilySchoolTest {
protected:
    void SetUp() override
    {
        FamilySchoolTest::SetUp();
        signInAsTeacher();
    }
    LoveViewController* openList()
    {
        list = new LoveViewController();
        nav = show(list);
        return list;
    }
    // The table is tested for null as well, since the wait may begin before it exists. A failed
    // ASSERT returns from this helper alone; the calling test runs on.
    void waitForRows(int rows)
    {
        ASSERT_TRUE(testsupport::waitUntil([&] { return list->tableView && list->loveDataArray.size() == rows; }));
        ASSERT_TRUE(testsupport::waitForIdle());
    }
    // Gives null when there is no such cell or it has another type. The tests use the result
    // unchecked, so waitForRows has to come first.
    NomelTableViewCell* row(int index)
    {
        return qobject_cast<NomelTableViewCell*>(
            list->tableView->cellForRowAtIndexPath(plat::IndexPath::forRow(index, 0)));
    }
    // Taps "添加"; answers the form it opened (none when it opened none).
    AddNumViewController* tapAdd()
    {
        // When no form was pushed the list is still on top, the cast to the form type fails, and
        // the caller gets null.
        list->addClick();
        return qobject_cast<AddNumViewController*>(nav->topViewController());
    }

    LoveViewController* list = nullptr;
    plat::NavigationController* nav = nullptr;
};

TEST_F(FamilyNumbersTest, TheListShowsEachNumberWithItsRowNumber)
{
    // The positions come as 2, 4, 1, neither sorted nor complete. Counting entries would suggest
    // 4, which is taken; the free position the form must find is 3.
    server.onCommand("query_familiarity_number",
                     StandInReply::json(numbersReply(
                         {{"2", "爸爸"}, {"4", "欧阳诸葛长名字的外婆婆婆婆婆婆婆婆婆婆"}, {"1", "妈妈🌸"}})));
    openList();
    EXPECT_EQ(list->title(), "亲情号码");
    waitForRows(3);
    EXPECT_EQ(row(0)->NumNameLable->text(), "爸爸");
    EXPECT_EQ(row(0)->NumTelLable->text(), "13800000000");
    // The row number is the row index plus one, here 2 + 1, and has nothing to do with the
    // position "1" this entry holds. The rows keep the order of the reply.
    EXPECT_EQ(row(2)->NumTelLableImageLabel->text(), "3");
    // The table is as tall as its content: three rows of 60 make 180.
    EXPECT_EQ(list->tableView->height(), 3 * 60);
    EXPECT_TRUE(savePicture("familyschool_family_numbers"));

    // The first free position, in order.
    AddNumViewController* form = tapAdd();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->title(), "新建");
    EXPECT_EQ(form->position, "3");
    EXPECT_EQ(form->editetype, "0");
    EXPECT_TRUE(form->nameField->isFirstResponder());

    // The edges of the search: an empty list gives 1, and so does a list holding nothing but 9,
    // because the search looks for the lowest gap and does not continue from the highest number.
    EXPECT_EQ(LoveViewController::firstFreePosition({}), "1");
    textItem odd;
    odd.number = "9";
    EXPECT_EQ(LoveViewController::firstFreePosition({odd}), "1");
}

TEST_F(FamilyNumbersTest, WithTheServiceStoppedTheListSaysSo)
{
    // Stopped before the list opens, so that its very first query fails.
    server.stop();
    openList();
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return LoadFailureNotice::textIn(list->view()) == "网络连接失败，请稍后重试"; }));
    // Waits for the passing messages to go, which leaves the lasting notice for the picture.
    ASSERT_TRUE(testsupport::waitUntil([&] { return shortMessages(list->view()).isEmpty(); }));
    EXPECT_TRUE(savePicture("familyschool_numbers_offline"));
}

TEST_F(FamilyNumbersTest, ASixthNumberIsRefused)
{
    server.onCommand("query_familiarity_number",
                     StandInReply::json(numbersReply({{"1", "a"}, {"2", "b"}, {"3", "c"}, {"4", "d"}, {"5", "e"}})));
    openList();
    waitForRows(5);
    // Null means the list stayed on top: with five numbers stored the form is not opened.
    EXPECT_EQ(tapAdd(), nullptr);
    // The alert reads as title, message and button joined by bars; the empty middle part means it
    // has no message.
    EXPECT_EQ(takeAlert(), "亲情号码不能超过5个||确定");
}

TEST_F(FamilyNumbersTest, TheFormChecksTrimmedTextAndSendsItTrimmed)
{
    server.onCommand("query_familiarity_number", StandInReply::json(numbersReply({{"1", "爸爸"}})));
    // The two replies are used in order: the first send is refused, the second one succeeds.
    server.onCommand("editteacherfamiliaritynumber", {StandInReply::json(R"({"result":0,"desc":"号码已存在"})"),
                                                      StandInReply::json(R"({"result":1})")});
    openList();
    waitForRows(1);
    AddNumViewController* form = tapAdd();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->position, "2");
    struct Case {
        QString name;
        QString tel;
        QString message;
    };
    // Blank means empty after trimming, for the name and the number alike. Trimming touches the
    // ends only, so the space inside "138 0000" counts as an illegal character, as do a leading
    // plus or minus.
    const QList<Case> cases{
        {" \t ", "13800000000", "内容不能为空，请填写！"},
        {"妈妈", "  ", "联系人号码不能为空，请填写！"},
        {"妈妈", "138 0000", "警告:含非法字符，请输入纯数字！"},
        {"妈妈", "+8613800000000", "警告:含非法字符，请输入纯数字！"},
        {"妈妈", "-1380", "警告:含非法字符，请输入纯数字！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        form->nameField->setText(c.name);
        form->numField->setText(c.tel);
        form->sendButton->tap();
        // Read straight after the tap with no waiting: these refusals are made in the form itself,
        // without asking the server.
        EXPECT_EQ(shortMessage(form->view()), c.message);
    }
    // Lets a request that was wrongly sent arrive before the check that there is none.
    ASSERT_TRUE(testsupport::waitForIdle());
    EXPECT_TRUE(server.requestsOf("editteacherfamiliaritynumber").isEmpty());

    form->nameField->setText("  妈妈 ");
    form->numField->setText(" 13911112222\t");
    ASSERT_TRUE(form->sendButton->tap());
    ASSERT_TRUE(testsupport::waitUntil([&] { return shortMessage(form->view()) == "号码已存在"; }));
    // A refusal by the service leaves the form open, so the same input can be sent again below.
    EXPECT_EQ(nav->topViewController(), form);
    const auto request = server.requestsOf("editteacherfamiliaritynumber").first();
    EXPECT_EQ(request.field("name"), "妈妈");
    EXPECT_EQ(request.field("tel"), "13911112222");
    EXPECT_EQ(request.field("position"), "2");
    // Type "0" adds a number; the delete in the next test sends "1" through the same command.
    EXPECT_EQ(request.field("type"), "0");
    EXPECT_TRUE(savePicture("familyschool_family_number_form"));

    ASSERT_TRUE(form->sendButton->tap());
    ASSERT_TRUE(testsupport::waitUntil([&] { return shortMessage(form->view()) == "新建成功"; }));
    // After a success the form leaves by itself and the list is on top again.
    ASSERT_TRUE(testsupport::waitUntil([&] { return nav->topViewController() == list; }));
    EXPECT_EQ(Global::shareInstance().creatView, "yes");
}

TEST_F(FamilyNumbersTest, EditDeleteAndDialActOnTheTappedRow)
{
    server.onCommand("query_familiarity_number", {StandInReply::json(numbersReply({{"1", "爸爸"}, {"4", "奶奶"}}))});
    openList();
    waitForRows(2);

    // Tapping A, closing its panel, then B: the panel acts on B.
    ASSERT_TRUE(list->tableView->tapRowAtIndexPath(plat::IndexPath::forRow(0, 0)));
    ASSERT_NE(list->selectMainNumView, nullptr);
    // The panel works on DataArray, which holds the number of the tapped row.
    EXPECT_EQ(list->DataArray, QStringList{"13800000000"});
    list->handleSingleTapFrom();
    EXPECT_EQ(list->selectMainNumView, nullptr);
    ASSERT_TRUE(list->tableView->tapRowAtIndexPath(plat::IndexPath::forRow(1, 0)));
    EXPECT_TRUE(savePicture("familyschool_family_number_panel"));

    // For dialling 0 is the success and 1 the refusal, the reverse of
    // editteacherfamiliaritynumber, where 1 is the success.
    server.onCommand("teacher_p2p_dial",
                     {StandInReply::json(R"({"result":1,"desc":"余额不足"})"), StandInReply::json(R"({"result":0})")});
    ASSERT_TRUE(list->dialButton->tap());
    ASSERT_TRUE(testsupport::waitUntil([&] { return shortMessage(list->view()) == "余额不足"; }));
    EXPECT_EQ(server.requestsOf("teacher_p2p_dial").first().field("tel"), "13800000001");
    ASSERT_TRUE(list->tableView->tapRowAtIndexPath(plat::IndexPath::forRow(1, 0)));
    ASSERT_TRUE(list->dialButton->tap());
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.requestsOf("teacher_p2p_dial").size() == 2; }));
    // A successful dial empties DataArray, so the row is tapped again before the next action.
    ASSERT_TRUE(testsupport::waitUntil([&] { return list->DataArray.isEmpty(); }));
    EXPECT_EQ(shortMessage(list->view()), "拨号成功");

    // Edit: the form for position 4, filled in.
    ASSERT_TRUE(list->tableView->tapRowAtIndexPath(plat::IndexPath::forRow(1, 0)));
    ASSERT_TRUE(list->editButton->tap());
    auto* form = qobject_cast<AddNumViewController*>(nav->topViewController());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->title(), "编辑");
    // The position comes from the entry, not from its place in the list, where it is the second
    // row.
    EXPECT_EQ(form->position, "4");
    EXPECT_EQ(form->nameField->text(), "奶奶");
    EXPECT_EQ(form->numField->text(), "13800000001");
    EXPECT_EQ(list->selectMainNumView, nullptr);
    form->onBack();
    ASSERT_EQ(nav->topViewController(), list);
    waitForRows(2);

    // Delete: the list is read again once the service answered, and then no
    // longer holds the number.
    server.clearRequests();
    // The reply is held back to create the moment in which the delete has been sent but not
    // answered.
    server.onCommand("editteacherfamiliaritynumber", StandInReply::json(R"({"result":1})").heldBack());
    server.onCommand("query_familiarity_number", StandInReply::json(numbersReply({{"1", "爸爸"}})));
    ASSERT_TRUE(list->tableView->tapRowAtIndexPath(plat::IndexPath::forRow(1, 0)));
    ASSERT_TRUE(list->deleteButton->tap());
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.heldCount() == 1; }));
    // Runs what is already queued, so a reload started too early would show up in the next check.
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_TRUE(server.requestsOf("query_familiarity_number").isEmpty());
    server.releaseHeld();
    const auto deleted = server.requestsOf("editteacherfamiliaritynumber").first();
    EXPECT_EQ(deleted.field("type"), "1");
    EXPECT_EQ(deleted.field("position"), "4");
    EXPECT_EQ(deleted.field("name"), "奶奶");
    waitForRows(1);
    EXPECT_EQ(row(0)->NumNameLable->text(), "爸爸");
    // A successful delete shows no message of its own; the one from the dial above may still be on
    // screen.
    EXPECT_TRUE(shortMessage(list->view()).isEmpty() || shortMessage(list->view()) == "拨号成功");

    // A refused delete says why; a failed one says "通讯失败".
    server.onCommand("editteacherfamiliaritynumber",
                     {StandInReply::json(R"({"result":0,"desc":"删除失败"})"), StandInReply::json("{}", 500)});
    ASSERT_TRUE(list->tableView->tapRowAtIndexPath(plat::IndexPath::forRow(0, 0)));
    ASSERT_TRUE(list->deleteButton->tap());
    ASSERT_TRUE(testsupport::waitUntil([&] { return shortMessage(list->view()) == "删除失败"; }));
    waitForRows(1);
    ASSERT_TRUE(list->tableView->tapRowAtIndexPath(plat::IndexPath::forRow(0, 0)));
    ASSERT_TRUE(list->deleteButton->tap());
    ASSERT_TRUE(testsupport::waitUntil([&] { return shortMessage(list->view()) == "通讯失败"; }));
}

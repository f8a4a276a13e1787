/*
 * Checks reply parsing, emoji codes in a cell, a notice row with fixed content, and a tabbed
 * screen whose tabs depend on who is signed in. The first three tests call their classes directly,
 * while the last two sign in and show the screen. On that screen the selected tab decides the send
 * type and which table exists, and a box opened from a row takes its settings from there.
 */
#include "FamilySchoolTest.h"

#include "familyschool/FavoritedCell.h"
#include "familyschool/LoveViewController.h"
#include "familyschool/MessageCenterNotiTableViewCell.h"
#include "familyschool/NomelTableViewCell.h"
#include "familyschool/NoticeNum.h"
#include "familyschool/SubParentViewController.h"
#include "familyschool/labelInHomeworkCell.h"
#include "familyschool/parentMainViewController.h"

#include "emoji/InputContentInChatViewManger.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/TableView.h"

#include <QJsonDocument>

using testsupport::StandInReply;

// Adds nothing to the base fixture. The tests sign in for themselves, because the role differs
// between them and some need none.
class OlderScreensTest : public FamilySchoolTest {};

TEST_F(OlderScreensTest, ANoticeCountReplyKeepsWhatItHasAndLeavesTheRestEmpty)
{
    // The reply mixes what a server may send: counts as numbers and as strings, a null, and a
    // notice_count that is absent altogether.
    const QVariant reply = QJsonDocument::fromJson(R"({"result":1,"desc":"","homemsg_count":3,"jobmsg_count":"0",
        "safemsg_count":null,"homework_count":"2","score_count":1,"remark_count":"5"})")
                               .toVariant();
    const NoticeNum counts = NoticeNum::fromDict(reply);
    // Numbers and strings both end up as plain text, so 1 becomes "1" and 3 becomes "3", without
    // decimals.
    EXPECT_EQ(counts.result, "1");
    EXPECT_EQ(counts.homemsg_count, "3");
    EXPECT_EQ(counts.homework_count, "2");
    EXPECT_EQ(counts.remark_count, "5");
    // An absent key and a null both give an empty string and not "0", so a count that was not
    // given can be told from a count of zero.
    EXPECT_TRUE(counts.notice_count.isEmpty());
    EXPECT_TRUE(counts.safemsg_count.isEmpty());
    // A value that is not a map gives an object with empty fields instead of failing.
    EXPECT_TRUE(NoticeNum::fromDict(QVariant(QStringLiteral("不是字典"))).result.isEmpty());

    // The same rules hold here: the integer 7 is read as text, and tel, which is not given, stays
    // empty.
    const textItemq item = textItemq::fromDict(QVariantMap{{"id", 7}, {"name", "李明"}, {"order_status", "1"}});
    EXPECT_EQ(item.id, "7");
    EXPECT_EQ(item.name, "李明");
    EXPECT_EQ(item.order_status, "1");
    EXPECT_TRUE(item.tel.isEmpty());
}

TEST_F(OlderScreensTest, TheFavouritesCellReplacesKnownParenthesisedCodesOnly)
{
    // The codes are looked up in a shared instance and not in the cell, so the table has to be set
    // before the cell analyses a text.
    InputContentInChatViewManger::sharedInstance().setGlobal_TopicEmoji(
        EmojiTable(EmojiTable::Entries{{"(#微笑)", "[1]"}, {"(#谢谢)", "[17]"}}));
    FavoritedCell cell(plat::TableViewCellStyle::Default, "Cell");
    struct Case {
        QString text;
        QString shown;
    };
    // The cases cover a code that occurs twice, an unknown code next to a known one, a known name
    // without its round parentheses, and a real emoji. Only the complete known codes may change.
    const QList<Case> cases = {
        {"(#微笑)好的(#微笑)", "[1]好的[1]"},
        {"(#谢谢)老师(#未知)", "[17]老师(#未知)"},
        {"#微笑 和 [#微笑] 不是", "#微笑 和 [#微笑] 不是"},
        {"没有表情😀", "没有表情😀"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cell.analyze(c.text), c.shown) << c.text.toStdString();

    // The content passes through the same replacement as analyze(), so its code comes out as [1],
    // while name and time are shown as given.
    cell.setCurrentData({{"contentUserName", "欧阳诸葛长名字老师"},
                         {"content", "周五下午家长会(#微笑)，请准时到校参加，会后领取孩子的期中试卷并签字带回。"},
                         {"time", "2024-05-02 10:00"}});
    EXPECT_EQ(cell.name->text(), "欧阳诸葛长名字老师");
    EXPECT_EQ(cell.content->text(), "周五下午家长会[1]，请准时到校参加，会后领取孩子的期中试卷并签字带回。");
    EXPECT_EQ(cell.time->text(), "2024-05-02 10:00");
    // The layout follows the measured text: the time sits 1 below the content, and the head moves
    // down by half of what the content grows. A content height of 40 puts the head at (40 + 50 -
    // 30) / 2 = 30.
    EXPECT_EQ(cell.time->frame().top(), cell.content->frame().bottom() + 1);
    EXPECT_EQ(cell.head->frame().top(), (cell.content->height() + 50 - 30) / 2);
}

TEST_F(OlderScreensTest, TheNoticeRowShowsItsSampleWhateverItIsGiven)
{
    // An empty map and a filled one must give the same row, which shows that the texts do not come
    // from the argument.
    for (const QVariantMap& given : {QVariantMap{}, QVariantMap{{"name", "别的名字"}, {"content", "别的内容"}}}) {
        MessageCenterNotiTableViewCell cell(plat::TableViewCellStyle::Default, "Cell");
        cell.setInfo(given);
        EXPECT_EQ(cell.m_timeLab->text(), "今天");
        EXPECT_EQ(cell.m_accurateLab->text(), "14:30");
        EXPECT_EQ(cell.m_content->text(), "学校通知:下周一进行全校大扫除,请各位家长为孩子准备好抹布");
        EXPECT_EQ(cell.m_platformLab->text(), "来自Pelmo平台");
        // The map handed over is not kept in the cell either.
        EXPECT_TRUE(cell.info.isEmpty());
    }
}

TEST_F(OlderScreensTest, ATeacherGetsThreeTabsWhoseRowsOpenTheBoxes)
{
    // The sign-in precedes the screen because the role decides its tabs: three for a teacher, one
    // for a parent.
    signInAsTeacher();
    server.onCommand("query_familiarity_number",
                     StandInReply::json(
                         R"({"result":1,"qqlist":[{"dn":"13800000000","isYd":"1","number":"1","relation":"爸爸"}]})"));
    server.onCommand("send_box", StandInReply::json(R"({"result":1,"msglist":[]})"));
    auto* screen = new parentMainViewController();
    plat::NavigationController* nav = show(screen);
    EXPECT_EQ(screen->title(), "家校互动");
    EXPECT_EQ(screen->tabBarItem()->title(), "家校圈");
    ASSERT_EQ(screen->tabButtons.size(), 3);
    EXPECT_EQ(screen->sendType, "2");
    ASSERT_NE(screen->parentTableView, nullptr);
    // Reads the title of a row in section 0 whose cell is a NomelTableViewCell. The row has to
    // exist, as the cell is used directly.
    auto title = [](plat::TableView* table, int row) {
        return qobject_cast<NomelTableViewCell*>(table->cellForRowAtIndexPath(plat::IndexPath::forRow(row, 0)))
            ->titleLable->text();
    };
    EXPECT_EQ(title(screen->parentTableView, 0), "发互动");
    EXPECT_EQ(title(screen->parentTableView, 2), "互动收藏");
    EXPECT_TRUE(savePicture("familyschool_three_tabs"));

    // Only the selected tab has a table. Switching resets the previous tab's pointer to null, so a
    // table pointer must be fetched again after a switch.
    ASSERT_TRUE(screen->tabButtons[1]->tap());
    EXPECT_EQ(screen->sendType, "1");
    EXPECT_EQ(screen->parentTableView, nullptr);
    ASSERT_NE(screen->officeTableView, nullptr);
    EXPECT_EQ(title(screen->officeTableView, 0), "发办公");
    ASSERT_TRUE(screen->officeTableView->tapRowAtIndexPath(plat::IndexPath::forRow(0, 0)));
    auto* box = qobject_cast<SubParentViewController*>(nav->topViewController());
    ASSERT_NE(box, nullptr);
    // The box takes its type from the office tab, where sendType is "1"; opened from the first tab
    // it would start from "2".
    EXPECT_EQ(box->queryType(), "1");
    EXPECT_EQ(box->commandType(), "send_box");
    EXPECT_EQ(box->sendType(), "1");
    // The box is removed without animation, so the tabbed screen is on top again before its next
    // tab is tapped.
    nav->popViewControllerAnimated(false);

    // The numbers tab: an add row above the numbers.
    ASSERT_TRUE(screen->tabButtons[2]->tap());
    ASSERT_NE(screen->numbers, nullptr);
    EXPECT_EQ(screen->officeTableView, nullptr);
    // The numbers come from the server after the tab is opened, so the rows are counted only once
    // the one number of the reply has arrived.
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->numbers->loveDataArray.size() == 1; }));
    plat::TableView* numbers = screen->numbers->tableView;
    ASSERT_NE(numbers, nullptr);
    // The add row takes index 0, so number i is shown in row i + 1, and one number makes two rows.
    EXPECT_EQ(numbers->numberOfRowsInSection(0), 2);
    auto* add = qobject_cast<NomelTableViewCell*>(numbers->cellForRowAtIndexPath(plat::IndexPath::forRow(0, 0)));
    EXPECT_EQ(add->NumtitleLable->text(), "添加亲情号码");
    auto* first = qobject_cast<NomelTableViewCell*>(numbers->cellForRowAtIndexPath(plat::IndexPath::forRow(1, 0)));
    // The name label shows the reply's relation field.
    EXPECT_EQ(first->NumNameLable->text(), "爸爸");
    EXPECT_EQ(first->NumTelLableImageLabel->text(), "1");
    EXPECT_TRUE(savePicture("familyschool_three_tabs_numbers"));
    // Row 1 is the first number, and tapping it brings up selectNumView.
    ASSERT_TRUE(numbers->tapRowAtIndexPath(plat::IndexPath::forRow(1, 0)));
    EXPECT_NE(screen->numbers->selectNumView, nullptr);
}

TEST_F(OlderScreensTest, AParentGetsTheParentTabAlone)
{
    signInAsParent();
    auto* screen = new parentMainViewController();
    show(screen);
    // The parent's single tab is selected from the start: its table exists without a tap.
    EXPECT_EQ(screen->tabButtons.size(), 1);
    EXPECT_NE(screen->parentTableView, nullptr);
}

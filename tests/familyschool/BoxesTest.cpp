#include "FamilySchoolTest.h"

#include "familyschool/DetailParentViewController.h"
#include "familyschool/ShowChatTableViewCell.h"
#include "familyschool/SubParentViewController.h"
#include "familyschool/TSLocateView.h"

#include "app/screens/LoadFailureNotice.h"

#include "platform/foundation/Values.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/TextField.h"
#include "tests/support/Waits.h"

#include <QDate>

using testsupport::StandInReply;

namespace {

// The two messages differ where the screens branch: the first has no web address, while the second
// has one, a sender too long for its line and a closing sentence that the detail screen replaces.
const QByteArray kInbox = R"({"result":1,"desc":"","msglist":[
  {"msg_id":"31","content":"明天上午九点在操场集合，请穿校服🏫。","timestamp":"2024-05-06 18:20:11",
   "sendername":"王老师","sendUserId":"4711","senderid":"4711","msg_type":"7","cnt":"1","weburl":null},
  {"msg_id":"30","content":"本周作业：语文第三单元练习册，数学口算二十道。请家长签字。请登录Qorvi手机客户端查看",
   "timestamp":"2024-05-05 09:02:45","sendername":"欧阳诸葛长名字老师测试超长的名字","sendUserId":"4712",
   "senderid":"4712","msg_type":"14","cnt":"2","weburl":"http://example.invalid/hw/30"}]})";

// The form of the month field in the requests: four digits for the year and two for the month, as
// in 202405.
QString thisMonth()
{
    return QDate::currentDate().toString("yyyyMM");
}

} // namespace

class BoxesTest : public FamilySchoolTest {
protected:
    void SetUp() override
    {
        FamilySchoolTest::SetUp();
        signInAsParent();
    }
    // Register the server's replies before calling this, since showing the box starts its loading.
    // The command and query type are set before show() for the same reason.
    SubParentViewController* openBox(const QString& command, const QString& queryType = "2")
    {
        box = new SubParentViewController();
        box->setCommandType(command);
        box->setQueryType(queryType);
        nav = show(box);
        return box;
    }
    // Gives null when the table has no cell for the row at the moment, or one of another type.
    ShowChatTableViewCell* row(int index)
    {
        return qobject_cast<ShowChatTableViewCell*>(
            box->shouTableView->cellForRowAtIndexPath(plat::IndexPath::forRow(index, 0)));
    }

    SubParentViewController* box = nullptr;
    plat::NavigationController* nav = nullptr;
};

TEST_F(BoxesTest, TheInboxListsThisMonthWithTheSenderAndOpensTheDetail)
{
    server.onCommand("receive_box", StandInReply::json(kInbox));
    openBox("receive_box");
    EXPECT_EQ(box->title(), "家校互动");
    // Rows alone would not do: they may come from the first of the two opening loads while the
    // second is still on its way.
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return server.requestsOf("receive_box").size() == 2 && box->rowCount() == 2; }));
    for (const auto& request : server.requestsOf("receive_box")) {
        EXPECT_EQ(request.field("month"), thisMonth());
        EXPECT_EQ(request.field("msgid"), "0");
        EXPECT_EQ(request.field("page_size"), "25");
        EXPECT_EQ(request.field("query_type"), "2");
    }
    ASSERT_TRUE(testsupport::waitForIdle());
    ASSERT_NE(row(0), nullptr);
    // Go by the content here: timeLable carries the sender and sendLable the time.
    EXPECT_EQ(row(0)->timeLable->text(), "来自:王老师");
    EXPECT_EQ(row(0)->sendLable->text(), "2024-05-06 18:20:11");
    EXPECT_EQ(row(1)->timeLable->text(), "来自:欧阳诸葛长名字老师测试超长的名字");
    // The sender stops before the time on the same line.
    EXPECT_LE(row(1)->timeLable->frame().right(), row(1)->sendLable->frame().left());
    EXPECT_TRUE(savePicture("familyschool_inbox"));

    ASSERT_TRUE(box->shouTableView->tapRowAtIndexPath(plat::IndexPath::forRow(1, 0)));
    // Row 1 tells a right choice from a wrong one: type 14 and sender 4712 belong to it, while row
    // 0 has 7 and 4711.
    auto* detail = qobject_cast<DetailParentViewController*>(nav->topViewController());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->commandType, "receive_box");
    EXPECT_EQ(detail->msgType, "14");
    EXPECT_EQ(detail->receiveId, "4712");
    EXPECT_EQ(detail->url, "http://example.invalid/hw/30");
    // The sentence about signing in on the phone is replaced by "点击查看", and that is the text's one
    // link.
    EXPECT_TRUE(detail->content.endsWith("请家长签字。点击查看"));
    ASSERT_EQ(detail->bigContentLabel->links().size(), 1);
    // Coming back asks for the box again.
    const int before = int(server.requestsOf("receive_box").size());
    nav->popViewControllerAnimated(false);
    EXPECT_TRUE(testsupport::waitUntil([&] { return server.requestsOf("receive_box").size() == before + 1; }));
}

TEST_F(BoxesTest, TheMonthSheetChangesTheMonthAndCancelKeepsIt)
{
    server.onCommand("send_box", StandInReply::json(R"({"result":1,"msglist":[]})"));
    openBox("send_box", "1");
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.requestsOf("send_box").size() == 2; }));
    ASSERT_NE(box->monthItem, nullptr);

    // Has to listen before the sheet is used. The object posted is the chosen month, or an empty
    // string when the sheet is cancelled.
    Posts months(MonthChangedNotification);
    box->showMonthSheet();
    auto* sheet = box->view()->findChild<TSLocateView*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->Year, QStringLiteral("%1年").arg(QDate::currentDate().year()));
    EXPECT_EQ(sheet->Month, QStringLiteral("%1月").arg(QDate::currentDate().month()));
    EXPECT_TRUE(savePicture("familyschool_month_sheet"));
    // The row comes first, then the column, both from 0: years run from the newest down, so row 1
    // is last year, and row 2 of the months is March.
    ASSERT_TRUE(sheet->locatePicker->pickRow(1, 0)); // last year
    ASSERT_TRUE(sheet->locatePicker->pickRow(2, 1)); // March
    ASSERT_TRUE(sheet->locateButton->tap());
    // The posted month has two digits and the title drops the zero: in 2024 this gives 202303 and
    // "2023年3月".
    const QString march = QStringLiteral("%1").arg(QDate::currentDate().year() - 1) + "03";
    ASSERT_EQ(months.objects, QVariantList{march});
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.requestsOf("send_box").size() == 3; }));
    EXPECT_EQ(server.requestsOf("send_box").last().field("month"), march);
    EXPECT_EQ(box->month(), march);
    EXPECT_EQ(box->monthItem->title(), QStringLiteral("%1年3月").arg(QDate::currentDate().year() - 1));

    box->showMonthSheet();
    sheet = nullptr;
    // The first sheet may still be a child of the view while it goes away, and findChild could
    // return it. The one that accepts touches is the new one.
    for (TSLocateView* shown : box->view()->findChildren<TSLocateView*>())
        if (shown->isUserInteractionEnabled())
            sheet = shown;
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->Month, "3月");
    ASSERT_TRUE(sheet->cancelButton->tap());
    // Cancelling posts as well, and the box has to take the empty string as "no change" rather
    // than as a month.
    EXPECT_EQ(months.objects.last(), QVariant(QString("")));
    // That no request went out can only be told once pending work is done.
    ASSERT_TRUE(testsupport::waitForIdle());
    EXPECT_EQ(box->month(), march);
    EXPECT_EQ(server.requestsOf("send_box").size(), 3);
    EXPECT_TRUE(box->view()->findChildren<TSLocateView*>().isEmpty());
}

TEST_F(BoxesTest, TheMonthSheetOffersYearsDownTo2001AndSelectsTheGivenMonth)
{
    const int year = QDate::currentDate().year();
    // Never shown: the selection has to come from the constructor's month alone.
    TSLocateView november("选择月份", QStringLiteral("%1").arg(year - 2) + "11");
    EXPECT_EQ(november.provinces.first(), QStringLiteral("%1年").arg(year));
    EXPECT_EQ(november.provinces.last(), "2001年");
    EXPECT_EQ(november.cities.size(), 12);
    EXPECT_EQ(november.Year, QStringLiteral("%1年").arg(year - 2));
    EXPECT_EQ(november.Month, "11月");
    Posts months(MonthChangedNotification);
    // Confirming untouched wheels must give back the month passed in, after the way through "11月"
    // and back.
    november.locate();
    EXPECT_EQ(months.objects, QVariantList{QStringLiteral("%1").arg(year - 2) + "11"});
    // Outside the offered years: the nearest row.
    TSLocateView old("选择月份", "199002");
    // Only the year is moved to the nearest row; the month of 199002 stays February.
    EXPECT_EQ(old.Year, "2001年");
    EXPECT_EQ(old.Month, "2月");
}

TEST_F(BoxesTest, ASearchWithoutMatchesSaysSoAndALaterListCoversIt)
{
    // In the order of use: two lists for the opening, a null list for the search, and a full one
    // for the search without words. Null has to count as an empty list.
    server.onCommand("receive_box", {StandInReply::json(kInbox), StandInReply::json(kInbox),
                                     StandInReply::json(R"({"result":1,"msglist":null})"), StandInReply::json(kInbox)});
    openBox("receive_box");
    // Both loads answered and handled: a late list would cover the search's.
    ASSERT_TRUE(server.waitForCommandHandled("receive_box", 2));
    ASSERT_EQ(box->rowCount(), 2);
    box->searchField->typeText("运动会");
    ASSERT_TRUE(box->searchButton->tap());
    // Checked without a wait: the tap itself empties the list, before the server has answered.
    EXPECT_EQ(box->rowCount(), 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return box->emptyPanel != nullptr; }));
    EXPECT_EQ(server.requestsOf("receive_box").last().field("keystring"), "运动会");
    const auto labels = box->emptyPanel->findChildren<plat::Label*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.first()->text(), "搜索结果为空");
    EXPECT_TRUE(savePicture("familyschool_search_empty"));

    box->searchField->setText(QString());
    ASSERT_TRUE(box->searchButton->tap());
    ASSERT_TRUE(testsupport::waitUntil([&] { return box->rowCount() == 2; }));
    // The panel may go a moment later than the rows arrive, so it gets its own wait.
    EXPECT_TRUE(testsupport::waitUntil([&] { return box->emptyPanel.isNull(); }));
}

// A list asked for before the search and answered after it (the two loads
// of the opening, a pull, a month change) is dropped: the search's "nothing
// found" stays under the words typed.
enum class LateList { OpeningLoads, Pull, MonthChange };

// One test body runs for each way in which an old list can still be under way.
class LateListTest : public BoxesTest, public ::testing::WithParamInterface<LateList> {};

TEST_P(LateListTest, AListAnsweredAfterASearchTypedMeanwhileNeverCoversIt)
{
    const StandInReply empty = StandInReply::json(R"({"result":1,"msglist":null})");
    // The server takes the request but keeps the answer until releaseHeld(), which fixes the order
    // of the answers without relying on timing.
    const StandInReply late = StandInReply::json(kInbox).heldBack();
    const StandInReply inbox = StandInReply::json(kInbox);
    const bool opening = GetParam() == LateList::OpeningLoads;
    // For the opening both first loads are held. Otherwise these are answered normally and the
    // third request, from the pull or the month change, is held. The last reply is the search's in
    // either case.
    const QList<StandInReply> replies =
        opening ? QList<StandInReply>{late, late, empty} : QList<StandInReply>{inbox, inbox, late, empty};
    server.onCommand("receive_box", replies);
    openBox("receive_box");
    if (!opening) {
        ASSERT_TRUE(server.waitForCommandHandled("receive_box", 2));
        ASSERT_EQ(box->rowCount(), 2);
    }
    if (GetParam() == LateList::Pull)
        box->refreshView->beginRefreshing();
    if (GetParam() == LateList::MonthChange) {
        box->showMonthSheet();
        auto* sheet = box->view()->findChild<TSLocateView*>();
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(sheet->locatePicker->pickRow(2, 1)); // March
        ASSERT_TRUE(sheet->locateButton->tap());
    }
    // The search must not start earlier: replies go out in order of arrival, so it could receive
    // the held list and leave the empty one to the old request.
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.heldCount() == (opening ? 2 : 1); }));

    ASSERT_TRUE(box->searchField->tap());
    box->searchField->typeText("运动会");
    ASSERT_TRUE(box->searchButton->tap());
    // The old lists are still held here, so the panel can only come from the search's own answer.
    ASSERT_TRUE(testsupport::waitUntil([&] { return box->emptyPanel != nullptr; }));
    server.releaseHeld();
    // Without this wait the checks below could pass merely because the late list had not arrived
    // yet.
    ASSERT_TRUE(server.waitForReplies(int(replies.size())));

    EXPECT_EQ(box->rowCount(), 0);
    ASSERT_NE(box->emptyPanel, nullptr);
    EXPECT_TRUE(box->emptyPanel->isVisible());
    const auto labels = box->emptyPanel->findChildren<plat::Label*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.first()->text(), "搜索结果为空");
    EXPECT_EQ(box->searchField->text(), "运动会");
    // Dropping a list must still end its pull, or the header would keep turning. The view is
    // tested for null first.
    EXPECT_FALSE(box->refreshView && box->refreshView->isRefreshing());
    // The search has to carry the month the box holds now, which counts after the month change.
    EXPECT_EQ(server.requestsOf("receive_box").last().field("month"), box->month());
    if (opening) {
        EXPECT_TRUE(savePicture("familyschool_search_empty_after_late_lists"));
    }
}

INSTANTIATE_TEST_SUITE_P(BoxesTest, LateListTest,
                         ::testing::Values(LateList::OpeningLoads, LateList::Pull, LateList::MonthChange),
                         [](const ::testing::TestParamInfo<LateList>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must differ. The return after the switch serves a
                             // value without a case.
                             switch (info.param) {
                             case LateList::OpeningLoads:
                                 return std::string("OpeningLoads");
                             case LateList::Pull:
                                 return std::string("Pull");
                             case LateList::MonthChange:
                                 return std::string("MonthChange");
                             }
                             return std::string();
                         });

TEST_F(BoxesTest, ARefusedOrFailedLoadEndsThePull)
{
    // After the two opening loads come a refusal that gives a reason and then a plain server
    // error, one for each pull below.
    server.onCommand("receive_box", {StandInReply::json(kInbox), StandInReply::json(kInbox),
                                     StandInReply::json(R"({"result":0,"desc":"暂无权限"})"),
                                     StandInReply::json("{}", 500), StandInReply::json(kInbox)});
    openBox("receive_box");
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return box->rowCount() == 2 && server.requestsOf("receive_box").size() == 2; }));
    ASSERT_TRUE(testsupport::waitForIdle());

    box->refreshView->beginRefreshing();
    // Read right after the call, with no wait: the flag has to be up before any answer.
    EXPECT_TRUE(box->reloading);
    ASSERT_TRUE(testsupport::waitUntil([&] { return plat::AlertView::current() != nullptr; }));
    // The alert reads as title, text and buttons joined by "|"; the text is the "desc" of the
    // refusal.
    EXPECT_EQ(takeAlert(), "获取数据失败|暂无权限|确定");
    EXPECT_FALSE(box->refreshView->isRefreshing());
    EXPECT_FALSE(box->reloading);
    EXPECT_EQ(box->rowCount(), 2);

    box->refreshView->beginRefreshing();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !box->refreshView->isRefreshing(); }));
    EXPECT_EQ(box->rowCount(), 2);
    // An answer with status 500 brings no reason, so the pull just ends, without an alert and with
    // the rows kept.
    EXPECT_EQ(takeAlert(), "<none>");
}

TEST_F(BoxesTest, WithTheServiceStoppedTheBoxSaysSoAndKeepsItsRows)
{
    server.onCommand("receive_box", StandInReply::json(kInbox));
    openBox("receive_box");
    ASSERT_TRUE(testsupport::waitUntil([&] { return box->rowCount() == 2 && row(0) != nullptr; }));
    ASSERT_TRUE(testsupport::waitForIdle());
    // Stopped only when the rows are in and nothing is pending, so that the pull is the request
    // that fails.
    server.stop();
    box->refreshView->beginRefreshing();
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return shortMessages(box->view()).contains("网络连接失败，请稍后重试"); }));
    EXPECT_FALSE(box->refreshView->isRefreshing());
    EXPECT_EQ(box->rowCount(), 2);
    EXPECT_NE(row(1), nullptr);
    // While there are rows, the failure appears only as a short message; the notice inside the
    // table is for a box with nothing to show.
    EXPECT_EQ(LoadFailureNotice::textIn(box->shouTableView), "");

    // Opened with the service away: the text where the messages would be.
    auto* empty = new SubParentViewController();
    empty->setCommandType("receive_box");
    empty->setQueryType("2");
    nav->pushViewController(empty, false);
    // The table pointer is tested first, as the wait may begin before the view is built.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return empty->shouTableView && LoadFailureNotice::textIn(empty->shouTableView) == "网络连接失败，请稍后重试";
    }));
    // The short message leaves by itself; the picture waits for that, so that it shows the notice
    // alone.
    ASSERT_TRUE(testsupport::waitUntil([&] { return shortMessages(empty->view()).isEmpty(); }));
    EXPECT_TRUE(savePicture("familyschool_box_offline"));
}

TEST_F(BoxesTest, FavouritesAreSearchedWithTheListingCommandAndRemovedAfterALongPress)
{
    const QByteArray favourites = R"({"favoritelist":[
        {"id":"f1","content":"周五下午家长会","favorite_at":"2024-05-02 10:00","content_user_name":"王老师"},
        {"id":"f2","content":"请带好水彩笔🎨","favorite_at":"2024-05-01 09:00","content_user_name":"李老师","x":1}]})";
    server.onCommand("iclass_favorite_list", StandInReply::json(favourites));
    // The server never sees "fav_box": the box sends iclass_favorite_list instead, and it offers
    // no month to choose.
    openBox("fav_box", QString());
    EXPECT_EQ(box->title(), "我的收藏");
    EXPECT_EQ(box->monthItem, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return box->rowCount() == 2; }));
    ASSERT_TRUE(testsupport::waitForIdle());
    // A favourite shows the bare name, without the "来自:" of the inbox.
    EXPECT_EQ(row(1)->timeLable->text(), "李老师");
    EXPECT_EQ(row(1)->sendLable->text(), "2024-05-01 09:00");
    EXPECT_EQ(server.requestsOf("iclass_favorite_list").first().field("currentuserid"), "5001");
    EXPECT_TRUE(savePicture("familyschool_favourites"));

    // A tap on a favourite opens nothing.
    box->shouTableView->tapRowAtIndexPath(plat::IndexPath::forRow(0, 0));
    EXPECT_EQ(nav->topViewController(), box);

    // The search asks the favourites listing with the keyword.
    server.clearRequests();
    box->searchField->typeText("家长会");
    ASSERT_TRUE(box->searchButton->tap());
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(server.lastRequest().field("commandtype"), "iclass_favorite_list");
    // The words travel in "keyword" here, while the inbox search sends them in "keystring".
    EXPECT_EQ(server.lastRequest().field("keyword"), "家长会");

    // Taken once in the table's own coordinates and used for all three presses; index 1 is the
    // favourite f2.
    const QPoint onRow2 = box->shouTableView->rectForRowAtIndexPath(plat::IndexPath::forRow(1, 0)).center();
    // In these answers 0 means done and 1 means failed, the reverse of the "result" in the boxes,
    // where 1 is success.
    server.onCommand("iclass_favorite_del", {StandInReply::json(R"({"code":1})"), StandInReply::json(R"({"code":0})")});
    ASSERT_TRUE(plat::pressAt(box->shouTableView, onRow2, 600));
    // The number is the button to press: 0 cancels, so no request may follow, and 1 confirms.
    EXPECT_EQ(takeAlert(0), "温馨提示|你确定要取消收藏吗?|取消,确定");
    ASSERT_TRUE(testsupport::waitForIdle());
    EXPECT_TRUE(server.requestsOf("iclass_favorite_del").isEmpty());

    ASSERT_TRUE(plat::pressAt(box->shouTableView, onRow2, 600));
    EXPECT_EQ(takeAlert(1), "温馨提示|你确定要取消收藏吗?|取消,确定");
    ASSERT_TRUE(testsupport::waitUntil([&] { return !shortMessage(box->view()).isEmpty(); }));
    EXPECT_EQ(shortMessage(box->view()), "通讯失败");
    EXPECT_EQ(server.requestsOf("iclass_favorite_del").last().field("favoriteid"), "f2");

    // A removal that succeeds makes the box load its list again, which shows as one request more
    // than this.
    const int loads = int(server.requestsOf("iclass_favorite_list").size());
    ASSERT_TRUE(plat::pressAt(box->shouTableView, onRow2, 600));
    takeAlert(1);
    EXPECT_TRUE(testsupport::waitUntil([&] { return server.requestsOf("iclass_favorite_list").size() == loads + 1; }));
    // Below the last row is no row.
    EXPECT_FALSE(plat::pressAt(box->shouTableView, QPoint(100, 400), 600) && plat::AlertView::current());
}

#include "FamilySchoolTest.h"

#include "familyschool/FamilySchoolTableViewBaseCell.h"
#include "familyschool/FamilySchoolViewController.h"
#include "familyschool/ListSearchHeaderView.h"
#include "familyschool/MessageNotifications.h"
#include "familyschool/SMSDetailViewController.h"
#include "familyschool/SearchViewController.h"
#include "familyschool/TSLocateView.h"

#include "app/screens/LoadFailureNotice.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "tests/support/Waits.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using testsupport::StandInReply;

namespace {

// A page of `count` messages with ids from `firstId` down; every third has
// a long text, the first a long name and an emoji.
QByteArray page(int count, int firstId, const QString& word = QStringLiteral("通知"))
{
    // Ids fall by one, so a page ends at firstId - count + 1 and the next one starts at firstId -
    // count: page(25, 500) runs from 500 to 476, and page(3, 475) continues it without gap or
    // overlap. A count of 0 gives an empty msglist that still has result 1, which is a successful
    // answer without messages.
    QJsonArray list;
    for (int i = 0; i < count; ++i) {
        const int id = firstId - i;
        // The remainder 1 puts the long text in rows 1, 4, 7 and so on. Row 0 then has a long name
        // with a short text, row 1 a short name with a long text, and row 2 is short in both, so
        // the effect of name and text on the height can be measured apart.
        const QString content = i % 3 == 1 ? QStringLiteral("%1%2：本周五下午三点召开家长会，请各位家长准时到校参加，"
                                                            "会后请到班级领取孩子的期中试卷并签字带回。🎒")
                                                 .arg(word)
                                                 .arg(id)
                                           : QStringLiteral("%1%2：明天带彩笔✏️").arg(word).arg(id);
        // The day is 10 + i % 18, which stays within 10 to 27: two digits without padding, and a
        // valid date however long the page is.
        list.append(QJsonObject{
            {"msg_id", QString::number(id)},
            {"content", content},
            {"timestamp", QStringLiteral("2024-05-%1 08:30:00").arg(10 + i % 18)},
            {"sendername", i == 0 ? QStringLiteral("欧阳诸葛长名字老师测试超长的名字😀") : QStringLiteral("王老师")},
            {"sendUserId", "4711"},
            {"senderid", "4711"},
            {"msg_type", "7"},
            {"receiver",
             i == 0 ? QStringLiteral("李明家长,张🌸家长,欧阳诸葛长名字家长测试") : QStringLiteral("李明家长")},
            {"cnt", "1"}});
    }
    return QJsonDocument(QJsonObject{{"result", 1}, {"desc", ""}, {"msglist", list}}).toJson(QJsonDocument::Compact);
}

QString thisMonth()
{
    // MM is the zero-padded month, so May 2024 gives 202405. In lower case it would mean minutes.
    return QDate::currentDate().toString("yyyyMM");
}

} // namespace

// list and nav are null until open() has run, so table() and the checks that go through list need
// it first.
class MessagesTabTest : public FamilySchoolTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up before the sign-in, and the sign-in comes before any screen
        // exists, so a list opened by a test starts out with a teacher signed in.
        FamilySchoolTest::SetUp();
        signInAsTeacher();
    }
    void open()
    {
        // Each call makes a new controller and points list and nav at the new pair, so a test may
        // call it repeatedly and table() follows. Replies have to be queued before the call,
        // because showing the screen is what starts its first load.
        list = new FamilySchoolViewController();
        nav = show(list);
    }
    plat::TableView* table() { return list->tableView(); }
    // Counts the load-more row as well as the messages: 25 messages with more to come are 26 rows.
    int rows(plat::TableView* t) { return t->numberOfRowsInSection(0); }
    QString loadMoreText(plat::TableView* t, int messages)
    {
        // Message rows are numbered from 0, so the number of messages is also the index of the row
        // after the last one. That row is scrolled into view first so the table has a cell for it.
        // Without a cell the answer is a marker text, which makes a comparison fail readably
        // instead of dereferencing null.
        t->scrollToRowAtIndexPath(plat::IndexPath::forRow(messages, 0), plat::TableViewScrollPosition::Bottom, false);
        plat::TableViewCell* cell = t->cellForRowAtIndexPath(plat::IndexPath::forRow(messages, 0));
        return cell ? cell->textLabel()->text() : QStringLiteral("<no row>");
    }
    FamilySchoolTableViewBaseCell* row(plat::TableView* t, int index)
    {
        // Null when the table has no cell there or when the cell is of another class.
        return qobject_cast<FamilySchoolTableViewBaseCell*>(
            t->cellForRowAtIndexPath(plat::IndexPath::forRow(index, 0)));
    }

    FamilySchoolViewController* list = nullptr;
    plat::NavigationController* nav = nullptr;
};

TEST_F(MessagesTabTest, TheInboxPagesOnByTheLastMessageUntilAnEmptyPage)
{
    // Three answers for three loads: ids 500 to 476, then 475 to 473, then a page without messages
    // that ends the paging.
    server.onCommand("receive_box", {StandInReply::json(page(25, 500)), StandInReply::json(page(3, 475)),
                                     StandInReply::json(page(0, 0))});
    open();
    ASSERT_TRUE(testsupport::waitUntil([&] { return list->_tablist.size() == 25; }));
    const testsupport::StandInRequest first = server.requestsOf("receive_box").first();
    // A first page is asked with msgid 0, as there is no message yet to continue from, and with an
    // empty keystring, which the search fills in.
    EXPECT_EQ(first.field("query_type"), "2");
    EXPECT_EQ(first.field("month"), thisMonth());
    EXPECT_EQ(first.field("msgid"), "0");
    EXPECT_EQ(first.field("page_size"), "25");
    EXPECT_EQ(first.field("keystring"), "");
    EXPECT_EQ(list->tophead->top_date->text(), ListSearchHeaderView::monthTitle(thisMonth()));
    EXPECT_TRUE(list->tophead->top_date->text().contains(" - "));
    EXPECT_EQ(rows(table()), 26);
    EXPECT_FALSE(list->isLoading());

    // Rows are as high as their measured name and text; an inbox row shows
    // the sender.
    EXPECT_EQ(row(table(), 0)->titleLabel->text(), "欧阳诸葛长名字老师测试超长的名字😀");
    // Rows 1 and 2 have the same short sender, so their difference in height comes from the text
    // alone. Row 0 has a short text like row 2, so its extra height comes from the name.
    const int shortRow = table()->rectForRowAtIndexPath(plat::IndexPath::forRow(2, 0)).height();
    const int longRow = table()->rectForRowAtIndexPath(plat::IndexPath::forRow(1, 0)).height();
    EXPECT_EQ(longRow, FamilySchoolTableViewBaseCell::heightFor(list->_tablist.at(1), 0));
    EXPECT_GT(longRow, shortRow + 15);
    EXPECT_GT(table()->rectForRowAtIndexPath(plat::IndexPath::forRow(0, 0)).height(), shortRow);
    EXPECT_TRUE(savePicture("familyschool_messages_tab_inbox"));

    // "点击加载更多" asks the page after the last message and appends it; the
    // row stays after a short page and goes with an empty one.
    EXPECT_EQ(loadMoreText(table(), 25), "点击加载更多");
    // The 25 messages take rows 0 to 24, so row 25 is the load-more row.
    ASSERT_TRUE(table()->tapRowAtIndexPath(plat::IndexPath::forRow(25, 0)));
    ASSERT_TRUE(testsupport::waitUntil([&] { return list->_tablist.size() == 28; }));
    // The first page ends at 500 - 24 = 476, and that id is what the request continues from. The
    // answer starts at 475, which lands at index 25, right behind it.
    EXPECT_EQ(server.requestsOf("receive_box").last().field("msgid"), "476");
    EXPECT_EQ(list->_tablist.at(25).msg_id, "475");
    EXPECT_EQ(rows(table()), 29);
    // With 25 + 3 messages the load-more row has moved to index 28, and the last id is now 475 - 2
    // = 473.
    ASSERT_TRUE(table()->tapRowAtIndexPath(plat::IndexPath::forRow(28, 0)));
    // An empty page leaves the number of messages at 28, so the wait has to watch b_more. Waiting
    // for the size would succeed before the answer is in.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !list->b_more; }));
    EXPECT_EQ(server.requestsOf("receive_box").last().field("msgid"), "473");
    EXPECT_EQ(shortMessage(list->view()), "已没有更多数据");
    EXPECT_EQ(rows(table()), 28);
}

// "点击加载更多" tapped while a pull's new first page is on its way asks
// nothing: the page after the old list's last message would be added to
// the new one. The pull's page, answered late, is the list.
TEST_F(MessagesTabTest, APageMoreIsNotAskedWhileAPullIsOnItsWay)
{
    server.onCommand("receive_box", StandInReply::json(page(25, 500)));
    open();
    ASSERT_TRUE(testsupport::waitUntil([&] { return list->_tablist.size() == 25; }));
    // Replies still under way are let in before the count is taken, so that the later comparison
    // with asked + 1 measures only what the pull and the tap send.
    ASSERT_TRUE(server.waitForReplies(server.requestCount()));
    const int asked = int(server.requestsOf("receive_box").size());

    // The pull's page is held at the server. The second reply is there for a page more, should one
    // be asked: it would not be held, and its three messages would show up in the sizes checked
    // below.
    server.onCommand("receive_box",
                     {StandInReply::json(page(25, 600, "新的")).heldBack(), StandInReply::json(page(3, 475))});
    list->startLoading(); // the pull
    // The pull must have reached the server before the row is tapped, otherwise the tap would not
    // fall into the time the pull is pending.
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.heldCount() == 1; }));
    // The old list and its load-more row stay on screen while the pull waits, which is why the tap
    // is possible at all.
    EXPECT_EQ(loadMoreText(table(), 25), "点击加载更多");
    ASSERT_TRUE(table()->tapRowAtIndexPath(plat::IndexPath::forRow(25, 0)));
    // Lets work queued by the tap run while the pull's page is still held. Released earlier, the
    // page could arrive first and the overlap would go untested.
    ASSERT_TRUE(testsupport::drainMainQueue());
    server.releaseHeld();
    // The size is 25 before and after, so the arrival of the new page is recognised by its first
    // id, which changes from 500 to 600.
    ASSERT_TRUE(testsupport::waitUntil([&] { return list->_tablist.first().msg_id == "600"; }));
    ASSERT_TRUE(server.waitForReplies(server.requestCount()));
    EXPECT_EQ(int(server.requestsOf("receive_box").size()), asked + 1) << "no page more was asked";
    EXPECT_EQ(list->_tablist.size(), 25);
    // The new page alone ends at 600 - 24 = 576. A page more added to it would have left 473 as
    // the last id.
    EXPECT_EQ(list->_tablist.last().msg_id, "576");
    EXPECT_EQ(rows(table()), 26);
}

TEST_F(MessagesTabTest, FirstPagesDecideTheLoadMoreRowAndFailuresKeepTheList)
{
    struct Case {
        int messages;
        int rows;
    };
    // A first page of 25, the size asked for, may have more behind it and gets the extra row. One
    // of 24 is short and gets none, and an empty one has no rows but the no-data label.
    for (const Case c : {Case{25, 26}, Case{24, 24}, Case{0, 0}}) {
        SCOPED_TRACE(c.messages);
        server.onCommand("receive_box", StandInReply::json(page(c.messages, 300)));
        open();
        // A list that has not begun to load is not loading either, so the wait also asks for a
        // request to have reached the server.
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return !server.requestsOf("receive_box").isEmpty() && !list->isLoading(); }));
        ASSERT_TRUE(testsupport::waitForIdle());
        EXPECT_EQ(rows(table()), c.rows);
        EXPECT_EQ(list->noDataLabel != nullptr, c.messages == 0);
        // The next pass waits for a request of its own, and one left over from this pass would
        // satisfy that wait too early.
        server.clearRequests();
    }
    // list is still the controller of the last case, the one with no messages.
    EXPECT_EQ(list->noDataLabel->text(), "暂无数据");
    EXPECT_TRUE(savePicture("familyschool_messages_tab_empty"));

    // A refusal and a broken reply leave the list as it is.
    server.onCommand("receive_box",
                     {StandInReply::json(page(2, 90)), StandInReply::json(R"({"result":0,"desc":"暂无权限"})"),
                      StandInReply::json("{}", 500)});
    // The three loads take the three replies in order, so each must be finished before the next is
    // started.
    list->startLoading();
    ASSERT_TRUE(testsupport::waitUntil([&] { return list->_tablist.size() == 2; }));
    // The label is removed and its pointer reset once messages arrive.
    EXPECT_EQ(list->noDataLabel, nullptr);
    list->startLoading();
    ASSERT_TRUE(testsupport::waitUntil([&] { return plat::AlertView::current() != nullptr; }));
    // The refusal's desc becomes the message of the alert, between its title and its button.
    EXPECT_EQ(takeAlert(), "获取数据失败|暂无权限|确定");
    EXPECT_FALSE(list->isLoading());
    list->startLoading();
    // A failed load changes neither the size nor the rows, so the short message is the sign that
    // it has ended.
    ASSERT_TRUE(testsupport::waitUntil([&] { return shortMessage(list->view()) == "通讯失败"; }));
    EXPECT_FALSE(list->isLoading());
    EXPECT_EQ(list->_tablist.size(), 2);
}

TEST_F(MessagesTabTest, WithTheServiceStoppedTheListAndTheSearchSaySo)
{
    server.onCommand("receive_box", StandInReply::json(page(3, 50)));
    open();
    ASSERT_TRUE(testsupport::waitUntil([&] { return list->_tablist.size() == 3; }));
    // The opening load is finished before the server goes, so the failure seen below belongs to
    // the pull.
    ASSERT_TRUE(testsupport::waitForIdle());
    server.stop();
    list->startLoading();
    ASSERT_TRUE(testsupport::waitUntil([&] { return shortMessages(list->view()).contains("通讯失败"); }));
    EXPECT_FALSE(list->isLoading());
    EXPECT_EQ(rows(table()), 3);
    EXPECT_NE(row(table(), 2), nullptr);
    // A list that has messages reports the failure only by the short message. The notice inside
    // the table is for a table with nothing to show.
    EXPECT_EQ(LoadFailureNotice::textIn(table()), "");

    // Opened with the service away: the text where the messages would be.
    auto* empty = new FamilySchoolViewController();
    // Pushed over the first list, this one makes its first load with the server already stopped,
    // so it has no earlier messages to keep.
    nav->pushViewController(empty, false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return LoadFailureNotice::textIn(empty->tableView()) == "通讯失败"; }));
    // Waits until the short message has gone, so that the notice in the table is what remains for
    // the picture.
    ASSERT_TRUE(testsupport::waitUntil([&] { return shortMessages(empty->view()).isEmpty(); }));
    // A failed load is not an empty box: the no-data label belongs to a successful answer without
    // messages.
    EXPECT_EQ(empty->noDataLabel, nullptr);
    EXPECT_TRUE(savePicture("familyschool_messages_tab_offline"));

    // The search from it says so where its results would be.
    ASSERT_TRUE(empty->tophead->searchBtn->tap());
    auto* search = qobject_cast<SearchViewController*>(nav->topViewController());
    ASSERT_NE(search, nullptr);
    // The line break acts as the keyboard's search key and starts the search.
    search->searchField()->typeText("家长会\n");
    ASSERT_TRUE(testsupport::waitUntil([&] { return LoadFailureNotice::textIn(search->tableView()) == "通讯失败"; }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return shortMessages(search->view()).isEmpty(); }));
    EXPECT_TRUE(savePicture("familyschool_messages_search_offline"));
}

TEST_F(MessagesTabTest, TheSentBoxShowsReceiversAndEachBoxKeepsItsOwnList)
{
    server.onCommand("receive_box", StandInReply::json(page(25, 200, "收件")));
    // The second reply is used twice: for the page after id 76, and again for the reload when the
    // sent box is reopened at the end of the test.
    server.onCommand("send_box", {StandInReply::json(page(25, 100, "发件")), StandInReply::json(page(2, 75, "发件"))});
    open();
    ASSERT_TRUE(testsupport::waitUntil([&] { return list->_tablist.size() == 25; }));

    ASSERT_TRUE(list->segment->tapSegmentAtIndex(1));
    // value(0) gives a default message while the list is empty, so the condition can be polled
    // during the switch, where first() would need an element.
    ASSERT_TRUE(testsupport::waitUntil([&] { return list->_tablist.value(0).content.startsWith("发件"); }));
    const testsupport::StandInRequest sent = server.requestsOf("send_box").first();
    EXPECT_EQ(sent.field("msgid"), "0");
    EXPECT_EQ(sent.field("query_type"), "2");
    // A sent row is titled with the receiver field, while an inbox row uses sendername.
    EXPECT_EQ(row(table(), 0)->titleLabel->text(), "李明家长,张🌸家长,欧阳诸葛长名字家长测试");
    EXPECT_TRUE(savePicture("familyschool_messages_tab_sent"));
    ASSERT_TRUE(table()->tapRowAtIndexPath(plat::IndexPath::forRow(25, 0)));
    ASSERT_TRUE(testsupport::waitUntil([&] { return list->_tablist.size() == 27; }));

    // Back to the inbox: its first page replaces its list, nothing twice.
    ASSERT_TRUE(list->segment->tapSegmentAtIndex(0));
    EXPECT_TRUE(list->_tablist.value(0).content.startsWith("收件")); // at once, as last loaded
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.requestsOf("receive_box").size() == 2; }));
    // The second request having arrived does not mean its answer is in the list yet, so the sizes
    // are compared only when things are idle.
    ASSERT_TRUE(testsupport::waitForIdle());
    EXPECT_EQ(server.requestsOf("receive_box").last().field("msgid"), "0");
    // The reload brings the same 25 messages. Appended to the kept list they would make 50.
    EXPECT_EQ(list->_tablist.size(), 25);
    // The sent box keeps its 25 + 2 messages while the inbox is shown.
    EXPECT_EQ(list->_sendtablist.size(), 27);

    // A sent message opens its detail as one of the sent box.
    ASSERT_TRUE(list->segment->tapSegmentAtIndex(1));
    // The kept sent list, which starts at 100, is shown until the reload replaces it with the page
    // from 75. Tapping before that would open another message.
    ASSERT_TRUE(testsupport::waitUntil([&] { return list->_tablist.value(0).msg_id == "75"; }));
    ASSERT_TRUE(table()->tapRowAtIndexPath(plat::IndexPath::forRow(0, 0)));
    auto* detail = qobject_cast<SMSDetailViewController*>(nav->topViewController());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->type, 1);
    EXPECT_EQ(detail->sms.msg_id, "75");
}

TEST_F(MessagesTabTest, TheMonthSheetOpensOnceAndAPickedMonthReloads)
{
    server.onCommand("receive_box", StandInReply::json(page(3, 50)));
    open();
    ASSERT_TRUE(testsupport::waitUntil([&] { return list->_tablist.size() == 3; }));
    ASSERT_TRUE(list->tophead->monthBtn->tap());
    list->selectDate(); // a second tap while it is open
    // The sheet is placed inside the table, so it is looked for among the table's children, and
    // the table must not scroll under it.
    EXPECT_EQ(table()->findChildren<TSLocateView*>().size(), 1);
    EXPECT_FALSE(table()->isScrollEnabled());
    auto* sheet = table()->findChild<TSLocateView*>();
    ASSERT_TRUE(sheet->cancelButton->tap());
    // Cancelling has to undo what opening did and leave the chosen month as it was.
    EXPECT_TRUE(table()->isScrollEnabled());
    EXPECT_FALSE(list->b_flag);
    EXPECT_EQ(list->loctime, thisMonth());
    ASSERT_TRUE(testsupport::waitForIdle());

    const int loads = int(server.requestsOf("receive_box").size());
    ASSERT_TRUE(list->tophead->monthBtn->tap());
    // The cancelled sheet may still be a child of the table, so the open one is told apart by its
    // accepting input. A plain findChild() could return the old one.
    sheet = nullptr;
    for (TSLocateView* shown : table()->findChildren<TSLocateView*>())
        if (shown->isUserInteractionEnabled())
            sheet = shown;
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(sheet->locatePicker->pickRow(1, 0)); // last year
    ASSERT_TRUE(sheet->locatePicker->pickRow(2, 1)); // March
    ASSERT_TRUE(sheet->locateButton->tap());
    // The request takes year and month run together and the header shows them apart: in 2024 the
    // pick is sent as 202303 and shown as 2023 - 03月.
    const QString march = QString::number(QDate::currentDate().year() - 1) + "03";
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.requestsOf("receive_box").size() == loads + 1; }));
    EXPECT_EQ(server.requestsOf("receive_box").last().field("month"), march);
    EXPECT_EQ(list->tophead->top_date->text(), QString::number(QDate::currentDate().year() - 1) + " - 03月");
}

TEST_F(MessagesTabTest, TheSearchAsksTheInboxByKeywordAndPagesByTenThenTwenty)
{
    server.onCommand("receive_box", StandInReply::json(page(3, 50)));
    server.onCommand("send_box", StandInReply::json(page(3, 40, "发件")));
    open();
    ASSERT_TRUE(testsupport::waitUntil([&] { return list->_tablist.size() == 3; }));
    // The list is switched to the sent box first, so that the checks below can tell the search's
    // box, the inbox, from the one the list shows.
    ASSERT_TRUE(list->segment->tapSegmentAtIndex(1));
    ASSERT_TRUE(testsupport::waitUntil([&] { return list->_tablist.value(0).content.startsWith("发件"); }));
    ASSERT_TRUE(list->tophead->searchBtn->tap());
    auto* search = qobject_cast<SearchViewController*>(nav->topViewController());
    ASSERT_NE(search, nullptr);
    ASSERT_TRUE(testsupport::waitForIdle());
    EXPECT_TRUE(search->searchField()->isFirstResponder());

    // An empty keyword asks nothing.
    server.clearRequests();
    ASSERT_TRUE(search->tophead->searchBtn->tap());
    EXPECT_EQ(shortMessage(search->view()), "输入不可为空");
    // The requests were cleared just before the tap, so once idle, a count of 0 proves that the
    // empty keyword sent nothing.
    ASSERT_TRUE(testsupport::waitForIdle());
    EXPECT_EQ(server.requestCount(), 0);

    server.onCommand("receive_box",
                     {StandInReply::json(page(10, 80, "家长会")), StandInReply::json(page(2, 70, "家长会")),
                      StandInReply::json(page(0, 0)), StandInReply::json(page(0, 0))});
    search->searchField()->typeText("家长会🎒");
    ASSERT_TRUE(search->tophead->searchBtn->tap());
    // Ten messages fill the search's first page, ids 80 to 71, so a load-more row follows them as
    // row 10.
    ASSERT_TRUE(testsupport::waitUntil([&] { return search->_tablist.size() == 10; }));
    const testsupport::StandInRequest asked = server.requestsOf("receive_box").first();
    EXPECT_EQ(asked.field("keystring"), "家长会🎒");
    EXPECT_EQ(asked.field("page_size"), "10");
    EXPECT_EQ(asked.field("msgid"), "0");
    EXPECT_EQ(search->tableView()->numberOfRowsInSection(0), 11);
    // The search shows senders, also when the list shows the sent box.
    EXPECT_EQ(row(search->tableView(), 0)->titleLabel->text(), "欧阳诸葛长名字老师测试超长的名字😀");
    EXPECT_TRUE(savePicture("familyschool_messages_search"));

    ASSERT_TRUE(search->tableView()->tapRowAtIndexPath(plat::IndexPath::forRow(10, 0)));
    ASSERT_TRUE(testsupport::waitUntil([&] { return search->_tablist.size() == 12; }));
    // Pages after the first ask for 20, continuing from the last match, 80 - 9 = 71.
    EXPECT_EQ(server.requestsOf("receive_box").last().field("page_size"), "20");
    EXPECT_EQ(server.requestsOf("receive_box").last().field("msgid"), "71");
    // Two messages are fewer than the 20 asked for, yet the row stays: after the first page only
    // an empty one ends the paging, as in the list.
    EXPECT_TRUE(search->b_more);
    ASSERT_TRUE(search->tableView()->tapRowAtIndexPath(plat::IndexPath::forRow(12, 0)));
    // The 12 matches stay as they are on an empty page, so b_more is the thing to wait for.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !search->b_more; }));
    EXPECT_EQ(shortMessage(search->view()), "已没有更多数据");

    // No match, asked with the keyboard's search key.
    search->searchField()->setText(QString());
    search->searchField()->typeText("不存在\n");
    // An empty first page clears the 12 earlier matches, whereas an empty later page keeps them.
    // The short message differs accordingly.
    ASSERT_TRUE(testsupport::waitUntil([&] { return search->_tablist.isEmpty(); }));
    EXPECT_EQ(shortMessage(search->view()), "没有相关数据");

    // Leaving tells the list, which reloads its own box.
    const int sentLoads = int(server.requestsOf("send_box").size());
    // The back button is the custom view of the left bar item. The list still has the sent box
    // selected, so its reload is counted under send_box.
    ASSERT_TRUE(qobject_cast<plat::Button*>(search->navigationItem()->leftBarButtonItem()->customView())->tap());
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.requestsOf("send_box").size() >= sentLoads + 1; }));
    EXPECT_EQ(nav->topViewController(), list);
}

TEST_F(MessagesTabTest, EachScreenTakesOnlyThePagesItAskedFor)
{
    // The list and the search below and above each other: a page of one
    // never lands in the other.
    server.onCommand("receive_box", StandInReply::json(page(3, 50, "列表")));
    open();
    ASSERT_TRUE(testsupport::waitUntil([&] { return list->_tablist.size() == 3; }));
    // The search is built by hand with the list as its delegate, and both stay alive on the same
    // navigation stack while pages arrive.
    auto* search = new SearchViewController();
    search->delegate = list;
    nav->pushViewController(search, false);

    server.onCommand("receive_box", StandInReply::json(page(1, 9, "搜索")));
    search->searchField()->typeText("搜索");
    ASSERT_TRUE(search->tophead->searchBtn->tap());
    ASSERT_TRUE(testsupport::waitUntil([&] { return search->_tablist.size() == 1; }));
    // Everything pending is let in before the list is checked, so a page delivered to the wrong
    // screen would have shown by now.
    ASSERT_TRUE(testsupport::waitForIdle());
    EXPECT_EQ(list->_tablist.size(), 3);
    EXPECT_TRUE(list->_tablist.first().content.startsWith("列表"));

    // A page the list asked for while the search is shown stays the list's.
    server.onCommand("receive_box", StandInReply::json(page(5, 60, "列表")));
    list->refresh();
    // The five messages replace the three; added to them they would make eight.
    ASSERT_TRUE(testsupport::waitUntil([&] { return list->_tablist.size() == 5; }));
    EXPECT_EQ(search->_tablist.size(), 1);

    // A page posted by another screen reaches neither.
    messagepages::post(nullptr, 0, {});
    EXPECT_EQ(list->_tablist.size(), 5);
    EXPECT_EQ(search->_tablist.size(), 1);
}

// The messages tab: fixed rows, conversation rows from the store, deleting,
// following new messages, contact syncs and dissolved groups, the banner.
#include "im/talkmainViewController.h"
#include "services/sqliteADO.h"

#include "app/base/LocalTimeUtil.h"
#include "app/base/NotificationKeys.h"
#include "app/base/globinfo.h"
#include "app/screens/TaskNoticeAlert.h"
#include "chat/ChatMainViewController.h"
#include "familyschool/FamilySchoolViewController.h"
#include "im/ChatGroupKeys.h"
#include "im/MessageCenterTableviewCell.h"
#include "im/MessageTableViewCell.h"
#include "imkit/VYImKit.h"
#include "imkit/messages/VYMessageText.h"
#include "news/TNewsViewController.h"
#include "news/TServiceViewController.h"
#include "tests/im/TabsTest.h"
#include "tests/support/TimeZoneScope.h"
#include "tests/support/WindowClicks.h"

#include "emoji/LomRichTextView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "tests/support/Waits.h"

using testsupport::StandInReply;
using testsupport::waitUntil;

namespace {

// Tests put their rows into the store first and then call showTab(), which reads them. A row
// stored later shows after something makes the tab read again: a received message, a notification
// or getDataList().
class MessagesTabTest : public TabsTest {
protected:
    void SetUp() override
    {
        TabsTest::SetUp();
        // The tab asks for banner pictures when it shows. This default answer has none, so the
        // table has no header; a test that wants a banner scripts the path again before showTab().
        server.onPath("/cms/client/getimagelist/", StandInReply::json(R"({"result":1,"msglist":[]})"));
    }
    // Builds a new controller on each call and points `tab` at it. Cells and tables taken from an
    // earlier tab must not be used after that.
    talkmainViewController* showTab()
    {
        tab = show(new talkmainViewController());
        return tab;
    }
    plat::TableView* table() { return tab->tableView(); }
    // Scrolls the row into view first so that the table has a cell for it. This can move the list,
    // so a test that depends on the scroll offset must set it again afterwards. The result is null
    // for a row that is not a conversation, such as the fixed ones.
    MessageCenterTableviewCell* chatCell(int row)
    {
        table()->scrollToRowAtIndexPath(plat::IndexPath::forRow(row, 0), plat::TableViewScrollPosition::None, false);
        return qobject_cast<MessageCenterTableviewCell*>(
            table()->cellForRowAtIndexPath(plat::IndexPath::forRow(row, 0)));
    }
    // "title|preview|time|badge" of each conversation row, top to bottom.
    QStringList shownRows()
    {
        // Starts below the fixed rows. A row without a cell still takes an entry, so the others
        // keep their places in a comparison. The badge text counts just while the badge is
        // visible; otherwise the entry ends in a bare "|".
        QStringList rows;
        for (int row = talkmainViewController::kFixedRows; row < table()->numberOfRowsInSection(0); ++row) {
            MessageCenterTableviewCell* cell = chatCell(row);
            if (!cell) {
                rows << "<no cell>";
                continue;
            }
            rows << cell->m_name->text() + "|" + cell->m_content->text() + "|" + cell->m_time->text() + "|"
                        + (cell->m_badge->isVisible() ? cell->m_badge->text() : QString());
        }
        return rows;
    }
    // Writes both a user default named by the code and a notice row in the store under the same
    // code. The note is the text a task alert shows later.
    static void markUnread(int code, const QString& note)
    {
        plat::UserDefaults::standard().setObject(5, QString::number(code));
        store().saveNewNoti({{"code", QString::number(code)}, {"id", "0"}, {"note", note}});
    }

    // Null until showTab() has run.
    talkmainViewController* tab = nullptr;
};

} // namespace

TEST_F(MessagesTabTest, AnEmptyStoreShowsTheNewsAndServiceRowsAndTheNewsDotGoesOnceRead)
{
    // Marked before the tab is built, and for the news code alone, so the news row has its dot and
    // the service row has none.
    markUnread(1011, QString());
    showTab();
    ASSERT_EQ(table()->numberOfRowsInSection(0), 2);
    auto* news = qobject_cast<MessageTableViewCell*>(table()->cellForRowAtIndexPath(plat::IndexPath::forRow(0, 0)));
    auto* service = qobject_cast<MessageTableViewCell*>(table()->cellForRowAtIndexPath(plat::IndexPath::forRow(1, 0)));
    ASSERT_TRUE(news && service);
    EXPECT_EQ(news->NewName->text(), "新闻资讯");
    EXPECT_FALSE(news->badgeImageView->isHidden());
    EXPECT_EQ(service->NewName->text(), "服务通知");
    EXPECT_TRUE(service->badgeImageView->isHidden());

    ASSERT_TRUE(table()->tapRowAtIndexPath(plat::IndexPath::forRow(0, 0)));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<TNewsViewController*>(nav->topViewController()) != nullptr; }));
    // Opening the news clears the unread mark in the store itself, not just the dot on the row.
    EXPECT_FALSE(store().isHasNewNoti(1011));
    nav->popViewControllerAnimated(false);
    ASSERT_TRUE(waitUntil([&] { return nav->topViewController() == tab; }));
    // Asked for again after coming back, because the table may have made a new cell in the
    // meantime; the old pointer is not relied on.
    news = qobject_cast<MessageTableViewCell*>(table()->cellForRowAtIndexPath(plat::IndexPath::forRow(0, 0)));
    EXPECT_TRUE(news->badgeImageView->isHidden());

    ASSERT_TRUE(table()->tapRowAtIndexPath(plat::IndexPath::forRow(1, 0)));
    EXPECT_TRUE(waitUntil([&] { return qobject_cast<TServiceViewController*>(nav->topViewController()) != nullptr; }));
}

TEST_F(MessagesTabTest, OneBackLeavesTheNewsWhateverTheLaunchFlagsSay)
{
    server.onCommand("iclass_push_history", StandInReply::json(R"({"result":1,"desc":"","list":[]})"));
    showTab();
    plat::UserDefaults& defaults = plat::UserDefaults::standard();
    // The four pairs cover each combination of the two flags. They share one tab, so a round has
    // to end back on it before the next tap.
    for (const auto& flags :
         {QStringList{"0", "0"}, QStringList{"1", "1"}, QStringList{"1", "0"}, QStringList{"0", "1"}}) {
        const std::string trace = flags.join(",").toStdString();
        defaults.setObject(flags[0], KEY_LAUNCH_FROM_PUSH);
        defaults.setObject(flags[1], KEY_LAUNCH_FROM_PUSH_APPNOTRUNNING);
        ASSERT_TRUE(table()->tapRowAtIndexPath(plat::IndexPath::forRow(0, 0)));
        TNewsViewController* news = nullptr;
        // The single "=" is meant: the lambda keeps the controller it found and returns whether
        // there is one.
        ASSERT_TRUE(waitUntil([&] { return news = qobject_cast<TNewsViewController*>(nav->topViewController()); }));
        ASSERT_TRUE(testsupport::tapThroughWindow(news->navigationItem()->leftBarButtonItem())) << trace;
        EXPECT_TRUE(waitUntil([&] { return nav->topViewController() == tab; })) << trace;
        // Stops the loop when the tab is not back on top; the next round's tap would otherwise
        // test some other screen.
        ASSERT_EQ(nav->topViewController(), tab) << trace;
        // Only the screens the notice opened clear them.
        EXPECT_EQ(defaults.stringForKey(KEY_LAUNCH_FROM_PUSH), flags[0]) << trace;
        EXPECT_EQ(defaults.stringForKey(KEY_LAUNCH_FROM_PUSH_APPNOTRUNNING), flags[1]) << trace;
    }
}

TEST_F(MessagesTabTest, ConversationsShowNewestFirstWithNamesPreviewsTimesAndBadges)
{
    // Group 88 has the chat id "102388" in the rows below, the "1023" in front of the group's own
    // id. A member's id has the same prefix with an underscore.
    storeGroup("88", "三年级二班家长群", {{"1023_501", "李妈妈"}, {"1023_777", "王小明爸爸"}});
    // One-to-one with a stored member: 100 unread.
    for (int i = 0; i < 100; ++i)
        storeRow("1023_777", 1000 + i, "2016-01-07 08:05:09", QStringLiteral("谢谢老师[#谢谢]"), 1, 3);
    // Group: the newest row is another member's picture, one unread; a file
    // after it is not listed.
    storeRow("102388", 2000, "2016-12-31 23:59:59", "x", 3, 3, 1, "1023_501");
    // Newer than the picture, yet it may change neither the preview nor the time of the group's
    // row.
    storeRow("102388", 2001, "2017-01-01 10:00:00", "file", 11, 1, 1, "1023_501");
    // A partner who is not stored, with a notice card, newest of all.
    storeRow("1023_999", 3000, "2017-02-03 09:30:00", R"({"type":"作业通知","id":3})", 3, 1);
    // A chat with only files has no row.
    storeRow("1023_555", 4000, "2017-03-01 09:30:00", "file", 11, 3);

    showTab();
    // Sorted by the newest listed message: February 2017, then December 2016, then January 2016.
    // The group shows 12-31 and not the file's 1-1. Month and day lose their leading zero while
    // the hour keeps it, and the year is not shown. A partner who is not stored has an empty name.
    // The 100 rows stored with a 3 after their content type count as unread and give "99+"; the
    // notice card, stored with a 1 there, has no badge.
    EXPECT_EQ(shownRows(), (QStringList{
                               "|作业通知|2-3 09:30|",
                               "三年级二班家长群|李妈妈:[图片]|12-31 23:59|1",
                               "王小明爸爸|谢谢老师[66]|1-7 08:05|99+",
                           }));

    // Tapping a conversation opens its chat.
    ASSERT_TRUE(table()->tapRowAtIndexPath(plat::IndexPath::forRow(3, 0)));
    // Row 3 is the two fixed rows plus index 1 of the conversations, the group.
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ChatMainViewController*>(nav->topViewController()) != nullptr; }));
    EXPECT_EQ(qobject_cast<ChatMainViewController*>(nav->topViewController())->msg().m_chatId, "102388");
}

TEST_F(MessagesTabTest, RowTextsFollowTheirRules)
{
    // The count is shown as it is up to 99; from 100 on the text stays "99+", and zero gives no
    // text.
    struct Case {
        qint64 unread;
        const char* badge;
    };
    for (const Case& c : {Case{0, ""}, Case{1, "1"}, Case{99, "99"}, Case{100, "99+"}, Case{5000, "99+"}})
        EXPECT_EQ(MessageCenterTableviewCell::badgeText(c.unread), c.badge) << c.unread;

    // Seconds are dropped. A text that is too short, or has a month, day or hour that can't exist,
    // gives an empty time and no half-read one.
    const QPair<const char*, const char*> times[] = {
        {"2016-01-07 08:05:09", "1-7 08:05"},
        {"2016-12-31 23:59:59", "12-31 23:59"},
        {"2016-12", ""}, // short: nothing read out of range
        {"", ""},
        {"(null)", ""},
        {"2016-13-40 25:61:00", ""},
    };
    for (const auto& [stored, shown] : times)
        EXPECT_EQ(MessageCenterTableviewCell::timeText(stored), shown) << stored;

    // Fills in just the fields these cases vary; the rest of the row keeps its defaults.
    auto preview = [](int chatType, int contentType, int own, const QString& body, const QString& sender) {
        ConversationRow row;
        row.message.m_chatType = chatType;
        row.message.m_contentType = contentType;
        row.message.m_isFromSelf = own;
        row.message.m_strMessageBody = body;
        row.memberName = sender;
        return MessageCenterTableviewCell::previewText(row);
    };
    // In a group (chat type 1) another member's message starts with the sender's name, while one's
    // own does not, and neither does a location. The content type picks the word in brackets: 3 a
    // picture, 2 a voice message, 6 a location. The body decides first, though: a JSON object
    // shows its "type", and one without a type, or a JSON array, shows nothing, even in a group.
    EXPECT_EQ(preview(1, 3, 1, "p", "李妈妈"), "[图片]");
    EXPECT_EQ(preview(1, 3, 0, "p", "李妈妈"), "李妈妈:[图片]");
    EXPECT_EQ(preview(1, 2, 0, "v", "李妈妈"), "李妈妈:[语音]");
    EXPECT_EQ(preview(1, 6, 0, "l", "李妈妈"), "[位置]");
    EXPECT_EQ(preview(1, 1, 0, "好的(#微笑)", "李妈妈"), "李妈妈:好的(#微笑)");
    EXPECT_EQ(preview(0, 2, 0, "v", ""), "[语音]");
    EXPECT_EQ(preview(0, 1, 0, R"({"type":"请假条"})", ""), "请假条");
    EXPECT_EQ(preview(1, 3, 0, R"({"id":1})", "李妈妈"), "");
    EXPECT_EQ(preview(0, 1, 0, R"([1,2])", ""), "");
}

// Stored times are wall-clock readings: one the machine's zone skips or
// repeats (the change to and from summer time) shows as stored.
TEST_F(MessagesTabTest, TimesInADaylightSavingChangeShowAsStored)
{
    // In Berlin the clocks went from 02:00 to 03:00 on 2016-03-27, so 02:30 did not exist that
    // day; on 2016-10-30 it came twice. Turning the stored text into a local moment and back could
    // move the first to another hour. The third row is an ordinary day for comparison.
    const testsupport::TimeZoneScope berlin("Europe/Berlin");
    storeRow("1023_1", 10, "2016-03-27 02:30:00", "跳过的一小时", 1, 1);
    storeRow("1023_2", 20, "2016-10-30 02:30:00", "重复的一小时", 1, 1);
    storeRow("1023_3", 30, "2016-11-02 08:15:00", "平常的一天", 1, 1);
    showTab();
    // The order follows the stored times as well: November, October, March.
    EXPECT_EQ(shownRows(),
              (QStringList{"|平常的一天|11-2 08:15|", "|重复的一小时|10-30 02:30|", "|跳过的一小时|3-27 02:30|"}));
    savePicture(window.get(), "im_messages_tab_summer_time");
}

// A click on the avatar, its ring as well as the picture inside, opens
// nothing; anywhere else on the row opens the chat.
TEST_F(MessagesTabTest, ClicksOnTheAvatarOpenNothingAndTheRestOfTheRowOpensTheChat)
{
    storeRow("1023_2", 20, "2017-01-01 09:00:00", "二");
    showTab();
    MessageCenterTableviewCell* cell = chatCell(talkmainViewController::kFixedRows);
    ASSERT_NE(cell, nullptr);
    // Points in the row, which stays where it is.
    const QRect avatar(cell->m_headView->mapTo(cell, QPoint()), cell->m_headView->size());
    // Gives the centre of a part in the cell's coordinates, the same ones the avatar's rectangle
    // is in.
    auto centreOf = [&](QWidget* part) { return part->mapTo(cell, part->rect().center()); };
    // One pixel inside the avatar's edge lands on the ring, and four to the left of it is already
    // the row. Both sides of the border are tried, so a tap area that is too small or too large
    // fails.
    const struct {
        const char* where;
        QPoint point;
        bool opens;
    } cases[] = {
        {"ring, left", QPoint(avatar.left() + 1, avatar.center().y()), false},
        {"ring, top", QPoint(avatar.center().x(), avatar.top() + 1), false},
        {"ring, right", QPoint(avatar.right() - 1, avatar.center().y()), false},
        {"ring, bottom", QPoint(avatar.center().x(), avatar.bottom() - 1), false},
        {"picture", avatar.center(), false},
        {"preview", centreOf(cell->m_content), true},
        {"time", centreOf(cell->m_time), true},
        {"left of the avatar", QPoint(avatar.left() - 4, avatar.center().y()), true},
    };
    for (const auto& c : cases) {
        // Fetched afresh in each round, since coming back from a chat may have rebuilt the rows.
        // The points stay good because the row keeps its place.
        cell = chatCell(talkmainViewController::kFixedRows);
        ASSERT_NE(cell, nullptr) << c.where;
        ASSERT_TRUE(testsupport::clickThroughWindow(table(), cell->mapTo(table(), c.point))) << c.where;
        // Waits for things to settle and not for a chat: when nothing should open there is no
        // event to wait for, and a chat opened by mistake needs time to appear.
        ASSERT_TRUE(testsupport::waitForIdle()) << c.where;
        auto* chat = qobject_cast<ChatMainViewController*>(nav->topViewController());
        EXPECT_EQ(chat != nullptr, c.opens) << c.where;
        if (chat) {
            // Goes back so that the next click meets the list again.
            nav->popViewControllerAnimated(false);
            ASSERT_TRUE(waitUntil([&] { return nav->topViewController() == tab; })) << c.where;
        }
    }
}

TEST_F(MessagesTabTest, AReceivedMessageMovesItsConversationUpWithoutReopening)
{
    storeRow("1023_1", 10, "2017-01-01 08:00:00", "早", 1, 1);
    storeRow("1023_2", 20, "2017-01-01 09:00:00", "上午好", 1, 1);
    showTab();
    // The tab makes itself the delegate when it shows; that is the way a new message reaches it.
    ASSERT_EQ(IMServerManager::sharedInstance().delegate(), tab);
    EXPECT_EQ(shownRows(), (QStringList{"|上午好|1-1 09:00|", "|早|1-1 08:00|"}));

    // Stored before the callback is made. The message handed over below has just a chat id, so the
    // new preview, time and badge must come from the store.
    storeRow("1023_1", 30, "2017-01-01 10:00:00", "新消息😀", 1, 3);
    ADTChatMessage received;
    received.m_chatId = "1023_1";
    IMServerManager::sharedInstance().delegate()->onReceivedNewMessageCallback(received);
    // Chat 1 moves from the second place to the first, because 10:00 is later than chat 2's 09:00.
    EXPECT_EQ(shownRows(), (QStringList{"|新消息😀|1-1 10:00|1", "|上午好|1-1 09:00|"}));
}

namespace {

// A text 李明家长 sent to a group at `sentAt` (the service's clock), as the
// kit hands it over.
std::shared_ptr<VYMessageText> groupText(const QString& group, const QString& body, qint32 sentAt)
{
    // The group is given by its full chat id, such as "102388", and chat type 1 marks the message
    // as a group's. The time is in seconds, as getStandardTime() counts them.
    auto message = std::make_shared<VYMessageText>();
    message->fromid = QStringLiteral("1023_5");
    message->toid = group;
    message->chatType = 1;
    message->mDirect = 0;
    message->mStatus = 1;
    message->mTime = sentAt;
    message->messageText = body;
    return message;
}

// How a row shows the time `at`.
QString shownTime(qint32 at)
{
    // Takes the same two steps from seconds to text that a row's time needs, so the expected text
    // follows the zone of the machine running the test.
    return MessageCenterTableviewCell::timeText(LocalTimeUtil::getLocalTimeWith(QString::number(at)));
}

} // namespace

// Group messages handed over at a sign-in: one the service held for hours
// shows when it was sent; one passed on as it was sent, when it came.
TEST_F(MessagesTabTest, AGroupMessageHeldWhileSignedOutShowsWhenItWasSentNotTheSignInMinute)
{
    // The sender is a member of both groups, so the previews can show a name and not a bare id.
    storeGroup("88", "三年级(2)班", {{"1023_5", "李明家长"}});
    storeGroup("99", "美术兴趣班", {{"1023_5", "李明家长"}});
    showTab();
    // This reads the service's clock, and the next line the machine's. Sent times are counted from
    // the first, arrival times from the second.
    const qint32 now = VYImKitInstance()->getStandardTime();
    const qint64 arrivedFrom = QDateTime::currentSecsSinceEpoch();
    // Three hours old, so it counts as held; the next one, five seconds old, counts as passed on
    // at once.
    IMServerManager::sharedInstance().recevieMessage(groupText("102388", "明天春游", now - 3 * 3600));
    IMServerManager::sharedInstance().recevieMessage(groupText("102399", "带上画笔", now - 5));
    const QStringList rows = shownRows();
    ASSERT_EQ(rows.size(), 2);
    // A row shows minutes, and the minute can change while the test runs: a start at 10:59:59 may
    // store 11:00. The times before and after are therefore both accepted.
    const QStringList arrival{shownTime(qint32(arrivedFrom)), shownTime(qint32(QDateTime::currentSecsSinceEpoch()))};
    EXPECT_TRUE(rows[0] == "美术兴趣班|李明家长:带上画笔|" + arrival[0] + "|1"
                || rows[0] == "美术兴趣班|李明家长:带上画笔|" + arrival[1] + "|1")
        << rows[0].toStdString();
    // The held message came in first and also sorts below, since its sent time is three hours
    // back.
    EXPECT_EQ(rows[1], "三年级(2)班|李明家长:明天春游|" + shownTime(now - 3 * 3600) + "|1");
    savePicture(window.get(), "messages_tab_held_group_message");
}

// A message the service held for hours that comes after a newer one of the
// same group is not that group's newest: its row shows the newer one, it
// sorts by it, and the chat lists the held one first.
TEST_F(MessagesTabTest, AHeldGroupMessageComingAfterANewerOneLeavesTheNewerOneTheGroupsRow)
{
    // The second group is here to show the sorting, as a row between the two messages of the
    // first.
    storeGroup("88", "三年级(2)班", {{"1023_5", "李明家长"}});
    storeGroup("99", "美术兴趣班", {{"1023_5", "李明家长"}});
    showTab();
    const qint32 now = VYImKitInstance()->getStandardTime();
    // Sent two hours ago, it lies between the held message (three hours) and the fresh one. Were
    // group 88 sorted by the message that arrived last, it would fall below this row.
    IMServerManager::sharedInstance().recevieMessage(groupText("102399", "带上画笔", now - 2 * 3600));
    // The two clock readings close tightly around the one message whose arrival time is shown.
    const qint64 arrivedFrom = QDateTime::currentSecsSinceEpoch();
    IMServerManager::sharedInstance().recevieMessage(groupText("102388", "五点半放学", now - 5));
    const qint64 arrivedTo = QDateTime::currentSecsSinceEpoch();
    // Handed over last though it is the oldest of the three; the arrival order and the sent order
    // differ on purpose.
    IMServerManager::sharedInstance().recevieMessage(groupText("102388", "三小时前被保留的", now - 3 * 3600));
    const QStringList rows = shownRows();
    ASSERT_EQ(rows.size(), 2);
    // The newer one shows when it came (it was passed on as it was sent).
    EXPECT_TRUE(rows[0] == "三年级(2)班|李明家长:五点半放学|" + shownTime(qint32(arrivedFrom)) + "|2"
                || rows[0] == "三年级(2)班|李明家长:五点半放学|" + shownTime(qint32(arrivedTo)) + "|2")
        << rows[0].toStdString();
    // Group 88's badge above is 2, so the held message counts as unread even though its text isn't
    // the one shown. This group has one message and one unread.
    EXPECT_EQ(rows[1], "美术兴趣班|李明家长:带上画笔|" + shownTime(now - 2 * 3600) + "|1");
    QStringList history;
    // A store that can't be read gives an empty list, which then fails the comparison below.
    const QList<ADTChatMessage> stored =
        sqliteADO::queryAllMessagesWithChatId("102388").value_or(QList<ADTChatMessage>{});
    for (const ADTChatMessage& row : stored)
        history << row.m_strMessageBody;
    // The chat's history runs from oldest to newest, by sent time and not by arrival.
    EXPECT_EQ(history, (QStringList{"三小时前被保留的", "五点半放学"}));
    savePicture(window.get(), "messages_tab_held_after_newer");
}

TEST_F(MessagesTabTest, AClickOnAConversationRowOpensItsChatAndAHeldOneOffersTheDelete)
{
    // Conversation cells watch for their long press; a click that the
    // display delivers to the cell still reaches the table as a row tap.
    storeRow("1023_2", 20, "2017-01-01 09:00:00", "二");
    showTab();
    const plat::IndexPath row = plat::IndexPath::forRow(talkmainViewController::kFixedRows, 0);
    // The row's rectangle is in the coordinates of the whole list; taking off the scroll offset
    // gives the point in the visible table, where the click lands.
    const QPoint onRow = table()->rectForRowAtIndexPath(row).center() - table()->contentOffset();

    // The 600 keeps the button down long enough for the long press to be recognised.
    ASSERT_TRUE(testsupport::clickThroughWindow(table(), onRow, 600));
    // Answers with the second button, "取消", so the conversation is still there for the short click
    // below.
    EXPECT_EQ(takeAlert(1), "从消息列表删除|从消息列表删除？|确定,取消");
    ASSERT_TRUE(testsupport::waitForIdle());
    // Letting go after a long press must not count as a tap on the row as well.
    EXPECT_EQ(nav->topViewController(), tab);

    ASSERT_TRUE(testsupport::clickThroughWindow(table(), onRow));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ChatMainViewController*>(nav->topViewController()) != nullptr; }));
    // The short click opened the chat and raised no question.
    EXPECT_EQ(plat::AlertView::current(), nullptr);
}

TEST_F(MessagesTabTest, DeletingAConversationDeletesTheChatPressedEvenAfterARebuild)
{
    // Chat 2 gets two messages, so the deletion has to take a whole conversation and not just its
    // newest row.
    storeRow("1023_1", 10, "2017-01-01 08:00:00", "一");
    storeRow("1023_2", 20, "2017-01-01 09:00:00", "二");
    storeRow("1023_2", 21, "2017-01-01 09:01:00", "二之二");
    showTab();

    // "取消" keeps everything.
    tab->longPressedMessageCell(chatCell(2)->m_currentMsg.m_chatId);
    // The long press is reported by chat id, not by row number; that is what the second half of
    // this test depends on.
    EXPECT_EQ(takeAlert(1), "从消息列表删除|从消息列表删除？|确定,取消");
    EXPECT_EQ(tab->conversations().size(), 2);

    // Press the row of chat 2, then a message to chat 1 puts chat 1 on top
    // while the question is open: "确定" still deletes chat 2.
    MessageCenterTableviewCell* pressed = chatCell(2);
    // Makes sure that row 2, the first below the fixed ones, really is chat 2 before it is
    // pressed.
    ASSERT_EQ(pressed->m_currentMsg.m_chatId, "1023_2");
    auto* recognizer = pressed->gestureRecognizers().value(0);
    ASSERT_TRUE(recognizer);
    // The question comes up while the finger is still down, so the release follows after the alert
    // is seen.
    ASSERT_TRUE(recognizer->touchDown());
    ASSERT_TRUE(waitUntil([&] { return plat::AlertView::current() != nullptr; }));
    recognizer->touchUp();
    // 10:00 is later than chat 2's 09:01, so after getDataList() row 2 holds chat 1. A deletion by
    // row, or by what the pressed cell shows by then, would take the wrong chat.
    storeRow("1023_1", 30, "2017-01-01 10:00:00", "一之二");
    tab->getDataList();
    // Answers with the first button, "确定".
    EXPECT_EQ(takeAlert(0), "从消息列表删除|从消息列表删除？|确定,取消");
    ASSERT_EQ(tab->conversations().size(), 1);
    EXPECT_EQ(tab->conversations().at(0).message.m_chatId, "1023_1");
    EXPECT_TRUE(store().queryAllMessagesWithChatId("1023_2").value().isEmpty());
    // Messages 10 and 30 of chat 1 are both still stored.
    EXPECT_EQ(store().queryAllMessagesWithChatId("1023_1").value().size(), 2);
}

TEST_F(MessagesTabTest, GroupsThatAreGoneLoseTheirChats)
{
    // Newest first, these stand in the order 99, 66, 88 without the one-to-one chat, which is the
    // oldest and so comes last. That order decides the indices used below; chat 66 at 11:00 is on
    // top until it is dropped.
    storeRow("1023_7", 10, "2017-01-01 08:00:00", "单聊");
    storeRow("102388", 20, "2017-01-01 09:00:00", "留下的群", 1, 1, 1, "1023_5");
    storeRow("102399", 30, "2017-01-01 10:00:00", "解散的群", 1, 1, 1, "1023_5");
    storeRow("102366", 40, "2017-01-01 11:00:00", "退出的群", 1, 1, 1, "1023_5");
    showTab();
    ASSERT_EQ(tab->conversations().size(), 4);

    // The contact sync stored groups 88 and 99 only: 66 goes, the
    // one-to-one chat stays.
    plat::NotificationCenter::defaultCenter().postNotificationName(UPDATE_CONTACTS_COMPLETE,
                                                                   QStringList{"102388", "102399"});
    // Four becomes three. The store is checked next, because a row that was just hidden would come
    // back at the next reading.
    EXPECT_EQ(tab->conversations().size(), 3);
    EXPECT_TRUE(store().queryAllMessagesWithChatId("102366").value().isEmpty());

    // Group 99 is dissolved while the user looks at its chat: the alert,
    // the chat dropped at once, and confirming closes the chat.
    nav->pushViewController(new ChatMainViewController(tab->conversations().at(0).message), false);
    // The id of the dissolved group is kept here as text, while the notification carries it as the
    // number 99; the second push below sends "88" as text. Both forms have to be understood.
    plat::UserDefaults::standard().setObject(QStringLiteral("99"), GROUP_DISSOLVE_ALERT_KEY);
    plat::NotificationCenter::defaultCenter().postNotificationName(
        GROUP_DISSOLVE_IDENTIFIER, QVariantMap{{"id", 99}, {"aps", QVariantMap{{"alert", "群组已解散"}}}});
    // Checked before the alert is answered: the messages go when the notice comes, not when the
    // user confirms.
    EXPECT_TRUE(store().queryAllMessagesWithChatId("102399").value().isEmpty());
    EXPECT_EQ(tab->conversations().size(), 2);
    EXPECT_EQ(takeAlert(), "提示|群组已解散|确定");
    // Closing the chat does wait for the answer, so this comes after takeAlert().
    EXPECT_TRUE(waitUntil([&] { return nav->topViewController() == tab; }));

    // A push for a group not on display (the one-to-one chat is) only
    // alerts and drops that group's chat.
    ASSERT_EQ(tab->conversations().at(1).message.m_chatId, "1023_7");
    nav->pushViewController(new ChatMainViewController(tab->conversations().at(1).message), false);
    plat::NotificationCenter::defaultCenter().postNotificationName(
        GROUP_DISSOLVE_IDENTIFIER, QVariantMap{{"id", "88"}, {"aps", QVariantMap{{"alert", "另一个群已解散"}}}});
    EXPECT_EQ(takeAlert(), "提示|另一个群已解散|确定");
    // Gives a chat closed by mistake the time to go, so that the next check means something.
    ASSERT_TRUE(testsupport::waitForIdle());
    EXPECT_NE(nav->topViewController(), tab);
    // Group 88 is dropped although its chat was not open; the one-to-one chat remains.
    EXPECT_EQ(tab->conversations().size(), 1);
}

TEST_F(MessagesTabTest, AStoreThatCannotBeReadKeepsTheRowsShownAndDeletesNothing)
{
    // One chat of each kind: with a store that can be read, the sync below names no group and
    // would drop the second.
    storeRow("1023_7", 10, "2017-01-01 08:00:00", "单聊");
    storeRow("102366", 40, "2017-01-01 11:00:00", "群聊", 1, 1, 1, "1023_5");
    showTab();
    ASSERT_EQ(tab->conversations().size(), 2);

    // The store goes bad under the open tab: a contact sync that names no
    // group can no longer read which chats are groups, so it drops none,
    // and the list keeps its rows with a word of why.
    ASSERT_TRUE(store().execSql(QStringLiteral("ALTER TABLE messageTable RENAME TO aside")));
    // Renaming the table makes reading the messages fail while the rows themselves survive, so
    // they can be counted once the name is back. An empty list of groups is the hardest case,
    // since it would condemn every group chat.
    plat::NotificationCenter::defaultCenter().postNotificationName(UPDATE_CONTACTS_COMPLETE, QStringList{});
    EXPECT_EQ(tab->conversations().size(), 2);
    plat::ProgressHUD* hud = plat::ProgressHUD::HUDForView(tab->view());
    // The list is not emptied in silence: the message over the tab tells the user why it is not up
    // to date.
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->labelText(), QStringLiteral("会话列表读取失败，请稍后再试。"));

    ASSERT_TRUE(store().execSql(QStringLiteral("ALTER TABLE aside RENAME TO messageTable")));
    // Read after the table has its name back, which proves that the group's message was not
    // deleted meanwhile.
    EXPECT_EQ(store().queryAllMessagesWithChatId("102366").value().size(), 1);
}

TEST_F(MessagesTabTest, EachTaskNoticeAlertShowsOnceWhereverItIsRaised)
{
    // The push routing raises them as well while a push launch is pending.
    globinfo::setShellOperations({}, [] {
        // The second operation raises the same two notices as the tab does, so there are two
        // sources that could show an alert twice.
        TaskNoticeAlert::raiseIfUnread(TaskNoticeAlert::kNewTask);
        TaskNoticeAlert::raiseIfUnread(TaskNoticeAlert::kTaskFinished);
    });
    plat::UserDefaults::standard().setObject(QStringLiteral("1"), KEY_LAUNCH_FROM_PUSH);
    markUnread(1002, QStringLiteral("完成本周阅读任务"));
    markUnread(1003, QStringLiteral("签到任务已完成"));
    showTab();
    // A further refresh right after the first one, as another chance for a repeat.
    tab->getDataList();
    QStringList alerts;
    // Answers one alert after another until none is left. The refresh in each round would bring a
    // notice back if showing it had not cleared it, and the repeat would then be in the list.
    for (QString alert = takeAlert(); alert != "<none>"; alert = takeAlert()) {
        alerts << alert;
        tab->getDataList();
    }
    // Sorted because the order in which the two come up is not what is tested.
    alerts.sort();
    EXPECT_EQ(alerts, (QStringList{"任务完成|签到任务已完成|OK", "您有新任务|完成本周阅读任务|OK"}));
    // Showing an alert also marks its notice as read in the store; that is what keeps later
    // refreshes quiet.
    EXPECT_FALSE(store().isHasNewNoti(1002));
    EXPECT_FALSE(store().isHasNewNoti(1003));
}

TEST_F(MessagesTabTest, TheBannerShowsOnlyWithPicturesAndGoesWhenClosed)
{
    struct Case {
        const char* name;
        StandInReply reply;
        bool banner;
    };
    // The last three give no pictures in three different ways: a list with nothing in it, a reply
    // without the list, and a connection closed without an answer. None may leave an empty header
    // above the rows.
    const Case cases[] = {
        {"two pictures", StandInReply::json(R"({"result":1,"msglist":[
            {"msg_id":1,"msg_title":"开学典礼","msg_url":"http://news/1","msg_image":""},
            {"msg_id":2,"msg_title":"运动会","msg_url":"http://news/2","msg_image":""}]})"),
         true},
        {"empty list", StandInReply::json(R"({"result":1,"msglist":[]})"), false},
        {"not a list", StandInReply::json(R"({"result":1})"), false},
        {"failure", StandInReply::closeWithoutAnswer(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.onPath("/cms/client/getimagelist/", c.reply);
        // The server's count runs on over the rounds, so the number is taken before the tab makes
        // its request.
        const int before = server.requestCount();
        showTab();
        // The absence of a banner proves something just after the answer is in; before that, no
        // case has one.
        ASSERT_TRUE(server.waitForReplies(before + 1));
        EXPECT_EQ(tab->banner() != nullptr, c.banner);
        EXPECT_EQ(table()->tableHeaderView() != nullptr, c.banner);
        if (c.banner) {
            // Closing takes the header away and leaves the two fixed rows in place.
            tab->closrheader();
            EXPECT_EQ(table()->tableHeaderView(), nullptr);
            EXPECT_EQ(table()->numberOfRowsInSection(0), 2);
        }
    }
}

TEST_F(MessagesTabTest, ANewsNotificationSlidesTheStripInAndOut)
{
    showTab();
    plat::NotificationCenter::defaultCenter().postNotificationName(KEY_NEWS_LOCAL_NOTIFICATION);
    // The strip exists as soon as the notification is posted, while its movement takes time and is
    // waited for below.
    ASSERT_NE(tab->newsStrip(), nullptr);
    EXPECT_EQ(tab->newsStrip()->text(), "有新资讯");
    // A top of 0 is the place where it has slid in fully. The pointer is tested first, because the
    // strip is removed again and newsStrip() is then null.
    EXPECT_TRUE(waitUntil([&] { return tab->newsStrip() && tab->newsStrip()->frame().top() == 0; }));
    // Nothing is tapped here: the strip leaves by itself and is gone, not just out of sight.
    EXPECT_TRUE(waitUntil([&] { return tab->newsStrip() == nullptr; }));
}

TEST_F(MessagesTabTest, PictureOfTheTabWithSeededChats)
{
    server.onPath("/cms/client/getimagelist/", StandInReply::json(R"({"result":1,"msglist":[
        {"msg_id":1,"msg_title":"春季运动会报名开始啦","msg_url":"http://news/1","msg_image":"guanggao"}]})"));
    // A group name too long for the row, a long member name, emoji and a count above 99 are seeded
    // to show how the labels give way to each other.
    storeGroup("88", "三年级二班家长交流群（2016级全体家长与各科任课老师）",
               {{"1023_501", "李妈妈"},
                {"1023_777", "王小明爸爸"},
                {"1023_778", "欧阳娜娜妈妈（二班家委会）"},
                {"1023_779", "张老师"}});
    storeRow("1023_777", 10, "2017-03-01 08:05:09", QStringLiteral("谢谢老师[#谢谢]，孩子今天很开心😀"), 1, 3);
    storeRow("102388", 20, "2017-03-02 21:15:00", QStringLiteral("明天记得带跳绳和水壶，下午三点在操场集合"), 1, 3, 1,
             "1023_501");
    for (int i = 0; i < 120; ++i)
        storeRow("1023_778", 100 + i, "2017-03-03 12:00:00", "x", 3, 3);
    storeRow("1023_779", 300, "2017-02-28 18:30:00", R"({"type":"作业通知"})", 3, 1);
    markUnread(1011, QString());
    showTab();
    // The banner comes with the server's answer, after the rows; the picture is taken once it is
    // there.
    ASSERT_TRUE(waitUntil([&] { return tab->banner() != nullptr; }));
    savePicture(window.get(), "im_messages_tab");
    // Two fixed rows and four conversations; the 120 messages of one member make a single row.
    EXPECT_EQ(table()->numberOfRowsInSection(0), 6);
}

// The banner heads the list: a sideways drag pages the banner, an upward
// one scrolls the list, wherever the finger went down (a picture, a row's
// avatar, which take taps of their own); neither opens anything.
TEST_F(MessagesTabTest, SidewaysDragsPageTheBannerAndUpwardOnesScrollTheList)
{
    server.onPath("/cms/client/getimagelist/", StandInReply::json(R"({"result":1,"msglist":[
        {"msg_id":1,"msg_title":"春季运动会报名开始啦","msg_url":"http://news/1","msg_image":"guanggao"},
        {"msg_id":2,"msg_title":"开学典礼","msg_url":"http://news/2","msg_image":"listtopditu"}]})"));
    // Twelve conversations make the list long enough to scroll by the 100 that the upward drags
    // ask for.
    for (int i = 0; i < 12; ++i)
        storeRow(QStringLiteral("1023_%1").arg(700 + i), 10 + i, "2017-03-01 08:05:09",
                 QStringLiteral("第%1条").arg(i));
    showTab();
    ASSERT_TRUE(waitUntil([&] { return tab->banner() != nullptr; }));
    EScrollerView* banner = tab->banner();
    plat::ScrollView* pictures = banner->scrollView();
    // The first picture sits one page in, at 320, and the second at 640.
    ASSERT_EQ(pictures->contentOffset().x(), 320);

    // Slowly to the left from the first picture.
    {
        // The block bounds the drag: inside it the finger is still down, and after it the banner
        // has come to rest.
        testsupport::WindowDrag drag(banner->imageViewAt(1), QPoint(250, 50));
        drag.moveBy(QPoint(-130, 0), 13, 60);
        // While the finger is down the pictures follow it one to one: 130 to the left makes 450.
        EXPECT_EQ(pictures->contentOffset().x(), 320 + 130);
        savePicture(window.get(), "im_messages_banner_mid_drag");
        drag.moveBy(QPoint(-60, 0), 6, 60);
    }
    // Released 190 to the left, at 510, the banner is past the middle between 320 and 640 (480),
    // so it settles on the second picture.
    EXPECT_EQ(pictures->contentOffset().x(), 2 * 320);
    EXPECT_EQ(banner->noteTitle()->text(), QStringLiteral("开学典礼"));
    // The sideways drag must not have moved the list that holds the banner.
    EXPECT_EQ(table()->contentOffset().y(), 0);
    savePicture(window.get(), "im_messages_banner_after_drag");

    struct Case {
        const char* what;
        QWidget* from;
        QPoint at;
    };
    // chatCell() may scroll the list to reach this row, so the offset is put back to the top
    // below.
    MessageCenterTableviewCell* cell = chatCell(talkmainViewController::kFixedRows + 1);
    ASSERT_NE(cell, nullptr);
    table()->setContentOffset(QPoint(0, 0));
    const Case cases[] = {
        {"up from the banner's picture", banner->imageViewAt(2), QPoint(160, 50)},
        {"up from a row's avatar", cell->m_headView, cell->m_headView->rect().center()},
        {"up from a row's text", cell->m_content, cell->m_content->rect().center()},
    };
    // The three starting points each have something of their own under the finger that could take
    // the touch away from the list.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        table()->setContentOffset(QPoint(0, 0));
        // The 4 sideways is the wobble of a real finger. The drag is still an upward one: the list
        // moves by the full 100 and the banner stays on its page.
        ASSERT_TRUE(testsupport::dragThroughWindow(c.from, c.at, QPoint(4, -100), 10, 100));
        EXPECT_EQ(table()->contentOffset().y(), 100);
        EXPECT_EQ(pictures->contentOffset().x(), 2 * 320);
        ASSERT_TRUE(testsupport::waitForIdle());
        // Neither the picture, the avatar nor the row may take the end of the drag for a tap.
        EXPECT_EQ(nav->topViewController(), tab);
        EXPECT_EQ(tab->presentedViewController(), nullptr);
    }
}

// The tab has no bar buttons: its title opens the menu, whose "家校互动"
// presents the inbox and sent box in a navigation stack of their own.
TEST_F(MessagesTabTest, TheTitleOpensTheMenuWhoseFamilySchoolItemPresentsTheBoxes)
{
    // The inbox asks for this command when it opens; it gets an empty list.
    server.onCommand("receive_box", StandInReply::json(R"({"result":1,"msglist":[]})"));
    showTab();
    EXPECT_EQ(tab->navigationItem()->leftBarButtonItem(), nullptr);
    EXPECT_EQ(tab->navigationItem()->rightBarButtonItem(), nullptr);
    plat::Button* title = tab->titleButton();
    ASSERT_NE(title, nullptr);
    ASSERT_TRUE(testsupport::clickThroughWindow(title, title->rect().center()));
    plat::ActionSheet* menu = plat::ActionSheet::current();
    ASSERT_NE(menu, nullptr);
    // The title is checked before the same index is clicked below.
    EXPECT_EQ(menu->buttonTitleAtIndex(menu->firstOtherButtonIndex()), QStringLiteral("家校互动"));
    savePicture(window.get(), "messages_tab_menu");
    ASSERT_TRUE(menu->clickButtonAtIndex(menu->firstOtherButtonIndex()));
    // The boxes are presented over the tab and not pushed onto its stack, so they are found
    // through the presented controller.
    auto* stack = qobject_cast<plat::NavigationController*>(nav->presentedViewController());
    ASSERT_NE(stack, nullptr);
    auto* boxes = qobject_cast<FamilySchoolViewController*>(stack->topViewController());
    ASSERT_NE(boxes, nullptr);
    // The request shows that the inbox really loads its content, and the picture is taken after it
    // has been sent.
    ASSERT_TRUE(waitUntil([&] { return !server.requestsOf("receive_box").isEmpty(); }));
    savePicture(window.get(), "messages_tab_family_school");

    // Its back button closes the stack and the tab shows again.
    plat::BarButtonItem* back = boxes->navigationItem()->leftBarButtonItem();
    ASSERT_NE(back, nullptr);
    // The back button is drawn by a view of its own, so the click goes to the centre of that view,
    // as a user's would.
    ASSERT_TRUE(testsupport::clickThroughWindow(back->customView(), back->customView()->rect().center()));
    ASSERT_TRUE(waitUntil([&] { return nav->presentedViewController() == nullptr; }));
    EXPECT_TRUE(tab->tableView()->isVisible());
}

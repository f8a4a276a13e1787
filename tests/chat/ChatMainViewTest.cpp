// The chat table: rows from the store become bubbles of their kind, on
// their side, with time headers, send states and the long-press menu.
#include "tests/chat/ChatViewTestSupport.h"

#include "chat/ExpanedImageView.h"
#include "chat/TimeHeaderView.h"
#include "platform/keychain/Pasteboard.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/RefreshHeader.h"

#include <gtest/gtest.h>

namespace {

// The header test reads 2016-05-04 as today, so its expectations hold only while the chat's idea
// of now is that day.
const QString kToday = QStringLiteral("2016-05-04 10:05:00");

class ChatMainViewTest : public ChatViewTest {};

// Compares the height the table is told with the one the cell ends up with, for nine rows of
// differing kind and body. A plain text row is put ahead of them to take the time header, so the
// expected heights need no extra 30.
TEST_F(ChatMainViewTest, EachKindGetsItsCellAndHeight)
{
    // A wide picture is scaled to fit: 300 x 150 becomes 100 x 50, so its row is 50 + 33 = 83
    // high. The 80 x 60 one already fits and keeps its 60, giving 93. No thumbnail is made for
    // gone.jpg.
    thumbnail("wide.jpg", QSize(300, 150));
    thumbnail("small.jpg", QSize(80, 60));
    const QString notice = R"({"msg_type":"1","type":"作业通知","weburl":"http://127.0.0.1/n"})";
    struct Case {
        ADTChatMessage message;
        const char* identifier;
        int height; // without a time header
    };
    // The trailing bracketed name is an emoji code. The bubble is measured from the analysed
    // string, not from this raw one, which is why the expected height below passes it through
    // returnAnalyzedString first.
    const QString longText = QStringLiteral("今天的作业是第三课的生字，每个写三遍，明天早上交给课代表。[#谢谢]");
    // The first three arguments of row are the store id, the message kind and whether the message
    // is one's own (1) or received (0). Kind 3 covers both pictures and notice cards: the JSON
    // body makes row 7 a card of height 96.
    const QList<Case> cases = {
        {row(1, 1, 0, QStringLiteral("好的"), kToday), "TEXT_CELL",
         ChatTextTableViewCell::getSizeWithContent(QStringLiteral("好的")).height() + 43},
        {row(2, 1, 1, longText, kToday), "TEXT_CELL",
         ChatTextTableViewCell::getSizeWithContent(ChatMainView::returnAnalyzedString(longText)).height() + 43},
        {row(3, 3, 1, "wide.jpg", kToday), "PICTURE_CELL", 50 + 33},
        {row(4, 3, 0, "small.jpg", kToday), "PICTURE_CELL", 60 + 33},
        {row(5, 3, 0, "gone.jpg", kToday), "PICTURE_CELL", 80 + 33}, // the failure picture's height
        {row(6, 2, 0, QString(), kToday), "AUDIO_CELL", 63},
        {row(7, 3, 0, notice, kToday), "PICTURE_CELL", 96},
        {row(8, 11, 0, QString(), kToday), "PICTURE_CELL", 63},
        {row(9, 1, 1, QStringLiteral("{}"), kToday), "TEXT_CELL", 96}, // typed braces are measured as a notice
    };
    QList<ADTChatMessage> rows;
    for (const Case& c : cases)
        rows << c.message;
    // Takes index 0 and with it the time header, which moves cases[i] to section i + 1.
    rows.prepend(row(100, 1, 0, QStringLiteral("first"), kToday));
    ChatMainView* view = openSingle();
    view->setSourceDataAndRefreshView(rows);
    ASSERT_TRUE(waitForPictureRooms(view));
    EXPECT_EQ(view->hightOfCell(0), ChatTextTableViewCell::getSizeWithContent("first").height() + 43 + 30)
        << "the first row shows its time";
    for (int i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const int section = i + 1;
        EXPECT_EQ(view->hightOfCell(section), cases[i].height);
        // A cell exists only for a row in view, so the row is scrolled there first, without
        // animation, or the lookup on the next line could give null.
        view->m_table->scrollToRowAtIndexPath({section, 0}, plat::TableViewScrollPosition::Middle, false);
        plat::TableViewCell* cell = view->m_table->cellForRowAtIndexPath({section, 0});
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->reuseIdentifier(), QString::fromLatin1(cases[i].identifier));
        EXPECT_EQ(cell->height(), cases[i].height);
    }
    // The display text of a text row has the emoji as image codes.
    EXPECT_EQ(view->m_arrMsg()[2].m_strShiftedMsg.right(4), QStringLiteral("[66]"));
}

// In a view 320 wide the two sides mirror each other: avatars keep 5 from their edge and bubbles
// 52. The group chat adds the sender's name above a received bubble.
TEST_F(ChatMainViewTest, BubblesSitOnTheSendersSideWithAvatarsAndGroupNames)
{
    ADTIMGroup group;
    group.m_strGroupId = QStringLiteral("102377");
    group.m_strId = QStringLiteral("77");
    group.m_strGroupName = QStringLiteral("三年级二班家长群");
    ADTChatMessage mine = row(1, 1, 1, QStringLiteral("收到"), kToday, 1, group.m_strGroupId);
    ADTChatMessage theirs = row(2, 1, 0, QStringLiteral("明天带水彩笔"), kToday, 1, group.m_strGroupId);
    mine.m_chatType = theirs.m_chatType = 1;
    // The id reported when the sender's avatar is clicked, checked at the end of the test.
    theirs.m_oppositeChaterId = QStringLiteral("1023_9");
    ChatMainView* view = openGroup(group);
    view->setSourceDataAndRefreshView({mine, theirs});

    auto* own = cellAt<ChatTextTableViewCell>(view, 0);
    auto* received = cellAt<ChatTextTableViewCell>(view, 1);
    ASSERT_TRUE(own && received);
    // 275 + 40 leaves 5 to the right edge of 320, matching the x of 5 on the received side.
    EXPECT_EQ(own->m_headView->frame(), QRect(275, 30, 40, 40)) << "below the first row's time header";
    EXPECT_EQ(received->m_headView->frame(), QRect(5, 0, 40, 40));
    const QSize ownText = ChatTextTableViewCell::getSizeWithContent(QStringLiteral("收到"));
    // The right edge stays fixed whatever the text: for a text 30 wide, x is 220 and the width 48,
    // so the bubble ends at 268, 52 short of 320.
    EXPECT_EQ(own->m_bubbleBackGroundView->frame(),
              QRect(320 - ownText.width() - 70, 30, ownText.width() + 18, ownText.height() + 10));
    EXPECT_EQ(received->m_bubbleBackGroundView->frame().x(), 52);
    // QRect::bottom() is the last row inside the rectangle, so the first free one is bottom() + 1.
    EXPECT_EQ(received->m_bubbleBackGroundView->frame().y(), received->m_nameLab->frame().bottom() + 1)
        << "a received bubble starts under the sender's name in a group";
    EXPECT_FALSE(received->m_nameLab->isHidden());
    EXPECT_FALSE(own->m_timeLab->timeLabel()->isHidden());
    EXPECT_TRUE(received->m_timeLab->timeLabel()->isHidden());

    // Avatars: someone else's in a group reports; one's own does not.
    received->headBeClicked();
    own->headBeClicked();
    // Both avatars were clicked, so a single entry proves that one's own added nothing.
    EXPECT_EQ(screen.calls, QStringList{"head 1023_9"});
}

TEST_F(ChatMainViewTest, TimeHeadersReadTodayYesterdayOrTheDate)
{
    // Days are compared by calendar date, not by hours passed: 23:59:59 on the 3rd is already
    // yesterday. Older times show month and day, and a time from the year before is shown without
    // its year.
    const struct {
        const char* time;
        const char* text;
    } cases[] = {
        {"2016-05-04 08:07:00", "今天08:07"},
        {"2016-05-03 23:59:59", "昨天23:59"},
        {"2016-05-02 10:00:00", "05-02 10:00"},
        {"2015-12-31 09:30:00", "12-31 09:30"},
    };
    // One header serves all the cases, so the text of the last one is still in the label when the
    // short time is tried.
    TimeHeaderView header(QRect(0, 10, 320, 15));
    for (const auto& c : cases) {
        header.setTime(QString::fromLatin1(c.time), false);
        EXPECT_EQ(header.timeLabel()->text(), QString::fromUtf8(c.text)) << c.time;
    }
    // A date alone has no clock part to show, so the text is left as it was. The second argument,
    // true here, hides the label.
    header.setTime(QStringLiteral("2016-05-04"), true);
    EXPECT_EQ(header.timeLabel()->text(), QStringLiteral("12-31 09:30")) << "a short time keeps the text";
    EXPECT_TRUE(header.timeLabel()->isHidden());
}

// Drawing a received row is what marks it read. The second row belongs to another chat, which is
// not opened, while the unread count runs over both chats.
TEST_F(ChatMainViewTest, AReceivedRowShownBecomesReadInTheStore)
{
    store(row(1, 1, 0, QStringLiteral("在吗"), kToday, ADTChatMessage::kStatusUnread));
    store(row(2, 1, 0, QStringLiteral("方便通话吗"), kToday, ADTChatMessage::kStatusUnread, "1023_8"));
    ASSERT_EQ(sqliteADO::numOfUnreadedMessage(), 2);
    ChatMainView* view = openSingle();
    showNewestPage(view);
    ASSERT_EQ(view->m_arrMsg().size(), 1);
    EXPECT_EQ(sqliteADO::numOfUnreadedMessage(), 1) << "only the row shown";
    // Only the stored copy changes, so code holding the row object can't learn from it that the
    // message has been read.
    EXPECT_EQ(view->m_arrMsg()[0].m_messageStatus, ADTChatMessage::kStatusUnread) << "the row object keeps its state";
}

// Three rows start out sending and are then updated by id, the first to done and the second to
// failed, so a change that spills over to a neighbour shows up.
TEST_F(ChatMainViewTest, SendStatesShowOnTheirRowOnly)
{
    thumbnail("p.jpg", QSize(120, 90));
    ChatMainView* view = openSingle();
    view->setSourceDataAndRefreshView({row(1, 3, 1, "p.jpg", kToday, ADTChatMessage::kStatusSending),
                                       row(2, 3, 1, "p.jpg", kToday, ADTChatMessage::kStatusSending),
                                       row(3, 1, 1, QStringLiteral("好"), kToday, ADTChatMessage::kStatusSending)});
    ASSERT_TRUE(waitForPictureRooms(view));
    auto* first = cellAt<ChatPictureTableViewCell>(view, 0);
    auto* second = cellAt<ChatPictureTableViewCell>(view, 1);
    auto* text = cellAt<ChatTextTableViewCell>(view, 2);
    ASSERT_TRUE(first && second && text);
    // The image view is 12 wider than the fitted picture and the bubble 10 higher: 120 x 90 scales
    // by 100/120 to 100 x 75, giving 112 and 85.
    EXPECT_EQ(first->m_imageView->width(), 100 + 12) << "120 x 90 fits as 100 x 75";
    EXPECT_EQ(first->m_bubbleBackGroundView->height(), 75 + 10);
    for (ChatBaseTableViewCell* cell :
         {static_cast<ChatBaseTableViewCell*>(first), static_cast<ChatBaseTableViewCell*>(second),
          static_cast<ChatBaseTableViewCell*>(text)}) {
        EXPECT_TRUE(cell->m_activiView->isAnimating());
        EXPECT_TRUE(cell->m_sendFailedIcon->isHidden());
    }

    view->updateCelllWithCid("2", ADTChatMessage::kStatusFailed);
    // Looked up again after the update, so the checks read the cell the table shows now.
    second = cellAt<ChatPictureTableViewCell>(view, 1);
    EXPECT_FALSE(second->m_sendFailedIcon->isHidden());
    EXPECT_FALSE(second->m_activiView->isAnimating());
    // The mark stands to the left of one's own bubble, its left edge 22 before the bubble's.
    EXPECT_EQ(second->m_sendFailedIcon->frame().x(), second->m_bubbleBackGroundView->frame().x() - 22);
    EXPECT_TRUE(first->m_activiView->isAnimating()) << "the other rows keep theirs";
    EXPECT_TRUE(first->m_sendFailedIcon->isHidden());

    view->updateCelllWithCid("1", ADTChatMessage::kStatusDone);
    view->updateFileCelllWithCid("1", QStringLiteral("http://127.0.0.1:9/p/1.jpg"));
    first = cellAt<ChatPictureTableViewCell>(view, 0);
    EXPECT_FALSE(first->m_activiView->isAnimating());
    EXPECT_EQ(first->m_imageView->m_strImageUrl, QStringLiteral("http://127.0.0.1:9/p/1.jpg"));
    // Updating row 1 must not disturb the state kept for row 2, from which its cell is filled on a
    // later draw.
    EXPECT_EQ(view->m_arrMsg()[1].m_messageStatus, ADTChatMessage::kStatusFailed) << "kept for when it is drawn again";

    // The failed mark asks the screen about the message it belongs to.
    ASSERT_TRUE(plat::tapAt(second->m_sendFailedIcon, QPoint(10, 10)));
    ASSERT_EQ(screen.failedTaps.size(), 1);
    // The screen gets the message itself, so the id tells that the tapped mark belonged to the
    // second row.
    EXPECT_EQ(screen.failedTaps[0].m_idInDB, QStringLiteral("2"));
}

// A delivery confirmation or a failure reported to a row: what the row
// shows and what the store keeps.
TEST_F(ChatMainViewTest, AConfirmationOrAFailureChangesTheRowAndItsStoredState)
{
    // What is reported: a confirmation's text (the row's store id is "%1"),
    // or a failure.
    const QString failure = QStringLiteral("failed");
    // The numbers in status and expected are 0 for sending, 1 for sent and -1 for failed. The
    // report is a QVariant so that a value that is not text can be passed too.
    struct Case {
        const char* what;
        int status;
        QVariant report;
        int expected;
        bool failedMark;
    };
    // With store id 12 the first text becomes "ack_1023_7_12" and matches. "ack_9%1" becomes
    // "ack_912", which ends in the same digits but names row 912, so comparing only the ending
    // would be wrong. A bare "12" also counts. A failure can't undo a sent message, but a
    // confirmation does lift a failed one.
    const QList<Case> cases{
        {"confirmed", 0, QStringLiteral("ack_1023_7_%1"), 1, false},
        {"another row's confirmation", 0, QStringLiteral("ack_9%1"), 0, false},
        {"a confirmation that is no text", 0, 1, 0, false},
        {"failed while sending", 0, failure, -1, true},
        {"failed after it was sent", 1, failure, 1, false},
        {"confirmed after it failed", -1, QStringLiteral("%1"), 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Empties the chat from the turn before, so that exactly one stored row can be expected
        // below.
        sqliteADO::deleteAllMessagesWith(QStringLiteral("1023_7"));
        store(row(1, 1, 1, QStringLiteral("明天见👌"), kToday, c.status));
        ChatMainView* view = openSingle();
        showNewestPage(view);
        auto* cell = cellAt<ChatTextTableViewCell>(view, 0);
        ASSERT_NE(cell, nullptr);
        // The id is read back from the row as shown, because the confirmation has to carry the id
        // the store uses.
        const QString id = cell->m_currentMsg().m_idInDB;
        ASSERT_FALSE(id.isEmpty());
        // The failure marker is itself a string, so it has to be tested before the type check, or
        // it would be delivered as a confirmation.
        if (c.report == failure)
            cell->sendFailed();
        else if (c.report.typeId() == QMetaType::QString)
            cell->receiverReciption(c.report.toString().arg(id));
        else
            cell->receiverReciption(c.report);
        EXPECT_EQ(cell->m_currentMsg().m_messageStatus, c.expected);
        // The store is queried afresh, since the state must outlast the cell and not just change
        // on screen.
        const auto stored = sqliteADO::queryAllMessagesWithChatId(QStringLiteral("1023_7"));
        ASSERT_TRUE(stored && stored->size() == 1);
        EXPECT_EQ(stored->at(0).m_messageStatus, c.expected);
        EXPECT_EQ(cell->m_sendFailedIcon->isHidden(), !c.failedMark);
        // A report that was ignored leaves the row sending, so its activity indicator is checked
        // only once the state has settled.
        if (c.expected != 0) {
            EXPECT_TRUE(cell->m_activiView->isHidden());
            EXPECT_FALSE(cell->m_activiView->isAnimating());
        }
        // The next turn opens a view of its own, so this one is removed before the chat is emptied
        // under it.
        delete view;
    }
}

// The shade is checked by sampling one pixel beside the bubble three times: before the press,
// while the menu is up and after its item was tapped.
TEST_F(ChatMainViewTest, TheCopyMenuLightsItsRowAndPutsTheRowsTextOnThePasteboard)
{
    // A known earlier value, so the final check can't pass on text that was already there.
    plat::Pasteboard::setGeneralString(QStringLiteral("before"));
    ChatMainView* view = openSingle();
    view->setSourceDataAndRefreshView({row(1, 12, 0, QStringLiteral("@王老师 作业已收到 😀"), kToday)});
    auto* cell = cellAt<ChatAnswerAtTableViewCell>(view, 0);
    ASSERT_NE(cell, nullptr);
    // Beside the bubble the row is clear until its menu shows.
    const QPoint beside(300, 60);
    // The grabbed image is in device pixels while the point is in logical ones: at a ratio of 2,
    // (300, 60) is read at (600, 120).
    const auto shade = [&] { return cell->grab().toImage().pixelColor(beside * cell->devicePixelRatioF()); };
    const QColor clear = shade();
    // A press held beside the bubble: the row's own menu, the row lit.
    ASSERT_TRUE(plat::pressAt(cell, beside, 700));
    auto& menu = plat::MenuController::sharedMenuController();
    ASSERT_TRUE(menu.isMenuVisible());
    ASSERT_EQ(menu.menuItems().size(), 1);
    EXPECT_EQ(menu.menuItems()[0].title, QStringLiteral("复制"));
    const QColor lit = shade();
    EXPECT_NE(lit, clear);
    // Lightness runs from 0 to 255, so a tint that differs from clear yet is nearly white still
    // fails here.
    EXPECT_LT(lit.lightness(), 240) << "a visible shade";
    window->grab().save(testsupport::screenshotFolder() + "/chat_row_menu.png");
    ASSERT_TRUE(menu.tapMenuItem(0));
    EXPECT_EQ(plat::Pasteboard::generalString(), QStringLiteral("@王老师 作业已收到 😀"));
    EXPECT_EQ(shade(), clear) << "the shade goes with the menu";
}

// Uses a text, a picture and a notice card side by side, because the last two share one cell class
// and must still answer a tap differently.
TEST_F(ChatMainViewTest, LongPressesAndTapsReachTheScreen)
{
    thumbnail("p.jpg", QSize(200, 200));
    // Here msg_type is a number, while the height test has it as a string; both forms must be
    // taken as a notice.
    const QString notice = R"({"msg_type":2,"type":"家长会","weburl":"http://127.0.0.1:9/n"})";
    ChatMainView* view = openSingle();
    ADTChatMessage picture = row(2, 3, 0, "p.jpg", kToday);
    picture.m_strMediaPath = QStringLiteral("p.jpg");
    view->setSourceDataAndRefreshView(
        {row(1, 1, 0, QStringLiteral("好的"), kToday), picture, row(3, 3, 1, notice, kToday)});
    ASSERT_TRUE(waitForPictureRooms(view));
    auto* text = cellAt<ChatTextTableViewCell>(view, 0);
    auto* pictureCell = cellAt<ChatPictureTableViewCell>(view, 1);
    auto* card = cellAt<ChatPictureTableViewCell>(view, 2);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(pictureCell, nullptr);
    ASSERT_NE(card, nullptr);

    ASSERT_TRUE(plat::pressAt(text->m_content, QPoint(10, 8), 700));
    ASSERT_TRUE(plat::pressAt(pictureCell->m_imageView, QPoint(20, 20), 700));
    EXPECT_EQ(screen.calls, (QStringList{"textLongPress", "pictureLongPress"}));

    // A picture opens full screen from its file.
    ASSERT_TRUE(plat::tapAt(pictureCell->m_imageView, QPoint(20, 20)));
    const QString path = plat::AppFolders::documents() + "/upload/p.jpg";
    EXPECT_EQ(screen.pictures, QStringList{path});
    ASSERT_NE(view->expandedImageView(), nullptr);
    // The decoded image arrives later, so the test polls for it instead of checking once.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !view->expandedImageView()->expandImageview->image().isNull(); }))
        << "decoded off the main thread";

    // A notice card: drawn on the received side without send state; a tap anywhere opens it.
    EXPECT_TRUE(card->isNotice());
    EXPECT_EQ(card->m_notiTitleLab->text(), QStringLiteral("家长会"));
    // The row is flagged as one's own, yet 52 is the x of a received bubble.
    EXPECT_EQ(card->m_bubbleBackGroundView->frame().x(), 52);
    // Title and line sit right of the icon, the title 60 wide.
    EXPECT_EQ(card->m_notiTitleLab->frame(), QRect(67, 12, 60, 20));
    // The line starts where the title ends, 12 + 20 = 32, and both begin 15 inside the bubble's x
    // of 52.
    EXPECT_EQ(card->m_notiDescLab->frame(), QRect(67, 32, 100, 20));
    card->grab().save(testsupport::screenshotFolder() + "/chat_notice_card.png");
    EXPECT_TRUE(card->m_sendFailedIcon->isHidden());
    EXPECT_TRUE(card->m_activiView->isHidden());
    // The picture opened full screen is closed, and pending events are run, before the card
    // beneath it is tapped.
    view->expandedImageView()->closeSelf();
    QCoreApplication::processEvents();
    ASSERT_TRUE(plat::tapAt(card->m_bubbleBackGroundView, QPoint(150, 50)));
    ASSERT_EQ(screen.notices.size(), 1);
    EXPECT_EQ(screen.notices[0].m_strMessageBody, notice);
    EXPECT_EQ(screen.pictures.size(), 1) << "a card never opens a picture";
}

// Starts from an empty chat and adds rows one at a time, as new messages come in. Each is stored
// before it reaches the view, since forcing the time depends on being the chat's first stored row.
TEST_F(ChatMainViewTest, AppendedRowsShowTheFirstTimesAndScrollIntoView)
{
    ChatMainView* view = openSingle();
    showNewestPage(view);
    EXPECT_EQ(view->m_table->numberOfSections(), 0);
    ADTChatMessage first = row(1, 1, 1, QStringLiteral("老师好"), kToday);
    store(first);
    view->addNewMsg(first);
    ADTChatMessage second = row(2, 1, 0, QStringLiteral("你好"), kToday);
    store(second);
    view->addNewMsg(second);
    // Numbers 3 to 19 add 17 rows to the two above, so there are 19 and the newest is section 18.
    for (int i = 3; i < 20; ++i) {
        ADTChatMessage more = row(i, 1, i % 2, QStringLiteral("第%1条").arg(i), kToday);
        store(more);
        view->addNewMsg(more);
    }
    ASSERT_EQ(view->m_arrMsg().size(), 19);
    EXPECT_EQ(view->m_arrMsg()[0].m_timeLabState, 1);
    EXPECT_EQ(view->m_arrMsg()[1].m_timeLabState, 0) << "only the chat's first stored row forces its time";
    EXPECT_EQ(view->m_arrMsg()[5].m_timeLabState, 0);
    // A row out of view has no cell, so a cell that is not null means the table has scrolled down
    // to it.
    EXPECT_NE(view->m_table->cellForRowAtIndexPath({18, 0}), nullptr) << "the newest row is in view";
}

// The chat screen's answer to the pull header: the page before the rows shown.
class EarlierPages : public plat::RefreshComponentDelegate {
public:
    explicit EarlierPages(ChatMainView* view) : view_(view) {}
    // Keeps the number of rows each pull brought in, with 0 once the chat has nothing earlier.
    void refreshViewBeginRefreshing(plat::RefreshComponent*) override { loaded << loadEarlierPage(view_); }
    QList<int> loaded;

private:
    // Not owned; the view has to live for as long as pulls can reach this delegate.
    ChatMainView* view_;
};

TEST_F(ChatMainViewTest, PullingDownLoadsTheEarlierPageAboveTheRowsInView)
{
    // Ids 1000 to 1074 lie one minute apart, from 08:00 to 09:14, so the order by time is the
    // order by id.
    for (int i = 0; i < 75; ++i)
        store(row(
            1000 + i, 1, i % 2, QStringLiteral("消息%1").arg(i),
            QStringLiteral("2016-05-04 %1:%2:00").arg(8 + i / 60, 2, 10, QChar('0')).arg(i % 60, 2, 10, QChar('0'))));
    // Newer than the other 75, so it would come last on the newest page if rows were not limited
    // to the open chat.
    store(row(5000, 1, 0, QStringLiteral("别的聊天"), kToday, 1, "1023_8"));
    ChatMainView* view = openSingle();
    EarlierPages pages(view);
    view->refreshHeader()->setDelegate(&pages);
    showNewestPage(view);
    ASSERT_EQ(view->m_arrMsg().size(), ChatMainView::kPageSize);
    // The newest 30 of 75 rows begin at index 45.
    EXPECT_EQ(view->m_arrMsg().first().m_idInDB, QStringLiteral("1045"));
    EXPECT_EQ(view->m_arrMsg().last().m_idInDB, QStringLiteral("1074"));

    plat::RefreshHeader* header = view->refreshHeader();
    EXPECT_EQ(header->stateLabel()->text(), QStringLiteral("下拉可以加载"));
    // The pull starts from the top of the content, where the header sits; the later pulls go back
    // there first for the same reason.
    view->m_table->setContentOffset(QPoint(0, 0));
    const QRect oldFirst = view->m_table->rectForRowAtIndexPath({0, 0});
    ASSERT_TRUE(view->m_table->drag(QPoint(0, 120)));
    // The delegate has run by the time drag returns, so the result can be checked without waiting.
    ASSERT_EQ(pages.loaded, QList<int>{30});
    EXPECT_FALSE(header->isRefreshing());
    ASSERT_EQ(view->m_arrMsg().size(), 60);
    EXPECT_EQ(view->m_arrMsg().first().m_idInDB, QStringLiteral("1015"));
    // The row that was on top is still where it was on screen.
    const QRect moved = view->m_table->rectForRowAtIndexPath({30, 0});
    // Place on screen is the content y less the offset. With 30 rows put in above, the old first
    // row is section 30, and the offset must have grown by as much as the row moved down.
    EXPECT_EQ(moved.y() - view->m_table->contentOffset().y(), oldFirst.y() - 0);

    view->m_table->setContentOffset(QPoint(0, 0));
    ASSERT_TRUE(view->m_table->drag(QPoint(0, 120)));
    view->m_table->setContentOffset(QPoint(0, 0));
    ASSERT_TRUE(view->m_table->drag(QPoint(0, 120)));
    // 75 rows make pages of 30, 30 and 15: the first was shown at the start, the second pull gets
    // the last 15 and the third finds none.
    EXPECT_EQ(pages.loaded, (QList<int>{30, 15, 0}));
    EXPECT_EQ(view->m_arrMsg().size(), 75);
    EXPECT_EQ(view->m_arrMsg().first().m_idInDB, QStringLiteral("1000"));
}

// No delegate is set here, so nothing ends the loading until reloadDeals is called, and the open
// state can be examined.
TEST_F(ChatMainViewTest, TheChatHeaderKeepsABandOpenWhileLoading)
{
    ChatMainView* view = openSingle();
    plat::RefreshHeader* header = view->refreshHeader();
    header->beginRefreshing();
    EXPECT_EQ(header->stateLabel()->text(), QStringLiteral("正在加载"));
    // The inset of 64 holds the rows down while loading; reloadDeals has to take it back to 0 or
    // the gap would stay.
    EXPECT_EQ(view->m_table->contentInset().top, 64);
    view->reloadDeals();
    EXPECT_EQ(view->m_table->contentInset().top, 0);
    EXPECT_EQ(header->titleForState(plat::RefreshComponent::State::Pulling),
              QStringLiteral("松开立即加载更多聊天记录"));
}

} // namespace

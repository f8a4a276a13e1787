// Pictures of the chat view for people to look at: every kind of bubble on
// both sides, time headers, a failed mark, the bar in text and voice mode,
// both panels and the recording tip.
#include "tests/chat/ChatViewTestSupport.h"

#include "chat/RecordTipView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Snapshot.h"

#include <gtest/gtest.h>

namespace {

// Each test builds the same group chat of eight rows, brings the view into one state and saves it
// as a picture; the only checks on layout are in the first test.
class ChatScreenshotsTest : public ChatViewTest {
protected:
    ChatMainView* groupChat()
    {
        // Two ids are at work here. The member is filed under "77", which is the group's m_strId,
        // while the rows and the chat use "102377", its m_strGroupId.
        ADTIMContacter member;
        member.m_strId = QStringLiteral("1023_9");
        member.m_strGroupId = QStringLiteral("77");
        member.m_strName = QStringLiteral("欧阳娜娜妈妈（三年级二班家委会联络人）");
        SqliteDataManager::sharedInstance().saveContactToDB(member);
        // The files are written before the rows that name them, because waitForPictureRooms()
        // below waits for their stored sizes.
        thumbnail("class.jpg", QSize(300, 200), QColor(120, 170, 90));
        thumbnail("mine.jpg", QSize(90, 120), QColor(220, 150, 80));

        ADTIMGroup group;
        group.m_strGroupId = QStringLiteral("102377");
        group.m_strId = QStringLiteral("77");
        group.m_strGroupName = QStringLiteral("阳光小学三年级二班家长交流群（2016学年第二学期）");
        const QString chat = group.m_strGroupId;
        // row() makes the chat itself the other side, which in a group would name no sender. An
        // incoming row therefore gets the member: make(1, 1, 0, ...) ends with "1023_9", while
        // make(5, 1, 1, ...) keeps "102377".
        auto make = [&](qint64 id, int type, int own, const QString& body, const QString& time, int status = 1) {
            ADTChatMessage m = row(id, type, own, body, time, status, chat);
            m.m_chatType = 1;
            m.m_oppositeChaterId = own ? chat : QStringLiteral("1023_9");
            return m;
        };
        QList<ADTChatMessage> rows;
        rows << make(1, 1, 0,
                     QStringLiteral("各位家长好[#谢谢]，明天春游请看通知：http://127.0.0.1:9/trip 记得带水壶！"),
                     "2016-05-03 18:30:00");
        ADTChatMessage picture = make(2, 3, 0, "class.jpg", "2016-05-03 18:31:00");
        picture.m_strMediaPath = "class.jpg";
        rows << picture;
        ADTChatMessage voice = make(3, 2, 0, QString(), "2016-05-03 18:31:00");
        voice.m_strMediaPath = "upload/v.opus";
        voice.m_duration = 12;
        rows << voice;
        // This has content type 3 like a picture, but its JSON body makes it a notice with no
        // thumbnail, so the wait for picture sizes passes over it.
        rows << make(4, 3, 0, R"({"msg_type":"1","type":"春游通知","weburl":"http://127.0.0.1:9/n"})",
                     "2016-05-04 10:05:00");
        // row() does not set this flag, so it is set by hand on the first row of 4 May, which
        // follows those of 3 May.
        rows.last().m_timeLabState = 1;
        rows << make(5, 1, 1, QStringLiteral("收到，谢谢老师😀 [#谢谢]"), "2016-05-04 10:06:00");
        rows << make(6, 1, 1, QStringLiteral("网不好，这条没发出去"), "2016-05-04 10:06:00", -1);
        ADTChatMessage mine = make(7, 3, 1, "mine.jpg", "2016-05-04 10:07:00", 0);
        mine.m_strMediaPath = "mine.jpg";
        rows << mine;
        ADTChatMessage myVoice = make(8, 2, 1, QString(), "2016-05-04 10:07:00", -1);
        myVoice.m_strMediaPath = "upload/w.opus";
        myVoice.m_duration = 5;
        rows << myVoice;
        ChatMainView* view = openGroup(group);
        view->setSourceDataAndRefreshView(rows);
        // Without this wait a snapshot could catch the picture rows before they are laid out at
        // their real sizes.
        EXPECT_TRUE(waitForPictureRooms(view));
        return view;
    }

    void save(const QString& name)
    {
        // Pending events run first, so that the snapshot shows what the last step changed. A
        // failed assertion below ends only this helper, and the calling test goes on.
        QCoreApplication::processEvents();
        const QImage picture = plat::snapshot(window.get(), 2.0);
        ASSERT_FALSE(picture.isNull());
        ASSERT_TRUE(picture.save(testsupport::screenshotFolder() + "/" + name));
    }
};

TEST_F(ChatScreenshotsTest, AChatWithEveryKindOfBubble)
{
    ChatMainView* view = groupChat();
    view->m_table->setContentOffset(QPoint(0, 0));
    save("chat_bubbles_top.png");
    view->scrollToBottom();
    view->m_input->m_comment->typeText(QStringLiteral("好的，明天见"));
    view->hideKeyboard(); // the system keyboard is not drawn here
    save("chat_bubbles_bottom.png");
    // The rows keep inside the screen and the text bubbles hold their text.
    for (plat::TableViewCell* cell : view->m_table->visibleCells()) {
        // These are the cells on screen after the scroll to the bottom; voice and picture cells
        // give null in the cast and are skipped.
        auto* text = qobject_cast<ChatTextTableViewCell*>(cell);
        if (!text)
            continue;
        const QRect bubble = text->m_bubbleBackGroundView->frame();
        EXPECT_GE(bubble.x(), 0);
        EXPECT_LE(bubble.right(), 320);
        EXPECT_LE(bubble.bottom(), cell->height());
        // The height the text needs at the label's present width must not exceed the label's
        // height, or its last line would be cut off.
        EXPECT_LE(text->m_content->heightForWidth(text->m_content->width()), text->m_content->height());
    }
}

TEST_F(ChatScreenshotsTest, TheBarInVoiceModeWithTheRecordingTip)
{
    ChatMainView* view = groupChat();
    ASSERT_TRUE(view->m_input->m_audio->tap());
    ASSERT_TRUE(view->m_input->m_speakBtn->touchDown());
    // recordThroughManager is false, so the delegate only notes the start and nothing is recorded;
    // the level is given by hand.
    view->setVolumeIndex(6);
    QCoreApplication::processEvents();
    save("chat_voice_recording.png");
    // The key is still held down here, so the tip is pictured before the release that ends the
    // touch.
    view->m_input->m_speakBtn->dragTouch(false);
    save("chat_voice_cancel.png");
    view->m_input->m_speakBtn->touchUp();
}

TEST_F(ChatScreenshotsTest, TheMoreAndEmojiPanels)
{
    ChatMainView* view = groupChat();
    ASSERT_TRUE(view->m_input->m_pic->tap());
    save("chat_more_panel.png");
    ASSERT_TRUE(view->m_selectFileView->button(0)->tap());
    // The tap reaches the delegate, which asks the view for the emoji panel; its buttons are
    // tapped only once the view reports emoji input.
    ASSERT_TRUE(testsupport::waitUntil([&] { return view->isInputEmjiing(); }));
    ASSERT_TRUE(view->m_selectEmojiView()->emojiButton(3)->tap());
    ASSERT_TRUE(view->m_selectEmojiView()->emojiButton(12)->tap());
    save("chat_emoji_panel.png");
}

} // namespace

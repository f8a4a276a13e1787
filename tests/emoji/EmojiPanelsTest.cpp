/*
 * Drives the three emoji panels through their buttons and checks layout, tab switching and what
 * the delegate is told. A tap reaches selectedOriEmoji with the image code, the text code and the
 * position in the table. PickRecorder writes that down, while one test hands it to the shared
 * input manager to follow an emoji up to the string that is sent. The expected codes come from the
 * tables the base fixture loads into that manager, or from the festival table.
 */
#include "tests/emoji/EmojiTestSupport.h"

#include "emoji/EmojiShifterUtil.h"
#include "emoji/SelectEmojiScrollerView.h"
#include "emoji/SelectEmojiSection.h"
#include "emoji/SelectJSEmojiView.h"

#include "platform/ui/Button.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

#include <memory>

namespace {

// Serves both delegate interfaces, whose callbacks differ only in isJsFace: the sectioned panel
// passes it to tell its tabs apart, the plain chat panel has no such argument. Each pick becomes
// one string, so a test compares the whole sequence at once, and a wrong order or a repeated call
// shows up.
class PickRecorder : public SelectEmojiSectionDelegate, public SelectEmojiScrollerViewDelegate {
public:
    QStringList picks;
    void selectedOriEmoji(const QString& image, const QString& text, int index, bool isJsFace) override
    {
        // The two-string arg fills %1 and %2 in one pass; each later arg fills the lowest marker
        // left, so the index must come before the tab's name.
        picks << QStringLiteral("%1 %2 %3 %4").arg(image, text).arg(index).arg(isJsFace ? "festival" : "chat");
    }
    void selectedOriEmoji(const QString& image, const QString& text, int index) override
    {
        picks << QStringLiteral("%1 %2 %3").arg(image, text).arg(index);
    }
};

class EmojiPanelsTest : public EmojiTest {
protected:
    void SetUp() override
    {
        EmojiTest::SetUp();
        window = std::make_unique<plat::Window>();
        window->makeKeyAndVisible();
    }

    // Members are destroyed in reverse order, so the recorder has to stay declared before the
    // window to outlive the panels' use of it as delegate.
    PickRecorder recorder;
    std::unique_ptr<plat::Window> window;
};

} // namespace

TEST_F(EmojiPanelsTest, TheChatPanelShowsTheFirstFortySevenPairsInTableOrder)
{
    auto* panel = new SelectEmojiScrollerView(QRect(0, 332, 320, 216), window.get());
    panel->setDelegate(&recorder);
    const EmojiTable& topic = InputContentInChatViewManger::sharedInstance().Global_TopicEmoji();
    EXPECT_EQ(panel->m_arrOri(), topic.values());
    EXPECT_EQ(panel->m_arrTran(), topic.keys());
    // Seven columns of 320 / 7 = 45.7 put 47 buttons in seven rows, so the content is 7 x 45.7 =
    // 320 high, 104 more than the panel shows.
    EXPECT_EQ(panel->contentSize(), QSize(320, 320));
    ASSERT_NE(panel->emojiButton(46), nullptr);
    EXPECT_EQ(panel->emojiButton(47), nullptr);
    EXPECT_EQ(panel->emojiButton(0)->frame(), QRect(3, 3, 40, 40)); // cells 45.7 wide, pictures centred
    // Button 46 is in row 6, column 4, counted from 0: x is 4 x 45.71 + 2.86 = 185.7, rounded to
    // 186, and y is 6 x 45.71 + 2.86 = 277.1, rounded to 277.
    EXPECT_EQ(panel->emojiButton(46)->frame().topLeft(), QPoint(186, 277));

    ASSERT_TRUE(panel->emojiButton(9)->tap());
    EXPECT_EQ(recorder.picks, (QStringList{topic.values().at(9) + " " + topic.keys().at(9) + " 9"}));
    // The last row is below the fold: reached by scrolling.
    EXPECT_FALSE(panel->emojiButton(46)->tap());
    ASSERT_TRUE(panel->drag(QPoint(0, -200)));
    EXPECT_TRUE(panel->emojiButton(46)->tap());
}

// A pick on the chat panel goes into a chat input as the chat view does it.
TEST_F(EmojiPanelsTest, APickedEmojiGoesIntoTheChatInputAndIsSentAsItsCode)
{
    class ChatView : public SelectEmojiScrollerViewDelegate {
    public:
        plat::TextView* input = nullptr;
        void selectedOriEmoji(const QString& image, const QString& text, int index) override
        {
            InputContentInChatViewManger::sharedInstance().insertEmoji(input, image, text, index);
        }
    } chatView;
    InputBarDelegate bar;
    chatView.input = new plat::TextView(QRect(10, 270, 300, 50), window.get());
    // The typed text reaches the manager through this delegate, which reports the editor's content
    // after a change; the string sent at the end is built from that copy.
    chatView.input->setDelegate(&bar);
    auto* panel = new SelectEmojiScrollerView(QRect(0, 332, 320, 216), window.get());
    panel->setDelegate(&chatView);
    chatView.input->typeText(QStringLiteral("好"));
    // Button 41 is in row 5 and starts near y 231, below the 216 that are visible, so the tap
    // needs the scroll first.
    ASSERT_TRUE(panel->drag(QPoint(0, -100)));
    ASSERT_TRUE(panel->emojiButton(41)->tap());
    EXPECT_EQ(InputContentInChatViewManger::sharedInstance().getFinalSendString(), QStringLiteral("好[#开心]"));
}

TEST_F(EmojiPanelsTest, TheFestivalPageHoldsTheTenFestivalEmojiInTwoRows)
{
    auto* page = new SelectJSEmojiView(QRect(0, 332, 320, 186), window.get());
    EXPECT_EQ(page->Global_TopicEmoji(), EmojiShifterUtil::festivalTable());
    EXPECT_EQ(page->m_arrOri().first(), QStringLiteral("[57]"));
    EXPECT_EQ(page->m_arrTran().last(), QStringLiteral("[#谢谢]"));
    for (int i = 0; i < 10; ++i) {
        ASSERT_NE(page->emojiButton(i), nullptr);
        // Five columns of 320 / 5 = 64, each picture 56 wide with a margin of 4. For i = 7 that is
        // column 2 of row 1, at (132, 68).
        EXPECT_EQ(page->emojiButton(i)->frame(), QRect(4 + (i % 5) * 64, 4 + (i / 5) * 64, 56, 56)) << i;
        EXPECT_FALSE(page->emojiButton(i)->currentBackgroundImage().isNull()) << i;
    }
}

TEST_F(EmojiPanelsTest, TheSectionedPanelSwitchesTabsAndTellsWhereAPickCameFrom)
{
    // The height of 246 is the 216 of the emoji page plus the 30 of the tab buttons below it.
    auto* panel = new SelectEmojiSection(QRect(0, 322, 320, 246), window.get());
    panel->setDelegate(&recorder);
    EXPECT_EQ(panel->faceView()->frame(), QRect(0, 0, 320, 216));
    EXPECT_EQ(panel->btnFace()->frame(), QRect(0, 216, 60, 30));
    EXPECT_EQ(panel->btnEmoji()->frame(), QRect(60, 216, 60, 30));
    EXPECT_TRUE(panel->btnFace()->isSelected());
    EXPECT_FALSE(panel->faceView()->isHidden());
    EXPECT_TRUE(panel->JsFaceView()->isHidden());

    ASSERT_TRUE(panel->faceView()->emojiButton(0)->tap());
    const QImage chat = plat::snapshot(panel, 2);
    ASSERT_TRUE(chat.save(screenshotFolder() + "/emoji_panel.png"));

    // The shown tab again: nothing changes.
    ASSERT_TRUE(panel->btnFace()->tap());
    EXPECT_TRUE(panel->btnFace()->isSelected());
    EXPECT_FALSE(panel->faceView()->isHidden());

    ASSERT_TRUE(panel->btnEmoji()->tap());
    EXPECT_TRUE(panel->btnEmoji()->isSelected());
    EXPECT_FALSE(panel->btnFace()->isSelected());
    EXPECT_TRUE(panel->faceView()->isHidden());
    EXPECT_FALSE(panel->JsFaceView()->isHidden());
    ASSERT_TRUE(panel->JsFaceView()->emojiButton(9)->tap());
    ASSERT_TRUE(plat::snapshot(panel, 2).save(screenshotFolder() + "/emoji_panel_festival.png"));

    // Positions count from 0 on each page, so the index alone cannot name an emoji; the last
    // argument tells which table it belongs to.
    EXPECT_EQ(recorder.picks,
              (QStringList{QStringLiteral("[1] [#微笑] 0 chat"), QStringLiteral("[66] [#谢谢] 9 festival")}));
    // The picture the festival button shows is the one its code converts to.
    EXPECT_EQ(EmojiShifterUtil::getOrginal(QStringLiteral("[#谢谢]")), QStringLiteral("[66]"));

    ASSERT_TRUE(panel->btnFace()->tap());
    EXPECT_FALSE(panel->faceView()->isHidden());
    EXPECT_TRUE(panel->JsFaceView()->isHidden());
}

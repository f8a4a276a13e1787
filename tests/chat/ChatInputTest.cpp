// The chat view's input: typing with emoji within 300, "发送", the panels,
// the keyboard, and the hold-to-talk key with its tips.
#include "tests/chat/ChatViewTestSupport.h"

#include "chat/RecordTipView.h"
#include "platform/keychain/Pasteboard.h"
#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "tests/support/Screenshots.h"
#include "tests/support/WindowClicks.h"

#include <QtTest/QTest>

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

// Drives the chat view's input bar through the controls a user touches and checks both the view
// and what it hands to the screen. The fixture opens a one-to-one chat before each test, and a
// group test opens its own view beside it. Messages land in `screen.sent` and panel and recording
// requests in `screen.calls`, both in the order they came, so a test can also prove that nothing
// was handed over. Text and its counted length live in two places, the field and the shared
// InputContentInChatViewManger, and tests that depend on the limit look at both.
class ChatInputTest : public ChatViewTest {
protected:
    ChatMainView* view = nullptr;
    void SetUp() override
    {
        ChatViewTest::SetUp();
        view = openSingle();
        showNewestPage(view);
    }
    plat::TextView* field() const { return view->m_input->m_comment; }
    // The position in keys() is also the button's position in the emoji panel: tapping
    // emojiButton(9) must put code(9) into the message.
    QString code(int index) const
    {
        return InputContentInChatViewManger::sharedInstance().Global_TopicEmoji().keys()[index];
    }
};

TEST_F(ChatInputTest, SendHandsTheTextWithEmojiCodesAndClearsTheField)
{
    // A send is refused unless chat counts as signed in, so this has to come before the first tap
    // on the send button.
    IMServerManager::sharedInstance().setImLoginedForTesting();
    field()->typeText(QStringLiteral("明天见"));
    view->showSelectEmojiView();
    ASSERT_NE(view->m_selectEmojiView(), nullptr);
    ASSERT_TRUE(view->m_selectEmojiView()->emojiButton(9)->tap());
    field()->typeText(QStringLiteral(" 😀 "));
    ASSERT_TRUE(view->m_input->send_btn->tap());
    ASSERT_EQ(screen.sent.size(), 1);
    const ADTChatMessage& sent = screen.sent[0];
    // The emoji picked from the panel travels as its code, while the typed one stays a plain
    // character. Only the outer blanks are cut: the blank before 😀 is inside the text and stays,
    // the one after it goes.
    EXPECT_EQ(sent.m_strMessageBody, QStringLiteral("明天见") + code(9) + QStringLiteral(" 😀"));
    EXPECT_EQ(sent.m_chatId, QStringLiteral("1023_7"));
    EXPECT_EQ(sent.m_contentType, 1);
    EXPECT_EQ(sent.m_isFromSelf, 1);
    EXPECT_EQ(sent.m_chatType, 0);
    EXPECT_EQ(field()->text(), QString());

    // Blanks and line ends only: nothing goes.
    field()->typeText(QStringLiteral("  "));
    // Return adds a line end to the field and does not send, which is why the field ends up
    // holding two blanks and a line end.
    field()->pressReturn();
    ASSERT_TRUE(view->m_input->send_btn->tap());
    EXPECT_EQ(screen.sent.size(), 1);
    EXPECT_EQ(tips(view), QStringList{"输入不能为空"});
    EXPECT_EQ(field()->text(), QStringLiteral("  \n")) << "the field keeps what it has";
}

TEST_F(ChatInputTest, AGroupChatSendsToTheGroup)
{
    IMServerManager::sharedInstance().setImLoginedForTesting();
    ADTIMGroup group;
    group.m_strGroupId = QStringLiteral("102377");
    group.m_strGroupName = QStringLiteral("三年级二班");
    // The fixture's `view` still points to the one-to-one chat from SetUp, so everything here has
    // to go through the returned view.
    ChatMainView* groupView = openGroup(group);
    groupView->m_input->m_comment->typeText(QStringLiteral("收到"));
    ASSERT_TRUE(groupView->m_input->send_btn->tap());
    ASSERT_EQ(screen.sent.size(), 1);
    EXPECT_EQ(screen.sent[0].m_chatId, QStringLiteral("102377"));
    EXPECT_EQ(screen.sent[0].m_chatType, 1);
    EXPECT_EQ(screen.sent[0].m_strOppositeSideName, QStringLiteral("三年级二班"));
}

TEST_F(ChatInputTest, AfterASignInRefusalTheNextSendSendsWhatTheFieldHolds)
{
    // Chat is left signed out here on purpose, so the tap is refused, starts a sign-in and leaves
    // the field as it was.
    field()->typeText(QStringLiteral("旧的话"));
    ASSERT_TRUE(view->m_input->send_btn->tap());
    EXPECT_TRUE(screen.sent.isEmpty());
    EXPECT_EQ(tips(view), QStringList{"正在重新登录im服务器。。。稍后再试！"});
    EXPECT_TRUE(IMServerManager::sharedInstance().isTryLogin()) << "a sign-in started";
    EXPECT_EQ(field()->text(), QStringLiteral("旧的话"));

    field()->typeText(QStringLiteral("，新的话"));
    IMServerManager::sharedInstance().setImLoginedForTesting();
    ASSERT_TRUE(view->m_input->send_btn->tap());
    // One message with the joined text shows that the refused send was not queued: a queued one
    // would make two, the first holding only the old words.
    ASSERT_EQ(screen.sent.size(), 1);
    EXPECT_EQ(screen.sent[0].m_strMessageBody, QStringLiteral("旧的话，新的话"));
    EXPECT_EQ(field()->text(), QString());
}

TEST_F(ChatInputTest, TheFieldHoldsThreeHundredCountedCharacters)
{
    // 290 typed: a 5-character code fits (290 + 1 + 5 <= 300), an 11-character one would not.
    field()->paste(QString(290, QChar(u'字')));
    auto& emoji = InputContentInChatViewManger::sharedInstance();
    // By the same sum 290 + 1 + 11 = 302, which is over 300, so the code is refused.
    EXPECT_FALSE(emoji.canInsertEmoji(QString(11, QChar('x'))));
    int shortIndex = -1;
    const QStringList codes = emoji.Global_TopicEmoji().keys();
    // Finds the first code of at most 5 characters. The index stays -1 when there is none, and the
    // assertion below then stops the test before a button is asked for.
    for (int i = 0; i < SelectEmojiScrollerView::kEmojiCount; ++i)
        if (codes[i].size() <= 5 && shortIndex < 0)
            shortIndex = i;
    ASSERT_GE(shortIndex, 0);
    view->showSelectEmojiView();
    ASSERT_TRUE(view->m_selectEmojiView()->emojiButton(shortIndex)->tap());
    // The field grows by one character for an emoji, however long its code is. The limit is
    // therefore checked through the manager's length() and not through the size of the field's
    // text.
    EXPECT_EQ(field()->text().size(), 291);
    const int counted = emoji.length();
    EXPECT_LE(counted, 300);
    // 400 characters are more than the room left, so the typing crosses the limit midway: it is
    // taken up to 300 and the rest is dropped.
    field()->typeText(QString(400, QChar('a')));
    EXPECT_EQ(emoji.length(), 300) << "typing stops at the limit";
    field()->paste(QStringLiteral("粘贴"));
    EXPECT_EQ(emoji.length(), 300);
    field()->deleteBackward();
    EXPECT_EQ(emoji.length(), 299) << "deleting always works";
}

// Pastes through the window's keys (Ctrl+V), after a click into the field.
TEST_F(ChatInputTest, APasteMadeBelowTheLimitGoesInWhole)
{
    struct Case {
        int before; // characters already in the field
        QString pasted;
        int after;
    };
    const QString line = QStringLiteral("明天上午八点在操场集合，请带好水杯😀");
    // What the field holds before the paste decides: at 299 a paste of 406 goes in whole, giving
    // 705, while at 300 nothing is added. Sizes are in QString units, where 😀 takes two, so the
    // line has 19. For 301, 301 / 19 + 1 = 16 repeats give 304 units, cut to 301.
    const QList<Case> cases{
        {0, line.repeated(301 / line.size() + 1).left(301), 301},
        {0, line.repeated(2000 / line.size() + 1).left(2000), 2000},
        {299, line.repeated(406 / line.size() + 1).left(406), 705},
        {300, line, 300},
    };
    // Keys reach the window the user works in.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pasted.size());
        field()->setText(QString());
        // The manager is shared by all the cases, so it is emptied along with the field; a count
        // left at 705 would make the next case start over the limit.
        InputContentInChatViewManger::sharedInstance().clearInputConten();
        field()->paste(QString(c.before, QChar(u'字')));
        ASSERT_TRUE(testsupport::clickThroughWindow(field(), QPoint(10, 10)));
        ASSERT_TRUE(field()->isFirstResponder());
        plat::Pasteboard::setGeneralString(c.pasted);
        // The keys go to the window and not to the field, so the paste reaches the field only
        // because the click above gave it the focus.
        QTest::keySequence(window->windowHandle(), QKeySequence::Paste);
        EXPECT_EQ(field()->text().size(), c.after);
    }
}

// A desktop has no on-screen keyboard: typing leaves the bar and the table
// where they are, with no empty band under them.
TEST_F(ChatInputTest, TypingOnADesktopLeavesTheBarInPlace)
{
    const QRect restBar = view->m_input->frame();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(testsupport::clickThroughWindow(field(), QPoint(10, 10)));
    ASSERT_TRUE(field()->isFirstResponder());
    for (char key : {'h', 'e', 'l', 'l', 'o'})
        QTest::keyClick(window->windowHandle(), key);
    EXPECT_EQ(field()->text(), "hello");
    EXPECT_EQ(view->m_input->frame(), restBar);
    // 568 - 44 - 80 = 444: the full height less the part above the table and the bar, with nothing
    // taken off for a keyboard.
    EXPECT_EQ(view->m_table->height(), 444);
    const QImage picture = window->grab().toImage();
    picture.save(testsupport::screenshotFolder() + "/chat_typing_desktop.png");
    // The bar's grey reaches the window's bottom edge.
    EXPECT_EQ(picture.pixelColor(160, picture.height() - 4), QColor(235, 236, 238));
    // The field still has the focus, so the bar did not stay in place merely because editing had
    // ended.
    EXPECT_TRUE(field()->isFirstResponder());
}

TEST_F(ChatInputTest, TheKeyboardAndTheEmojiPanelCarryTheBarAndTheTable)
{
    // A phone's keyboard, which the desktop's is not.
    plat::Keyboard::setSystemKeyboardHeight(plat::Keyboard::kSystemKeyboardHeight);
    const QRect restBar = view->m_input->frame();
    EXPECT_EQ(restBar, QRect(-1, 488, 322, 80));
    EXPECT_EQ(view->m_table->height(), 444);
    ASSERT_TRUE(field()->tap());
    // 568 - 80 - 216 = 272. The emoji panel must later bring the bar to the same place.
    EXPECT_EQ(view->m_input->frame().y(), 568 - 80 - plat::Keyboard::kSystemKeyboardHeight);
    EXPECT_EQ(view->m_table->height(), 568 - 44 - 216 - 80);
    EXPECT_EQ(view->m_lastKeyboardOffset(), 216);
    field()->resignFirstResponder();
    EXPECT_EQ(view->m_input->frame(), restBar);
    EXPECT_EQ(view->m_table->height(), 444);

    // The emoji panel takes the keyboard's place.
    view->showSelectEmojiView();
    EXPECT_TRUE(view->isInputEmjiing());
    EXPECT_EQ(plat::Keyboard::currentView(), view->m_selectEmojiView());
    EXPECT_EQ(view->m_input->frame().y(), 272);
    // The panel's buttons end at index 46; asking for one past the end gives null.
    EXPECT_EQ(view->m_selectEmojiView()->emojiButton(46) != nullptr, true);
    EXPECT_EQ(view->m_selectEmojiView()->emojiButton(47), nullptr);
    // Dragging the table puts it away.
    view->m_table->drag(QPoint(0, -20));
    EXPECT_FALSE(view->isInputEmjiing());
    EXPECT_FALSE(field()->isFirstResponder());
    EXPECT_EQ(view->m_input->frame(), restBar);
}

TEST_F(ChatInputTest, TheMorePanelOpensAndReportsAChoiceAfterAMoment)
{
    // Taken while the panel is closed, so that opening can be checked as a rise of 90 and closing
    // as a return to this place.
    const int panelTop = view->m_selectFileView->frame().y();
    ASSERT_TRUE(view->m_input->m_pic->tap());
    EXPECT_TRUE(view->isFileSelectViewAppeared());
    EXPECT_EQ(view->m_input->frame().y(), 488 - 80);
    EXPECT_EQ(view->m_selectFileView->frame().y(), panelTop - 90);
    EXPECT_EQ(view->m_table->height(), 444 - 80);
    EXPECT_EQ(view->m_selectFileView->button(0)->frame().x(), 30);
    EXPECT_EQ(view->m_selectFileView->button(2)->frame().x(), 238);

    QElapsedTimer clock;
    // Started before the tap so that the whole delay is measured. Only a lower bound is checked,
    // so a slow machine cannot fail the test.
    clock.start();
    ASSERT_TRUE(view->m_selectFileView->button(2)->tap());
    EXPECT_TRUE(view->m_selectFileView->button(2)->isSelected());
    // The tap only marks the button. The screen hears of the choice later, and by then the mark is
    // gone again.
    EXPECT_TRUE(screen.calls.isEmpty());
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen.calls.contains("album"); }));
    EXPECT_GE(clock.elapsed(), 280);
    EXPECT_FALSE(view->m_selectFileView->button(2)->isSelected());

    // "表情": the screen asks for the emoji panel, which closes the more panel.
    ASSERT_TRUE(view->m_selectFileView->button(0)->tap());
    ASSERT_TRUE(testsupport::waitUntil([&] { return view->isInputEmjiing(); }));
    EXPECT_FALSE(view->isFileSelectViewAppeared());
    EXPECT_EQ(view->m_selectFileView->frame().y(), panelTop);
    // "more" while the emoji panel is in use closes it and opens nothing.
    ASSERT_TRUE(view->m_input->m_pic->tap());
    EXPECT_FALSE(view->isInputEmjiing());
    EXPECT_FALSE(view->isFileSelectViewAppeared());
    EXPECT_EQ(view->m_input->frame().y(), 488);
}

TEST_F(ChatInputTest, HoldToTalkDrivesTheTipsAndTheScreen)
{
    ASSERT_TRUE(view->m_input->m_audio->tap());
    EXPECT_FALSE(view->m_input->m_speakBtn->isHidden());
    EXPECT_TRUE(view->m_input->send_btn->isHidden());
    EXPECT_TRUE(view->m_input->m_comment->isHidden());
    plat::Button* key = view->m_input->m_speakBtn;

    ASSERT_TRUE(key->touchDown());
    ASSERT_NE(view->m_tipView(), nullptr);
    EXPECT_EQ(view->m_tipView()->frame(), QRect(80, 184, 160, 100));
    EXPECT_EQ(view->m_tipView()->m_tipText->text(), QStringLiteral("手指上滑,取消发送"));
    // False means the finger has left the key, true that it is back on it. The latest value
    // decides what a release does.
    key->dragTouch(false);
    EXPECT_EQ(view->m_tipView()->m_tipText->text(), QStringLiteral("松开手指,取消发送"));
    EXPECT_EQ(view->m_tipView()->iconName(), QStringLiteral("voicesearch_nonetwork"));
    view->setVolumeIndex(4);
    QCoreApplication::processEvents();
    // Level 4 picks picture 5, as in the table of the last test. Only the icon changes; the text
    // still tells that a release cancels.
    EXPECT_EQ(view->m_tipView()->iconName(), QStringLiteral("record_animate_5")) << "a level replaces the icon";
    EXPECT_EQ(view->m_tipView()->m_tipText->text(), QStringLiteral("松开手指,取消发送"));
    key->dragTouch(true);
    EXPECT_EQ(view->m_tipView()->m_tipText->text(), QStringLiteral("按住说话,松开发送"));
    key->touchUp();
    EXPECT_EQ(view->m_tipView(), nullptr);

    ASSERT_TRUE(key->touchDown());
    key->dragTouch(false);
    key->touchUp();
    EXPECT_EQ(view->m_tipView(), nullptr);
    // The first press left the key and came back before its release, so it sends; the second was
    // released outside, so it cancels.
    EXPECT_EQ(screen.calls, (QStringList{"startRecord", "endRecordAndSend", "startRecord", "cancenRecord"}));

    // A press the system cancels leaves its tip until the next press replaces it.
    ASSERT_TRUE(key->touchDown());
    // QPointer becomes null once its object is destroyed, so the check below proves that the old
    // tip is really gone and not just hidden.
    QPointer<RecordTipView> stale = view->m_tipView();
    ASSERT_TRUE(key->touchDown());
    QCoreApplication::processEvents();
    EXPECT_TRUE(stale.isNull());
    EXPECT_NE(view->m_tipView(), nullptr);

    ASSERT_TRUE(view->m_input->m_audio->tap());
    EXPECT_TRUE(view->m_input->m_speakBtn->isHidden());
    EXPECT_FALSE(view->m_input->send_btn->isHidden());
    EXPECT_FALSE(view->m_input->m_comment->isHidden());
}

TEST_F(ChatInputTest, LevelsPickTheirPictures)
{
    // Indexed by level, 0 to 10. The values are the whole part of level × 1.4, at least 1: level 0
    // gives 1, level 4 gives 5.6 and so 5, level 10 gives 14. Pictures 3, 6, 10 and 13 are
    // skipped.
    const int expected[] = {1, 1, 2, 4, 5, 7, 8, 9, 11, 12, 14};
    for (int level = 0; level <= 10; ++level)
        EXPECT_EQ(RecordTipView::pictureForLevel(level), expected[level]) << level;
}

} // namespace

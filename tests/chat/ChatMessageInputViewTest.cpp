#include "tests/chat/SocketChatSupport.h"

#include "chat/socketchat/ChatMessageInputView.h"

#include "emoji/EmojiManager.h"
#include "emoji/FaceBoard.h"
#include "emoji/FaceButton.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Window.h"
#include "tests/support/WindowClicks.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

class BarListener : public ChatMessageInputViewDelegate {
public:
    QStringList calls;
    void chatmessageInputViewChangeType(ChatMessageInputView*, unsigned type) override
    {
        calls << QStringLiteral("type %1").arg(type);
    }
    void chatmessageInputViewSend(ChatMessageInputView*, const QString& text) override { calls << "send " + text; }
    void chatmessageInputViewMaxText(ChatMessageInputView*, const QString& text) override
    {
        calls << QStringLiteral("max %1").arg(text.size());
    }
    void chatmessageInputViewNeedPhotoType(ChatMessageInputView*, int type) override
    {
        calls << QStringLiteral("photo %1").arg(type);
    }
    void didStartRecordingVoiceAction() override { calls << "start"; }
    void didCancelRecordingVoiceAction() override { calls << "cancel"; }
    void didFinishRecoingVoiceAction() override { calls << "finish"; }
};

} // namespace

class ChatMessageInputViewTest : public SocketChatTest {
protected:
    void SetUp() override
    {
        SocketChatTest::SetUp();
        window = std::make_unique<plat::Window>();
        window->makeKeyAndVisible();
        bar = new ChatMessageInputView(QRect(0, 568 - 45, 320, 45), window.get());
        bar->setDelegate(&listener);
        // The bar rides on the keyboard, as its chat screen moves it.
        auto& centre = plat::NotificationCenter::defaultCenter();
        centre.addObserver(&owner, plat::Keyboard::WillShowNotification, [this](const plat::Notification& n) {
            bar->setTranslation(QPoint(0, -n.userInfo.value(plat::Keyboard::FrameEndUserInfoKey).toRect().height()));
        });
        centre.addObserver(&owner, plat::Keyboard::WillHideNotification,
                           [this](const plat::Notification&) { bar->setTranslation(QPoint()); });
    }
    void TearDown() override
    {
        window.reset();
        SocketChatTest::TearDown();
    }
    std::unique_ptr<plat::Window> window;
    ChatMessageInputView* bar = nullptr;
    BarListener listener;
    QObject owner;
};

// Each key switches what stands in the text view's place and below it.
TEST_F(ChatMessageInputViewTest, KeysSwitchBetweenKeyboardVoiceFacesAndMedia)
{
    // A phone's keyboard, which the desktop's is not.
    plat::Keyboard::setSystemKeyboardHeight(plat::Keyboard::kSystemKeyboardHeight);
    struct Step {
        const char* key;
        unsigned type;
        bool textShown;
        QWidget* keyboard; // the input view standing as the keyboard
        bool keyboardUp;
    };
    plat::Button* voice = bar->voiceButton();
    plat::Button* face = bar->faceButton();
    plat::Button* more = bar->multiMediabutton();
    const QList<std::pair<plat::Button*, Step>> steps{
        {voice, {"voice", ChatMessageInputView::Voice, false, nullptr, false}},
        {voice, {"voice again", ChatMessageInputView::Text, true, nullptr, true}},
        {face, {"face", ChatMessageInputView::Face, true, bar->faceBoard(), true}},
        {face, {"face again", ChatMessageInputView::Text, true, nullptr, true}},
        {more, {"more", ChatMessageInputView::Media, true, bar->mediaPanel(), true}},
        {more, {"more again", ChatMessageInputView::Text, true, nullptr, false}},
        {voice, {"voice, then more", ChatMessageInputView::Voice, false, nullptr, false}},
        {more, {"more from voice", ChatMessageInputView::Media, false, bar->mediaPanel(), true}},
    };
    for (const auto& [key, step] : steps) {
        ASSERT_TRUE(key->tap()) << step.key;
        EXPECT_EQ(bar->inputType(), step.type) << step.key;
        EXPECT_EQ(bar->textView()->alpha() == 1, step.textShown) << step.key;
        EXPECT_EQ(bar->talkButton()->alpha() == 1, !step.textShown) << step.key;
        EXPECT_EQ(plat::Keyboard::isVisible(), step.keyboardUp) << step.key;
        EXPECT_EQ(plat::Keyboard::currentView(), step.keyboard) << step.key;
    }
    EXPECT_EQ(listener.calls,
              (QStringList{"type 1", "type 0", "type 3", "type 0", "type 2", "type 0", "type 1", "type 2"}));
    // Leaving the media panel moves the bar down by 5.
    EXPECT_EQ(bar->translation(), QPoint(0, -216));
    ASSERT_TRUE(more->tap());
    EXPECT_EQ(bar->translation(), QPoint(0, 5)) << "leaving the media panel moves the bar down by 5";
}

// The limit the owner sets: an insertion goes in whole while the text is
// under it, also when it reaches past it; once the text holds it, typing,
// pasting and faces are refused and the owner hears so. Deleting is always
// allowed, and the return key sends.
TEST_F(ChatMessageInputViewTest, LimitReturnKeyAndFaces)
{
    bar->setMaxTextCount(10);
    plat::TextView* text = bar->textView();
    text->typeText("一二三四五六七八");
    text->paste("九十一"); // from 8 to 11: under the limit, so whole
    EXPECT_EQ(text->text(), "一二三四五六七八九十一");
    EXPECT_TRUE(listener.calls.filter("max").isEmpty());
    text->typeText("多");
    EXPECT_EQ(text->text(), "一二三四五六七八九十一");
    EXPECT_EQ(listener.calls.last(), "max 11");
    text->paste("粘贴");
    EXPECT_EQ(text->text().size(), 11);
    text->deleteBackward();
    text->deleteBackward();
    EXPECT_EQ(text->text(), "一二三四五六七八九");
    // A face (its text two UTF-16 units) goes in at 9 and takes the text to 11.
    bar->didSelectedEmonji(bar->faceBoard(), "😀");
    EXPECT_EQ(bar->text(), "一二三四五六七八九😀");
    bar->didSelectedEmonji(bar->faceBoard(), "😀");
    EXPECT_EQ(bar->text(), "一二三四五六七八九😀") << "refused at the limit";
    text->deleteBackward();
    EXPECT_EQ(bar->text(), "一二三四五六七八九");
    text->deleteBackward();
    bar->faceBoard()->faceButton(bar->faceBoard()->faceKey(1));
    EXPECT_EQ(bar->text(), "一二三四五六七八😀");
    bar->faceBoard()->backFace(); // the board's delete key takes the face whole
    EXPECT_EQ(text->text(), "一二三四五六七八");
    EXPECT_EQ(bar->text(), "一二三四五六七八");

    listener.calls.clear();
    text->pressReturn();
    EXPECT_EQ(listener.calls, QStringList{"send 一二三四五六七八"});
    EXPECT_EQ(text->text(), "");
    text->pressReturn();
    EXPECT_EQ(listener.calls.size(), 1) << "an empty text is not sent";

    // Above the default limit: deleting from a text that is already too long works.
    bar->setMaxTextCount(140);
    text->setText(QString(150, QChar(u'字')));
    text->deleteBackward();
    EXPECT_EQ(text->text().size(), 149);
}

// Faces chosen on the board show as their pictures in the text view and go
// out as their texts.
TEST_F(ChatMessageInputViewTest, FacesShowAsPicturesAndAreSentAsTheirTexts)
{
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    plat::TextView* text = bar->textView();
    ASSERT_TRUE(testsupport::clickThroughWindow(text, QPoint(20, 15)));
    text->typeText("明天见");
    ASSERT_TRUE(testsupport::clickThroughWindow(bar->faceButton(), QPoint(17, 17)));
    ASSERT_EQ(bar->inputType(), ChatMessageInputView::Face);
    FaceBoard* board = bar->faceBoard();
    ASSERT_TRUE(board->isVisible());
    const QString first = EmojiManager::sharedInstance().emojiTable().values().value(0);
    const QString second = EmojiManager::sharedInstance().emojiTable().values().value(1);
    ASSERT_FALSE(first.isEmpty());
    ASSERT_TRUE(testsupport::clickThroughWindow(board->faceKey(1), board->faceKey(1)->rect().center()));
    ASSERT_TRUE(testsupport::clickThroughWindow(board->faceKey(2), board->faceKey(2)->rect().center()));
    // One character each in the view, drawn as a picture.
    EXPECT_EQ(text->text().size(), 5);
    EXPECT_NE(text->attachmentAt(3), nullptr);
    EXPECT_NE(text->attachmentAt(4), nullptr);
    EXPECT_EQ(bar->text(), "明天见" + first + second);
    const QImage picture = plat::snapshot(window.get(), 2);
    ASSERT_TRUE(picture.copy(0, bar->frame().y() * 2, 640, 90)
                    .save(screenshotFolder() + "/socketchat_input_face_pictures.png"));

    // The board's delete key takes the last picture and its text.
    board->backFace();
    EXPECT_EQ(bar->text(), "明天见" + first);
    ASSERT_NE(bar->faceSendButton(), nullptr);
    listener.calls.clear();
    ASSERT_TRUE(testsupport::clickThroughWindow(bar->faceSendButton(), bar->faceSendButton()->rect().center()));
    EXPECT_EQ(listener.calls, QStringList{"send 明天见" + first});
}

TEST_F(ChatMessageInputViewTest, TalkButtonAndPanelButtonsTellTheOwner)
{
    bar->voiceButton()->tap();
    plat::Button* talk = bar->talkButton();
    talk->sendActionsForControlEvents(plat::ControlEvent::TouchDown);
    talk->sendActionsForControlEvents(plat::ControlEvent::TouchUpInside);
    talk->sendActionsForControlEvents(plat::ControlEvent::TouchDown);
    talk->sendActionsForControlEvents(plat::ControlEvent::TouchUpOutside);
    EXPECT_EQ(listener.calls.mid(1), (QStringList{"start", "finish", "start", "cancel"}));
    EXPECT_EQ(talk->titleForState(plat::ControlStateNormal), "按住说话");
    EXPECT_EQ(talk->titleForState(plat::ControlStateHighlighted), "松开结束");

    bar->multiMediabutton()->tap();
    listener.calls.clear();
    ASSERT_TRUE(bar->cameraButton()->tap());
    EXPECT_EQ(listener.calls, QStringList{"photo 1"});
    EXPECT_EQ(bar->inputType(), ChatMessageInputView::Text);

    // Without an owner the panel's buttons change nothing.
    bar->setDelegate(nullptr);
    bar->setInputType(ChatMessageInputView::Media);
    bar->pickup();
    EXPECT_EQ(bar->inputType(), ChatMessageInputView::Media);
}

TEST_F(ChatMessageInputViewTest, PictureOfTheBarWithItsPanels)
{
    bar->textView()->typeText("明天见 😀");
    const QImage keyboard = plat::snapshot(window.get(), 2).copy(0, bar->frame().y() * 2, 640, 90);
    ASSERT_TRUE(keyboard.save(screenshotFolder() + "/socketchat_input_bar.png"));
    bar->faceButton()->tap();
    ASSERT_TRUE(plat::snapshot(window.get(), 2).save(screenshotFolder() + "/socketchat_input_faces.png"));
    bar->multiMediabutton()->tap();
    ASSERT_TRUE(plat::snapshot(window.get(), 2).save(screenshotFolder() + "/socketchat_input_media.png"));
    EXPECT_TRUE(bar->mediaPanel()->isVisible());
}

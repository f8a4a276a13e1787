// The chat screen as a user drives it: opening a person's or a group's chat,
// sending texts, album pictures and hold-to-talk voice through the chat
// sign-in manager (kit HTTP server and broker on loopback), send states,
// resending, the text actions, notices, contact cards and the relogin.
#include "tests/chat/ChatScreenTestSupport.h"

#include "app/base/NotificationKeys.h"
#include "app/screens/ScreenEntries.h"
#include "familyschool/DetailParentViewController.h"
#include "im/ChatGroupKeys.h"
#include "im/TavoContactDetailTableViewController.h"
#include "imkit/voice/SorelVoiceMsgEngine.h"
#include "news/newWebViewController.h"
#include "platform/audio/FileAudio.h"
#include "platform/foundation/AppFolders.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/keychain/Pasteboard.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ProgressHUD.h"
#include "tests/support/CostWatch.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/PicturesOfSize.h"
#include "tests/support/QuarterPicture.h"
#include "tests/support/RealPhotos.h"
#include "tests/support/Screenshots.h"
#include "tests/support/VoiceFixtures.h"
#include "tests/support/WindowClicks.h"

#include <QTemporaryDir>
#include <QtTest/QTest>

#include <cstdio>
#include <cstdlib>
#include <future>

#include <gtest/gtest.h>

using testsupport::StandInReply;
using testsupport::waitUntil;

namespace {

// A screen that takes the delegate slot after the chat (the conversation list).
class OtherScreen : public IMServerManagerDelegate {};

ADTIMGroup classGroup()
{
    ADTIMGroup group;
    group.m_strGroupId = QStringLiteral("102377");
    group.m_strId = QStringLiteral("77");
    group.m_strGroupName = QStringLiteral("三年级(2)班");
    group.m_strRole = QStringLiteral("1");
    return group;
}

void storeMember(const QString& id, const QString& name, const QString& groupId = QStringLiteral("77"))
{
    ADTIMContacter member;
    member.m_strId = id;
    member.m_strGroupId = groupId;
    member.m_strName = name;
    ASSERT_TRUE(SqliteDataManager::sharedInstance().saveContactToDB(member));
}

QString alertText()
{
    plat::AlertView* alert = plat::AlertView::current();
    if (!alert)
        return QStringLiteral("(none)");
    QStringList buttons;
    for (int i = 0; i < alert->numberOfButtons(); ++i)
        buttons << alert->buttonTitleAtIndex(i);
    return alert->title() + "|" + alert->message() + "|" + buttons.join(',');
}

constexpr const char* kDeadLinkHome = "VZ_CHAT_DEAD_LINK_HOME";

// Each text bubble of the chat as "<text>|<sending mark turning>|<failed mark shown>".
QStringList textBubbles(ChatMainView* view)
{
    QStringList bubbles;
    for (int section = 0; section < view->m_arrMsg().size(); ++section) {
        auto* cell = qobject_cast<ChatTextTableViewCell*>(view->m_table->cellForRowAtIndexPath({section, 0}));
        if (!cell)
            continue;
        bubbles << QStringLiteral("%1|%2|%3")
                       .arg(view->m_arrMsg()[section].m_strMessageBody)
                       .arg(cell->m_activiView->isAnimating())
                       .arg(!cell->m_sendFailedIcon->isHidden());
    }
    return bubbles;
}

} // namespace

TEST_F(ChatScreenTest, OpeningNamesTheChatAndItsKitConversation)
{
    ASSERT_TRUE(sqliteADO::saveGroupToDB(classGroup()));
    storeMember(QStringLiteral("1023_345"), QStringLiteral("李明家长"));
    struct Case {
        QString chatId;
        int chatType;
        QString name;
        QString expectedChat;
        QString expectedConversation;
        QString expectedTitle;
    };
    const QList<Case> cases{
        {"345", 0, "", "1023_345", "u1023_345", "李明家长"},
        {"1023_345", 0, "", "1023_345", "u1023_345", "李明家长"},
        // Only a leading "1023_" makes a person's chat id.
        {"51023", 0, "张老师", "1023_51023", "u1023_51023", "张老师"},
        {"102377", 1, "", "102377", "g102377", "三年级(2)班"},
        {"77", 1, "", "102377", "g102377", "三年级(2)班"},
        // A group the phone has not stored yet keeps the name it came with.
        {"5", 1, "新建的群", "10235", "g10235", "新建的群"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chatId.toStdString());
        ChatMainViewController* screen = push(opening(c.chatId, c.chatType, c.name));
        EXPECT_EQ(screen->chatId(), c.expectedChat);
        EXPECT_EQ(screen->msg().m_chatId, c.expectedChat);
        ASSERT_NE(chat().conversation(), nullptr);
        EXPECT_EQ(VYConversation::dbConversationId(chat().conversation()->conversationId(),
                                                   chat().conversation()->chatType()),
                  c.expectedConversation);
        EXPECT_EQ(screen->m_mainView()->m_titleLab->text(), c.expectedTitle);
        EXPECT_EQ(screen->isGroup(), c.chatType == 1);
        EXPECT_NE(screen->backgroundView(), nullptr) << "an empty chat shows its hint";
        if (c.chatType == 1 && c.name.isEmpty())
            window->grab().save(testsupport::screenshotFolder() + "/chat-screen-empty-group.png");
        nav->popViewControllerAnimated(false);
        QCoreApplication::processEvents();
    }
}

TEST_F(ChatScreenTest, TheDelegateSlotAndTheGroupKeyFollowTheScreen)
{
    ASSERT_TRUE(sqliteADO::saveGroupToDB(classGroup()));
    plat::UserDefaults& defaults = plat::UserDefaults::standard();
    defaults.setObject(QStringLiteral("untouched"), QString::fromLatin1(GROUP_DISSOLVE_ALERT_KEY));

    QPointer<ChatMainViewController> single = push(opening("1023_7"));
    EXPECT_EQ(chat().delegate(), single.data());
    EXPECT_EQ(defaults.stringForKey(GROUP_DISSOLVE_ALERT_KEY), QStringLiteral("untouched"));
    // The conversation list took the slot meanwhile: the closing chat leaves it there.
    OtherScreen list;
    chat().setIMDelegate(&list);
    nav->popViewControllerAnimated(false);
    ASSERT_TRUE(waitUntil([&] { return single.isNull(); }));
    EXPECT_EQ(chat().delegate(), &list);
    EXPECT_EQ(defaults.stringForKey(GROUP_DISSOLVE_ALERT_KEY), QStringLiteral("untouched"));

    QPointer<ChatMainViewController> group = push(opening("102377", 1));
    EXPECT_EQ(chat().delegate(), group.data());
    EXPECT_EQ(defaults.stringForKey(GROUP_DISSOLVE_ALERT_KEY), QStringLiteral("77"));
    // A page over the chat leaves it the delegate.
    nav->pushViewController(new plat::ViewController(), false);
    EXPECT_EQ(chat().delegate(), group.data());
    EXPECT_EQ(defaults.stringForKey(GROUP_DISSOLVE_ALERT_KEY), QStringLiteral("NULL"));
    nav->popToRootViewControllerAnimated(false);
    ASSERT_TRUE(waitUntil([&] { return group.isNull(); }));
    EXPECT_EQ(chat().delegate(), nullptr) << "the chat held the slot: it gives it back";
}

TEST_F(ChatScreenTest, ATextGoesOutStoredAsSendingThenSentAndOnlyThisChatsMessagesArrive)
{
    signIn();
    ChatMainViewController* screen = push(opening("1023_7"));
    ChatMainView* view = screen->m_mainView();
    ASSERT_NE(screen->backgroundView(), nullptr);
    const QString code = InputContentInChatViewManger::sharedInstance().Global_TopicEmoji().keys()[9];
    view->m_input->m_comment->typeText(QStringLiteral("明天见"));
    view->showSelectEmojiView();
    ASSERT_TRUE(view->m_selectEmojiView()->emojiButton(9)->tap());
    ASSERT_TRUE(view->m_input->send_btn->tap());

    const QString body = QStringLiteral("明天见") + code;
    EXPECT_EQ(storedRows("1023_7"), QStringList{"1|1|0|" + body}) << "stored as being sent";
    ASSERT_EQ(view->m_arrMsg().size(), 1);
    EXPECT_EQ(view->m_arrMsg()[0].m_strMessageBody, body);
    EXPECT_EQ(screen->backgroundView(), nullptr);
    // It left on the peer's topic with the emoji as its text code.
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& packet : broker.packets())
            if (packet.type() == 0x30 && packet.payload().contains(body.toUtf8()))
                return true;
        return false;
    }));
    ASSERT_TRUE(waitUntil([&] { return view->m_arrMsg()[0].m_messageStatus == 1; }));
    EXPECT_EQ(storedRows("1023_7"), QStringList{"1|1|1|" + body}) << "sent on the broker's word";

    // Received: the manager has stored it; only this chat's appear.
    ADTChatMessage elsewhere = row(900, 1, 0, QStringLiteral("别的聊天"), kNow, 3, QStringLiteral("1023_8"));
    ADTChatMessage here = row(901, 1, 0, QStringLiteral("好的，明天见"), kNow, 3);
    chat().delegate()->onReceivedNewMessageCallback(elsewhere);
    chat().delegate()->onReceivedNewMessageCallback(here);
    ASSERT_EQ(view->m_arrMsg().size(), 2);
    EXPECT_EQ(view->m_arrMsg()[1].m_strMessageBody, QStringLiteral("好的，明天见"));
}

// The teacher's app in a home the test gives: her connection goes silent
// (the broker reads and drops, closes nothing) and she types three texts
// and sends them; each shows being sent, none sent. Then the app ends
// (status 0) without the broker's word.
PEER_TEST_F(ChatScreenTest, TypesTextsIntoADeadLinkAndEnds)
{
    const QString home = qEnvironmentVariable(kDeadLinkHome);
    ASSERT_FALSE(home.isEmpty()) << "run by ChatScreenTest.TextsSentIntoADeadLinkShowSendingAndGoAgainAtTheNextStart";
    plat::AppFolders::setHome(home);
    LoginUserUtil::writeDictionaryToPlist(QVariantMap{{QStringLiteral("id"), QStringLiteral("501")},
                                                      {QStringLiteral("type"), QStringLiteral("1")},
                                                      {QStringLiteral("access_token"), QStringLiteral("t")}});
    signIn();
    ChatMainViewController* screen = push(opening("1023_7"));
    ChatMainView* view = screen->m_mainView();
    broker.setSilent(true);
    for (const char* text : {"lost-1", "lost-2", "lost-3"}) {
        view->m_input->m_comment->typeText(QString::fromLatin1(text));
        ASSERT_TRUE(view->m_input->send_btn->tap());
    }
    ASSERT_TRUE(waitUntil([&] { return broker.packets(0x30).size() == 3; }));
    QCoreApplication::processEvents();
    window->grab().save(testsupport::screenshotFolder() + "/chat_texts_into_a_dead_link.png");
    testsupport::tellPeerParent(
        QStringLiteral("ENDING %1 %2").arg(storedRows("1023_7").join(',')).arg(textBubbles(view).join(',')));
    MTDatabase::dispatchOnDatabaseThread([] {}, true);
    std::fflush(stdout);
    std::_Exit(0);
}

// Texts sent into a connection that died silently show being sent, never
// sent, while the broker has not acknowledged them; when the app ended
// before it did, they still show being sent at the next start, are sent
// again once chat signs in, each once, and then show sent.
TEST_F(ChatScreenTest, TextsSentIntoADeadLinkShowSendingAndGoAgainAtTheNextStart)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    bool ended = false;
    EXPECT_EQ(testsupport::runPeerInHome("ChatScreenTest.TypesTextsIntoADeadLinkAndEnds", kDeadLinkHome, home.path(),
                                         "ENDING", &ended),
              "1|1|0|lost-1,1|1|0|lost-2,1|1|0|lost-3 lost-1|1|0,lost-2|1|0,lost-3|1|0");
    ASSERT_TRUE(ended);

    plat::AppFolders::setHome(home.path());
    EXPECT_EQ(storedRows("1023_7"), (QStringList{"1|1|0|lost-1", "1|1|0|lost-2", "1|1|0|lost-3"}));
    ChatMainViewController* screen = push(opening("1023_7"));
    ChatMainView* view = screen->m_mainView();
    EXPECT_EQ(textBubbles(view), (QStringList{"lost-1|1|0", "lost-2|1|0", "lost-3|1|0"}));
    signIn();
    ASSERT_TRUE(waitUntil([&] {
        return textBubbles(view) == QStringList{"lost-1|0|0", "lost-2|0|0", "lost-3|0|0"};
    })) << textBubbles(view).join(',').toStdString();
    EXPECT_EQ(storedRows("1023_7"), (QStringList{"1|1|1|lost-1", "1|1|1|lost-2", "1|1|1|lost-3"}));
    QStringList published;
    for (const auto& packet : broker.packets(0x30))
        published << QString::fromUtf8(packet.payload());
    ASSERT_EQ(published.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(published[i].contains(QStringLiteral("lost-%1").arg(i + 1))) << published[i].toStdString();
}

// A text an ended app left being sent, which the kit never took, is settled
// as failed at the first connection of the next start: the chat open then
// stops its spinner and shows the failed mark, whose tap offers to send it
// again, without being opened again.
TEST_F(ChatScreenTest, ARowSettledAtTheFirstConnectionShowsItsStateOnTheOpenChat)
{
    store(row(95844138123264, ADTChatMessage::kContentText, 1, QStringLiteral("上次没发出去"), kNow,
              ADTChatMessage::kStatusSending));
    ChatMainViewController* screen = push(opening("1023_7"));
    ChatMainView* view = screen->m_mainView();
    ASSERT_EQ(textBubbles(view), QStringList{"上次没发出去|1|0"}) << "being sent";

    signIn();
    ASSERT_TRUE(waitUntil([&] { return textBubbles(view) == QStringList{"上次没发出去|0|1"}; }))
        << textBubbles(view).join(',').toStdString();
    EXPECT_EQ(storedRows("1023_7"), QStringList{"1|1|-1|上次没发出去"});
    QCoreApplication::processEvents();
    window->grab().save(testsupport::screenshotFolder() + "/chat_row_settled_failed.png");

    auto* cell = cellAt<ChatTextTableViewCell>(view, 0);
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(testsupport::clickThroughWindow(cell->m_sendFailedIcon, QPoint(10, 10)));
    EXPECT_EQ(alertText(), QStringLiteral("重发消息？||取消,确定"));
}

TEST_F(ChatScreenTest, TheEmptyChatHintGoesWithTheFirstReceivedMessage)
{
    signIn();
    ChatMainViewController* screen = push(opening("1023_7"));
    ASSERT_NE(screen->backgroundView(), nullptr);
    chat().delegate()->onReceivedNewMessageCallback(
        row(900, 1, 0, QStringLiteral("别的聊天"), kNow, 3, QStringLiteral("1023_8")));
    EXPECT_NE(screen->backgroundView(), nullptr) << "another chat's message leaves it";
    chat().delegate()->onReceivedNewMessageCallback(row(901, 1, 0, QStringLiteral("收到👌"), kNow, 3));
    EXPECT_EQ(screen->backgroundView(), nullptr);
    const QImage picture = screen->view()->window()->grab().toImage();
    picture.save(testsupport::screenshotFolder() + "/chat_first_received.png");
}

TEST_F(ChatScreenTest, WhileChatIsDownAPictureSaysSoAndATextSignsInAgain)
{
    ChatMainViewController* screen = push(opening("1023_7"));
    ChatMainView* view = screen->m_mainView();
    albumPicture(QSize(300, 200), Qt::darkCyan);
    pickFromAlbum(screen);
    ASSERT_TRUE(waitUntil([&] { return tips(screen->view()).contains("登录im服务器失败，请稍后再试。"); }));
    EXPECT_EQ(nav->presentedViewController(), nullptr) << "the picker is gone";
    EXPECT_TRUE(storedRows("1023_7").isEmpty());
    EXPECT_TRUE(view->m_arrMsg().isEmpty());
    EXPECT_NE(screen->backgroundView(), nullptr) << "nothing was sent: the hint stays";
    EXPECT_EQ(chat().signInCountForTesting(), 0);

    view->m_input->m_comment->typeText(QStringLiteral("在吗"));
    ASSERT_TRUE(view->m_input->send_btn->tap());
    EXPECT_EQ(tips(view), QStringList{"正在重新登录im服务器。。。稍后再试！"});
    EXPECT_EQ(chat().signInCountForTesting(), 1);
    EXPECT_TRUE(storedRows("1023_7").isEmpty());
    ASSERT_TRUE(waitUntil([] { return chat().isImLogined(); }, 10000)) << "the new sign-in goes through";
}

TEST_F(ChatScreenTest, AnAlbumPictureIsStoredAsSendingThenSentWithItsAddress)
{
    // The upload's answer waits until the sending state has been seen.
    chatServer.onPath("/ClientAPI/uploadfile",
                      testsupport::StandInReply::json(R"({"result":"upload/a.jpg"})").heldBack());
    signIn();
    ChatMainViewController* screen = present(opening("1023_7"));
    ChatMainView* view = screen->m_mainView();
    albumPicture(QSize(640, 480), Qt::darkCyan);
    pickFromAlbum(screen);
    // Shown at once, its thumbnail once made.
    ASSERT_TRUE(
        waitUntil([&] { return view->m_arrMsg().size() == 1 && !view->m_arrMsg()[0].m_strMessageBody.isEmpty(); }));
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    const ADTChatMessage sent = view->m_arrMsg()[0];
    EXPECT_EQ(sent.m_contentType, 3);
    EXPECT_EQ(sent.m_messageStatus, 0);
    EXPECT_EQ(storedRows("1023_7"), QStringList{"3|1|0|"});
    EXPECT_TRUE(QFile::exists(plat::AppFolders::documents() + "/upload/" + sent.m_strMessageBody)) << "its thumbnail";

    chatServer.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return storedRows("1023_7") == QStringList{"3|1|1|"}; }, 10000));
    const auto stored = sqliteADO::queryAllMessagesWithChatId("1023_7").value();
    EXPECT_TRUE(stored[0].m_strMediaPath.endsWith("upload/a.jpg")) << stored[0].m_strMediaPath.toStdString();
    auto* cell = cellAt<ChatPictureTableViewCell>(view, 0);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->m_imageView->m_strImageUrl, stored[0].m_strMediaPath);
    EXPECT_FALSE(cell->m_activiView->isAnimating());
    EXPECT_TRUE(cell->m_sendFailedIcon->isHidden());
}

// A phone photo of 48 MP is sent like any picture (decoded scaled, at most a
// screen's size), progressive ones of 30 to 48 MP in any sampling too; a picture that must be decoded whole and is too large is
// refused where it is picked, with an alert, and nothing is sent. Picked by
// mouse through the window: "更多", then the album.
TEST_F(ChatScreenTest, ALargePhonePhotoIsSentAndAPictureTooLargeToDecodeIsRefusedOnScreen)
{
    chatServer.onPath("/ClientAPI/uploadfile", testsupport::StandInReply::json(R"({"result":"upload/big.jpg"})"));
    signIn();
    ChatMainViewController* screen = push(opening("1023_7"));
    ChatMainView* view = screen->m_mainView();
    struct Case {
        QString name;
        QByteArray bytes;
        bool sent;
        bool watched = true;
    };
    QList<Case> cases{
        // The chat's first picture row loads what every later one shares
        // (its bubble's pictures, its fonts) once: a small photo goes first,
        // so what is watched below is a large pick's own cost.
        {"first.jpg", testsupport::jpegOfSize(QSize(640, 480)), true, false},
        {"phone48.jpg", testsupport::jpegOfSize(QSize(8000, 6000)), true},
        // A picture of her own in a format pictures from outside never come
        // in: taken, and sent as a JPEG.
        {"mine.bmp", testsupport::encodedPicture(testsupport::quarters(640, 480), "BMP", -1), true},
        {"scan.png", testsupport::pngOfSize(QSize(5600, 5600), QColor(Qt::gray), true), false},
    };
    // Real progressive photos up to 48 MP, colour at full resolution or
    // at half width: their coefficients are held whole while decoded.
    for (const testsupport::RealPhoto& photo : testsupport::largeRealPhotos())
        cases.append({testsupport::realPhotoName(photo), testsupport::realPhotoBytes(photo), true});
    qsizetype sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.name));
        ASSERT_FALSE(c.bytes.isEmpty());
        const QString path = homePath() + "/" + c.name;
        ASSERT_TRUE(voicetest::writeFile(path, c.bytes));
        plat::ImagePickerController::setFileChooser([path](QWidget*) { return path; });
        const qsizetype before = view->m_arrMsg().size();
        // The panel stays open after a picture was sent.
        plat::Button* album = view->m_selectFileView->button(2);
        plat::Button* more = view->m_input->m_pic;
        if (!more->isSelected()) {
            ASSERT_TRUE(testsupport::clickThroughWindow(more, more->rect().center()));
        }
        ASSERT_TRUE(more->isSelected());
        testsupport::CostWatch cost;
        ASSERT_TRUE(testsupport::clickThroughWindow(album, album->rect().center()));
        if (c.sent) {
            ++sent;
            ASSERT_TRUE(waitUntil([&] { return storedRows("1023_7") == QStringList(sent, "3|1|1|"); }, 60000))
                << storedRows("1023_7").join(';').toStdString();
            cost.stop();
            std::printf("cost: %s\n", qPrintable(cost.summary()));
            if (c.watched) {
                EXPECT_LE(cost.longestStallMs(), testsupport::cpuAllowanceMs(50))
                    << "the pick is decoded, and the picture scaled and encoded, off the main thread";
            }
            const QList<testsupport::StandInRequest> uploads = chatServer.requests();
            ASSERT_FALSE(uploads.isEmpty());
            ASSERT_FALSE(uploads.last().parts.isEmpty());
            const QImage uploaded = QImage::fromData(uploads.last().parts.last().data);
            ASSERT_FALSE(uploaded.isNull());
            EXPECT_TRUE(uploads.last().parts.last().data.startsWith("\xFF\xD8\xFF")) << "sent as a JPEG";
            EXPECT_LE(std::max(uploaded.width(), uploaded.height()), 2048);
            EXPECT_NEAR(double(uploaded.width()) / uploaded.height(), 4.0 / 3, 0.01);
        } else {
            ASSERT_TRUE(waitUntil([] { return plat::AlertView::current() != nullptr; }));
            EXPECT_EQ(screen->presentedViewController(), nullptr) << "the picker is gone";
            window->grab().save(testsupport::screenshotFolder() + "/chat_picture_too_large.png");
            EXPECT_EQ(alertText(), QStringLiteral("图片太大，无法使用|像素太多，请换一张较小的图片。|确定"));
            ASSERT_TRUE(plat::AlertView::current()->clickButtonAtIndex(0));
            EXPECT_EQ(view->m_arrMsg().size(), before) << "nothing was sent";
        }
    }
}

// A wrong 48 MP pick need not be waited out: the photo-reading screen has
// 取消, which stops the reading and goes back to the chat with nothing sent.
TEST_F(ChatScreenTest, TheReadingScreensCancelStopsAWrongPickAndSendsNothing)
{
    const QString path = testsupport::realPhotoPath(testsupport::largeRealPhotos().last());
    ASSERT_FALSE(path.isEmpty()) << "cjpeg made the photo";
    plat::ImagePickerController::setFileChooser([path](QWidget*) { return path; });
    signIn();
    ChatMainViewController* screen = push(opening("1023_7"));
    ChatMainView* view = screen->m_mainView();
    voicetest::LogCapture log;
    pickFromAlbum(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->presentedViewController() != nullptr; }));
    QPointer<plat::ImagePickerController> picker =
        qobject_cast<plat::ImagePickerController*>(screen->presentedViewController());
    ASSERT_TRUE(picker);
    // The reading sign comes with its 取消.
    plat::Button* cancel = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        if (!picker)
            return true;
        for (plat::Button* button : picker->view()->findChildren<plat::Button*>()) {
            if (button->currentTitle() == QStringLiteral("取消") && button->isVisible())
                cancel = button;
        }
        return cancel != nullptr;
    }));
    ASSERT_TRUE(picker && cancel) << "the photo is still being read";
    ASSERT_NE(plat::ProgressHUD::HUDForView(picker->view()), nullptr);
    window->grab().save(testsupport::screenshotFolder() + "/chat_picker_reading_with_cancel.png");

    ASSERT_TRUE(testsupport::clickThroughWindow(cancel, cancel->rect().center()));
    ASSERT_TRUE(waitUntil([&] { return screen->presentedViewController() == nullptr; })) << "back in the chat";
    // The reading stops at its next row rather than running to its end.
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("no longer wanted")); }, 60000));
    ASSERT_TRUE(testsupport::drainMainQueue());
    finishPreparingPictures();
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_TRUE(view->m_arrMsg().isEmpty()) << "nothing was sent";
    EXPECT_EQ(storedRows("1023_7"), QStringList{});
    EXPECT_EQ(plat::AlertView::current(), nullptr) << "a cancel is no refusal";
    window->grab().save(testsupport::screenshotFolder() + "/chat_picker_cancelled.png");

    // The next pick goes as ever (the panel is still open).
    albumPicture(QSize(200, 150), Qt::darkGreen);
    ASSERT_TRUE(view->m_input->m_pic->isSelected());
    ASSERT_TRUE(view->m_selectFileView->button(2)->tap());
    ASSERT_TRUE(waitUntil([&] { return storedRows("1023_7") == QStringList{"3|1|1|"}; }, 30000))
        << storedRows("1023_7").join(';').toStdString();
}

// A picked picture is scaled and encoded off the main thread: its row
// shows and is stored at once, its files follow. A text sent meanwhile
// shows and is stored at once too, and goes out behind the picture: the
// two go out, show and are stored in the order sent. The chat closed
// meanwhile: the picture is still sent and its row stored, and the gone
// screen is left alone.
TEST_F(ChatScreenTest, WhatHappensWhileAPictureIsPreparedKeepsTheOrderAndTheScreenAlone)
{
    enum class Meanwhile { TextSent, ChatClosed };
    struct Case {
        const char* name;
        Meanwhile meanwhile;
        QString chatId;
    };
    const QList<Case> cases{
        {"text sent", Meanwhile::TextSent, "1023_9"},
        {"chat closed", Meanwhile::ChatClosed, "1023_7"},
    };
    signIn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<ChatMainViewController> screen = push(opening(c.chatId));
        QPointer<ChatMainView> view = screen->m_mainView();
        // A picture taken whole (12 MP), whose scaling takes a while.
        const QString path = homePath() + "/" + c.chatId + ".png";
        ASSERT_TRUE(voicetest::writeFile(path, testsupport::pngOfSize(QSize(4000, 3000), QColor(Qt::darkCyan))));
        plat::ImagePickerController::setFileChooser([path](QWidget*) { return path; });
        pickFromAlbum(screen);
        const auto pickerUp = [&] { return screen->presentedViewController() || nav->presentedViewController(); };
        ASSERT_TRUE(waitUntil(pickerUp)) << "the picker is up";
        // The picker hands the picture over and goes; its row comes at once.
        ASSERT_TRUE(waitUntil([&] { return !pickerUp(); }, 30000));
        ASSERT_EQ(view->m_arrMsg().size(), 1) << "shown while it is prepared";
        switch (c.meanwhile) {
        case Meanwhile::TextSent: {
            view->m_input->m_comment->typeText(QStringLiteral("看这张"));
            ASSERT_TRUE(view->m_input->send_btn->tap());
            ASSERT_EQ(view->m_arrMsg().size(), 2) << "the text shows at once, behind the picture";
            window->grab().save(testsupport::screenshotFolder() + "/chat_text_behind_picture_being_prepared.png");
            EXPECT_EQ(view->m_arrMsg()[0].m_contentType, ADTChatMessage::kContentPicture);
            EXPECT_EQ(view->m_arrMsg()[1].m_strMessageBody, QStringLiteral("看这张"));
            EXPECT_LT(view->m_arrMsg()[0].m_idInDB.toULongLong(), view->m_arrMsg()[1].m_idInDB.toULongLong());
            ASSERT_TRUE(waitUntil(
                [&] {
                    return storedRows(c.chatId) == QStringList{"3|1|1|", "1|1|1|看这张"};
                },
                30000))
                << storedRows(c.chatId).join(';').toStdString();
            nav->popViewControllerAnimated(false);
            break;
        }
        case Meanwhile::ChatClosed:
            nav->popViewControllerAnimated(false);
            ASSERT_TRUE(waitUntil([&] { return screen.isNull() && view.isNull(); }));
            ASSERT_TRUE(waitUntil([&] { return storedRows(c.chatId) == QStringList{"3|1|1|"}; }, 30000))
                << storedRows(c.chatId).join(';').toStdString();
            EXPECT_EQ(QImage::fromData(chatServer.requests().last().parts.last().data).size(), QSize(800, 600));
            break;
        }
    }
}

// A 12 MP picture is picked and, while it is prepared (held long, as on a
// slow phone), a text is typed and sent: both show and are stored at once,
// so nothing the input cleared can be lost. Then chat signs out, as a
// sign-out or the app's end does: the sign-out does not wait for the
// picture; nothing went, yet nothing the user sent is lost: both rows are
// stored failed before the sign-out returns (an ending app runs nothing
// after it), in the order sent, and shown so, and the picture's files reach
// its row once made. Signed in again and the chat opened anew, each failed
// mark sends its message again, the picture from the files made for it.
TEST_F(ChatScreenTest, SendsWaitingBehindAPictureAtASignOutAreStoredFailedAndSentAgainLater)
{
    const QString chatId = QStringLiteral("1023_8");
    signIn();
    QPointer<ChatMainViewController> screen = push(opening(chatId));
    QPointer<ChatMainView> view = screen->m_mainView();
    const QString path = homePath() + "/twelve.png";
    ASSERT_TRUE(voicetest::writeFile(path, testsupport::pngOfSize(QSize(4000, 3000), QColor(Qt::darkCyan))));
    plat::ImagePickerController::setFileChooser([path](QWidget*) { return path; });
    const auto uploads = [&] {
        qsizetype count = 0;
        for (const testsupport::StandInRequest& request : chatServer.requests())
            count += request.path.endsWith("/uploadfile") ? 1 : 0;
        return count;
    };
    // A slow phone: the picture's preparation waits until let go (or 5 s).
    auto letGo = std::make_shared<std::promise<void>>();
    auto heldUntil = std::make_shared<std::atomic<bool>>(false);
    picturesQueue().async([gate = letGo->get_future().share(), heldUntil] {
        gate.wait_for(std::chrono::seconds(5));
        heldUntil->store(true);
    });
    pickFromAlbum(screen);
    const auto pickerUp = [&] { return screen->presentedViewController() || nav->presentedViewController(); };
    ASSERT_TRUE(waitUntil(pickerUp)) << "the picker is up";
    ASSERT_TRUE(waitUntil([&] { return !pickerUp(); }, 30000));
    view->m_input->m_comment->typeText(QStringLiteral("看这张"));
    plat::Button* send = view->m_input->send_btn;
    ASSERT_TRUE(testsupport::clickThroughWindow(send, send->rect().center()));
    EXPECT_EQ(view->m_input->m_comment->text(), QString()) << "the input is cleared";
    ASSERT_EQ(view->m_arrMsg().size(), 2) << "both on screen at once";
    EXPECT_EQ(storedRows(chatId).join(';'), QStringLiteral("3|1|0|;1|1|0|看这张")) << "and stored at once";
    ASSERT_FALSE(heldUntil->load()) << "the picture is still being prepared";

    chat().logoutFromIMServer();
    EXPECT_FALSE(heldUntil->load()) << "the sign-out did not wait for the picture";
    EXPECT_EQ(storedRows(chatId).join(';'), QStringLiteral("3|1|-1|;1|1|-1|看这张"))
        << "stored before the sign-out returns";
    letGo->set_value();
    // The app's end lets the preparation finish: its files reach the row.
    finishPreparingPictures();
    const auto pictureRow = sqliteADO::queryAllMessagesWithChatId(chatId).value().value(0);
    EXPECT_TRUE(QFile::exists(plat::AppFolders::documents() + "/upload/" + pictureRow.m_strMessageBody))
        << "its thumbnail: " << pictureRow.m_strMessageBody.toStdString();
    EXPECT_EQ(uploads(), 0) << "nothing went";
    ASSERT_TRUE(testsupport::drainMainQueue());
    ASSERT_EQ(view->m_arrMsg().size(), 2);
    EXPECT_EQ(view->m_arrMsg()[0].m_contentType, ADTChatMessage::kContentPicture);
    EXPECT_EQ(view->m_arrMsg()[1].m_strMessageBody, QStringLiteral("看这张"));
    EXPECT_EQ(textBubbles(view), QStringList{"看这张|0|1"});
    window->grab().save(testsupport::screenshotFolder() + "/chat_sends_failed_at_sign_out.png");
    nav->popViewControllerAnimated(false);
    ASSERT_TRUE(waitUntil([&] { return screen.isNull() && view.isNull(); }));
    ASSERT_TRUE(waitUntil([] { return VYImKitInstance()->userid() == 0; }, 10000));

    // The next run: signed in again, the chat opened from the list.
    signIn();
    screen = push(opening(chatId));
    view = screen->m_mainView();
    ASSERT_EQ(view->m_arrMsg().size(), 2);
    EXPECT_EQ(textBubbles(view), QStringList{"看这张|0|1"});
    auto* picture = cellAt<ChatPictureTableViewCell>(view, 0);
    ASSERT_NE(picture, nullptr);
    EXPECT_FALSE(picture->m_sendFailedIcon->isHidden());
    window->grab().save(testsupport::screenshotFolder() + "/chat_sends_failed_after_restart.png");
    for (int section : {0, 1}) {
        SCOPED_TRACE(section);
        auto* cell = qobject_cast<ChatBaseTableViewCell*>(view->m_table->cellForRowAtIndexPath({section, 0}));
        ASSERT_NE(cell, nullptr);
        ASSERT_TRUE(testsupport::clickThroughWindow(cell->m_sendFailedIcon, cell->m_sendFailedIcon->rect().center()));
        ASSERT_EQ(alertText(), QStringLiteral("重发消息？||取消,确定"));
        ASSERT_TRUE(plat::AlertView::current()->clickButtonAtIndex(1));
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(waitUntil(
        [&] {
            return storedRows(chatId) == QStringList{"3|1|1|", "1|1|1|看这张"};
        },
        30000))
        << storedRows(chatId).join(';').toStdString();
    QImage uploaded;
    for (const testsupport::StandInRequest& request : chatServer.requests()) {
        if (request.path.endsWith("/uploadfile"))
            uploaded = QImage::fromData(request.parts.last().data);
    }
    EXPECT_EQ(uploads(), 1);
    EXPECT_EQ(uploaded.size(), QSize(800, 600)) << "the picture went from its files";
    ASSERT_TRUE(waitUntil([&] { return textBubbles(view) == QStringList{"看这张|0|0"}; }));
    window->grab().save(testsupport::screenshotFolder() + "/chat_sends_resent_after_restart.png");
}

// The shell signs chat out whenever the app stops being active: opening a
// notice does so for a moment.
class SignsChatOutWhenInactive : public plat::ApplicationDelegate {
public:
    bool didFinishLaunchingWithOptions(plat::Application*, const QVariantMap&) override { return true; }
    void applicationWillResignActive(plat::Application*) override
    {
        IMServerManager::sharedInstance().logoutFromIMServer();
    }
};

// A picture is uploading (slowly) and a text was sent behind it when the
// user opens a notice, which signs chat out: what was already sent goes out
// first, in order, and only then is chat signed out; nothing is stored
// failed, nothing must be sent again by hand.
TEST_F(ChatScreenTest, OpeningANoticeLetsWhatWasSentGoOutBeforeChatSignsOut)
{
    chatServer.onPath("/ClientAPI/uploadfile",
                      testsupport::StandInReply::json(R"({"result":"upload/a.jpg"})").heldBack());
    SignsChatOutWhenInactive shell;
    plat::Application* app = testsupport::freshApplication();
    ASSERT_TRUE(app->launch(&shell));
    signIn();
    ChatMainViewController* screen = push(opening("1023_7"));
    ChatMainView* view = screen->m_mainView();
    albumPicture(QSize(640, 480), Qt::darkCyan);
    pickFromAlbum(screen);
    const auto uploading = [&] {
        for (const testsupport::StandInRequest& request : chatServer.requests())
            if (request.path.endsWith("/uploadfile"))
                return true;
        return false;
    };
    ASSERT_TRUE(waitUntil(uploading)) << "the picture is uploading";
    view->m_input->m_comment->typeText(QStringLiteral("看这张"));
    plat::Button* send = view->m_input->send_btn;
    ASSERT_TRUE(testsupport::clickThroughWindow(send, send->rect().center()));
    ASSERT_EQ(view->m_arrMsg().size(), 2);

    app->openRemoteNotification({{"code", "1002"}, {"id", "3"}, {"note", QStringLiteral("新任务来了")}});
    chatServer.releaseHeld();
    ASSERT_TRUE(waitUntil(
        [&] {
            return storedRows("1023_7") == QStringList{"3|1|1|", "1|1|1|看这张"};
        },
        10000))
        << storedRows("1023_7").join(';').toStdString();
    ASSERT_TRUE(waitUntil([] { return VYImKitInstance()->userid() == 0; }, 10000)) << "then signed out";
    constexpr quint8 kPublish = 0x30;
    const auto publishes = broker.packets(kPublish);
    ASSERT_EQ(publishes.size(), 2);
    EXPECT_TRUE(publishes.last().payload().contains(QStringLiteral("看这张").toUtf8())) << "the text after the picture";
    EXPECT_EQ(textBubbles(view), QStringList{"看这张|0|0"}) << "shown sent, no failed mark";
    window->grab().save(testsupport::screenshotFolder() + "/chat_sent_before_notice_sign_out.png");
}

TEST_F(ChatScreenTest, AFailedPictureIsResentUnderItsNewIdInTheSameRow)
{
    chatServer.onPath("/ClientAPI/uploadfile", QList{StandInReply::json(R"({"result":"-1"})"),
                                                     StandInReply::json(R"({"result":"upload/again.jpg"})")});
    signIn();
    ChatMainViewController* screen = push(opening("1023_7"));
    ChatMainView* view = screen->m_mainView();
    albumPicture(QSize(200, 300), Qt::darkMagenta);
    pickFromAlbum(screen);
    ASSERT_TRUE(waitUntil([&] { return storedRows("1023_7") == QStringList{"3|1|-1|"}; }, 10000));
    const QString oldId = view->m_arrMsg()[0].m_idInDB;
    auto* cell = cellAt<ChatPictureTableViewCell>(view, 0);
    ASSERT_NE(cell, nullptr);
    EXPECT_FALSE(cell->m_sendFailedIcon->isHidden());

    // "取消" leaves it; "确定" sends it again.
    ASSERT_TRUE(plat::tapAt(cell->m_sendFailedIcon, QPoint(10, 10)));
    EXPECT_EQ(alertText(), QStringLiteral("重发消息？||取消,确定"));
    ASSERT_TRUE(plat::AlertView::current()->clickButtonAtIndex(0));
    QCoreApplication::processEvents();
    EXPECT_EQ(view->m_arrMsg()[0].m_idInDB, oldId);
    ASSERT_TRUE(plat::tapAt(cellAt<ChatPictureTableViewCell>(view, 0)->m_sendFailedIcon, QPoint(10, 10)));
    ASSERT_TRUE(plat::AlertView::current()->clickButtonAtIndex(1));
    QCoreApplication::processEvents();

    const QString newId = view->m_arrMsg()[0].m_idInDB;
    EXPECT_NE(newId, oldId);
    ASSERT_TRUE(waitUntil([&] { return storedRows("1023_7") == QStringList{"3|1|1|"}; }, 10000))
        << storedRows("1023_7").join(';').toStdString();
    const auto stored = sqliteADO::queryAllMessagesWithChatId("1023_7").value();
    EXPECT_EQ(stored[0].m_idInDB, newId) << "the same row under the new kit id";
    EXPECT_EQ(view->m_arrMsg()[0].m_messageStatus, 1);
    EXPECT_TRUE(cellAt<ChatPictureTableViewCell>(view, 0)->m_sendFailedIcon->isHidden());
}

TEST_F(ChatScreenTest, HoldToTalkSendsTheRecordingWithItsLengthAndAShortPressSendsNothing)
{
    const QString mic = homePath() + "/mic.wav";
    const auto spoken = voicetest::runTool("espeak-ng", {"-w", mic, "Please bring your paint brushes tomorrow."});
    ASSERT_EQ(spoken.exitCode, 0) << spoken.text.toStdString();
    plat::FileAudio::use({mic, {}, true});
    signIn();
    ChatMainViewController* screen = push(opening("1023_7"));
    ChatMainView* view = screen->m_mainView();
    ASSERT_TRUE(view->m_input->m_audio->tap());
    plat::Button* key = view->m_input->m_speakBtn;

    // Too short to record anything: nothing is stored, nothing is said.
    ASSERT_TRUE(key->touchDown());
    testsupport::spinFor(100);
    key->touchUp();
    QCoreApplication::processEvents();
    EXPECT_TRUE(storedRows("1023_7").isEmpty());
    EXPECT_TRUE(tips(window.get()).isEmpty());

    ASSERT_TRUE(key->touchDown());
    ASSERT_TRUE(waitUntil([] { return SorelVoiceMsgEngine::Instance()->isRecording(); }));
    testsupport::spinFor(2200);
    key->touchUp();
    ASSERT_EQ(view->m_arrMsg().size(), 1);
    const ADTChatMessage voice = view->m_arrMsg()[0];
    EXPECT_EQ(voice.m_contentType, 2);
    EXPECT_GE(voice.m_duration, 2);
    EXPECT_TRUE(QFile::exists(plat::AppFolders::documents() + "/" + voice.m_strMediaPath));
    EXPECT_EQ(storedRows("1023_7"), QStringList{"2|1|0|"});
    ASSERT_TRUE(waitUntil([&] { return storedRows("1023_7") == QStringList{"2|1|1|"}; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return view->m_arrMsg()[0].m_messageStatus == 1; }));
}

TEST_F(ChatScreenTest, ATextsActionsCopyAndKeepIt)
{
    store(row(1, 1, 0, QStringLiteral("请带好画笔 🎨"), "2016-05-04 10:05:00"));
    store(row(2, 1, 1, QStringLiteral("好的"), "2016-05-04 10:06:00"));
    server.onCommand("iclass_favorite_add", QList{StandInReply::json(R"({"result":1})"),
                                                  StandInReply::json(R"({"result":0,"value":"已经收藏过了"})")});
    ChatMainViewController* screen = push(opening("1023_7"));
    ChatMainView* view = screen->m_mainView();
    EXPECT_EQ(screen->backgroundView(), nullptr) << "a chat with messages shows no hint";
    auto longPress = [&](int section) {
        auto* cell = cellAt<ChatTextTableViewCell>(view, section);
        EXPECT_NE(cell, nullptr);
        EXPECT_TRUE(plat::pressAt(cell->m_content, QPoint(10, 8), 700));
        plat::ActionSheet* sheet = plat::ActionSheet::current();
        EXPECT_NE(sheet, nullptr);
        if (!sheet)
            return sheet;
        QStringList titles;
        for (int i = 0; i < sheet->numberOfButtons(); ++i)
            titles << sheet->buttonTitleAtIndex(i);
        EXPECT_EQ(sheet->title() + ":" + titles.join(','), QStringLiteral("选择操作:取消,复制,收藏"));
        return sheet;
    };

    plat::Pasteboard::setGeneralString(QStringLiteral("before"));
    ASSERT_TRUE(longPress(0)->clickButtonAtIndex(0)); // "取消"
    EXPECT_EQ(plat::Pasteboard::generalString(), QStringLiteral("before"));
    ASSERT_TRUE(longPress(0)->clickButtonAtIndex(1));
    EXPECT_EQ(plat::Pasteboard::generalString(), QStringLiteral("请带好画笔 🎨"));

    // Kept: someone else's text names its sender, one's own the user.
    ASSERT_TRUE(longPress(0)->clickButtonAtIndex(2));
    ASSERT_TRUE(waitUntil([&] { return tips(screen->view()).contains("添加成功"); }));
    ASSERT_TRUE(longPress(1)->clickButtonAtIndex(2));
    ASSERT_TRUE(waitUntil([&] { return tips(screen->view()).contains("已经收藏过了"); }));
    const auto requests = server.requestsOf("iclass_favorite_add");
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].field("currentuserid"), "501");
    EXPECT_EQ(requests[0].field("content"), QStringLiteral("请带好画笔 🎨"));
    EXPECT_EQ(requests[0].field("id"), "7");
    EXPECT_EQ(requests[1].field("id"), "501");
}

TEST_F(ChatScreenTest, NoticesOpenTheirPageOrDetailAndAnAvatarItsContactCard)
{
    ASSERT_TRUE(sqliteADO::saveGroupToDB(classGroup()));
    storeMember(QStringLiteral("1023_9"), QStringLiteral("欧阳娜娜妈妈"));
    const QString chatId = QStringLiteral("102377");
    auto groupRow = [&](qint64 id, int type, int own, const QString& body) {
        ADTChatMessage m = row(id, type, own, body, "2016-05-04 10:05:00", 1, chatId);
        m.m_chatType = 1;
        m.m_oppositeChaterId = QStringLiteral("1023_9");
        return m;
    };
    store(groupRow(1, 3, 0, R"({"msg_type":"2","type":"春游通知","weburl":"http://127.0.0.1:9/trip"})"));
    store(groupRow(2, 3, 0, R"({"msg_type":"2","type":"通知","content":"明天春游","senderName":"王老师"})"));
    store(groupRow(3, 1, 0, QStringLiteral("大家好")));
    ChatMainViewController* screen = push(opening(chatId, 1));
    ChatMainView* view = screen->m_mainView();
    ASSERT_EQ(view->m_arrMsg().size(), 3);

    ASSERT_TRUE(plat::tapAt(cellAt<ChatPictureTableViewCell>(view, 0)->m_bubbleBackGroundView, QPoint(80, 30)));
    auto* web = qobject_cast<newWebViewController*>(nav->topViewController());
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(web->webUrl, QStringLiteral("http://127.0.0.1:9/trip"));
    EXPECT_EQ(web->subTitle, QStringLiteral("春游通知"));
    nav->popViewControllerAnimated(false);
    QCoreApplication::processEvents();

    ASSERT_TRUE(plat::tapAt(cellAt<ChatPictureTableViewCell>(view, 1)->m_bubbleBackGroundView, QPoint(80, 30)));
    auto* detail = qobject_cast<DetailParentViewController*>(nav->topViewController());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->msgType, QStringLiteral("7"));
    EXPECT_EQ(detail->content, QStringLiteral("明天春游"));
    nav->popViewControllerAnimated(false);
    QCoreApplication::processEvents();

    cellAt<ChatTextTableViewCell>(view, 2)->headBeClicked();
    auto* stack = qobject_cast<plat::NavigationController*>(screen->presentedViewController());
    ASSERT_NE(stack, nullptr);
    auto* card = qobject_cast<TavoContactDetailTableViewController*>(stack->topViewController());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->contact().contactName, QStringLiteral("欧阳娜娜妈妈"));
    EXPECT_EQ(card->contact().contactUserId, QStringLiteral("9"));
    EXPECT_EQ(card->restorationIdentifier(), QStringLiteral("IS_FROM_GROUP"));
    screen->dismissViewControllerAnimated(false);
    QCoreApplication::processEvents();

    // A chat without a navigation stack shows the notice on a stack of its
    // own, whose back closes it.
    nav->popViewControllerAnimated(false);
    ChatMainViewController* presented = present(opening(chatId, 1));
    ASSERT_TRUE(plat::tapAt(cellAt<ChatPictureTableViewCell>(presented->m_mainView(), 1)->m_bubbleBackGroundView,
                            QPoint(80, 30)));
    auto* own = qobject_cast<plat::NavigationController*>(presented->presentedViewController());
    ASSERT_NE(own, nullptr);
    auto* shownDetail = qobject_cast<DetailParentViewController*>(own->topViewController());
    ASSERT_NE(shownDetail, nullptr);
    ASSERT_TRUE(shownDetail->backBtn->tap());
    QCoreApplication::processEvents();
    EXPECT_EQ(presented->presentedViewController(), nullptr);
}

TEST_F(ChatScreenTest, AnAccountUsedElsewhereBringsBackTheLoginPageOnce)
{
    class LoginPage : public plat::ViewController {};
    int made = 0;
    ScreenEntries::makers().loginPage = [&made] {
        ++made;
        return new LoginPage();
    };
    ChatMainViewController* screen = present(opening("1023_7"));
    plat::NotificationCenter::defaultCenter().postNotificationName(KEY_RELOGIN_ACCOUNT_USED);
    QCoreApplication::processEvents();
    plat::NotificationCenter::defaultCenter().postNotificationName(KEY_RELOGIN_ACCOUNT_USED);
    QCoreApplication::processEvents();
    EXPECT_EQ(made, 1) << "a second notice while the login page is up changes nothing";
    ASSERT_NE(screen->presentedViewController(), nullptr);
    EXPECT_EQ(alertText(), QStringLiteral("提示|当前登录状态失效，请您重新登录！|OK"));
}

TEST_F(ChatScreenTest, OlderPagesComeOnThePullAndAStoreThatCannotBeReadSaysSo)
{
    for (int i = 0; i < 40; ++i)
        store(row(1000 + i, 1, i % 2, QStringLiteral("消息%1").arg(i),
                  QStringLiteral("2016-05-04 09:%1:00").arg(i, 2, 10, QChar('0'))));
    ChatMainViewController* screen = present(opening("1023_7"));
    ChatMainView* view = screen->m_mainView();
    ASSERT_EQ(view->m_arrMsg().size(), ChatMainView::kPageSize);
    EXPECT_EQ(screen->loadEarlierPage(), 10);
    ASSERT_EQ(view->m_arrMsg().size(), 40);
    EXPECT_EQ(view->m_arrMsg().first().m_idInDB, QStringLiteral("1000"));
    EXPECT_EQ(view->m_arrMsg().last().m_idInDB, QStringLiteral("1039"));

    // The store goes bad under the open chat: the rows shown stay, a tip says why.
    ASSERT_TRUE(
        SqliteDataManager::sharedInstance().execSql(QStringLiteral("ALTER TABLE messageTable RENAME TO aside")));
    EXPECT_EQ(screen->loadEarlierPage(), 0);
    EXPECT_TRUE(screen->pageReadFailed());
    EXPECT_EQ(view->m_arrMsg().size(), 40);
    EXPECT_TRUE(tips(screen->view()).contains(QStringLiteral("聊天记录读取失败，请稍后再试。")));
    screen->dismissViewControllerAnimated(false);
    QCoreApplication::processEvents();

    // A chat opened on it is not shown as an empty one.
    ChatMainViewController* again = present(opening("1023_7"));
    EXPECT_TRUE(again->pageReadFailed());
    EXPECT_TRUE(again->m_mainView()->m_arrMsg().isEmpty());
    EXPECT_EQ(again->backgroundView(), nullptr) << "no empty-chat hint";
    EXPECT_TRUE(tips(again->view()).contains(QStringLiteral("聊天记录读取失败，请稍后再试。")));
}

// Opening a chat marks its unread rows read, and only those: rows of other
// chats and of another account on the phone stay unread, rows in other
// states keep theirs, and the counts read at once after the open agree.
TEST_F(ChatScreenTest, OpeningMarksOnlyTheChatsUnreadRowsRead)
{
    using Msg = ADTChatMessage;
    struct Row {
        int own;
        int status;
        int after; // the state once the chat was opened
    };
    // Oldest first; the newest 30 are the page shown, the unread start among older ones.
    QList<Row> rows;
    for (int i = 0; i < 45; ++i)
        rows << (i < 10 ? Row{0, Msg::kStatusDone, Msg::kStatusDone} : Row{0, Msg::kStatusUnread, Msg::kStatusDone});
    rows[12] = {1, Msg::kStatusFailed, Msg::kStatusFailed};
    rows[20] = {1, Msg::kStatusOwnEcho, Msg::kStatusOwnEcho};
    rows[44] = {1, Msg::kStatusSending, Msg::kStatusSending};
    for (int i = 0; i < rows.size(); ++i)
        store(row(2000 + i, Msg::kContentText, rows[i].own, QStringLiteral("消息%1").arg(i),
                  QStringLiteral("2016-05-04 09:%1:00").arg(i, 2, 10, QChar('0')), rows[i].status));
    for (int i = 0; i < 3; ++i)
        store(row(3000 + i, Msg::kContentText, 0, QStringLiteral("另一个%1").arg(i),
                  QStringLiteral("2016-05-04 10:0%1:00").arg(i), Msg::kStatusUnread, QStringLiteral("1023_8")));
    // Another account on the phone with an unread row in a chat of the same id.
    const QVariantMap teacher = LoginUserUtil::readDictionartFromPlist().value();
    LoginUserUtil::writeDictionaryToPlist(QVariantMap{{QStringLiteral("id"), QStringLiteral("502")}});
    store(row(4000, Msg::kContentText, 0, QStringLiteral("别人的"), QStringLiteral("2016-05-04 11:00:00"),
              Msg::kStatusUnread));
    LoginUserUtil::writeDictionaryToPlist(teacher);
    ASSERT_EQ(sqliteADO::numOfUnreadedMessage(), 32 + 3);

    ChatMainViewController* screen = push(opening("1023_7"));

    // Read at once after the open, as the messages tab would.
    EXPECT_EQ(sqliteADO::numOfUnreadedMessage(), 3) << "only the other chat's";
    EXPECT_EQ(sqliteADO::numOfUnreadedMessageWithMsg(opening("1023_7")), 0);
    EXPECT_EQ(sqliteADO::numOfUnreadedMessageWithMsg(opening("1023_8")), 3);
    QStringList expected;
    for (int i = 0; i < rows.size(); ++i)
        expected << QStringLiteral("1|%1|%2|消息%3").arg(rows[i].own).arg(rows[i].after).arg(i);
    EXPECT_EQ(storedRows("1023_7"), expected);
    const ChatMainView* view = screen->m_mainView();
    ASSERT_EQ(view->m_arrMsg().size(), ChatMainView::kPageSize);
    for (const ADTChatMessage& shown : view->m_arrMsg())
        EXPECT_NE(shown.m_messageStatus, Msg::kStatusUnread) << shown.m_strMessageBody.toStdString();
    LoginUserUtil::writeDictionaryToPlist(QVariantMap{{QStringLiteral("id"), QStringLiteral("502")}});
    EXPECT_EQ(sqliteADO::numOfUnreadedMessage(), 1) << "the other account's row stays unread";
    LoginUserUtil::writeDictionaryToPlist(teacher);
}

// A click in the middle of the group chat's empty input gives it the caret
// at once, also when the click is what brings the window up from behind
// another one (as a teacher switching between two windows does), and the
// keys typed next land in it.
TEST_F(ChatScreenTest, AClickInTheMiddleOfTheInputGivesItTheCaretAndTheTypedKeys)
{
    ASSERT_TRUE(sqliteADO::saveGroupToDB(classGroup()));
    ChatMainViewController* screen = push(opening("102377", 1));
    plat::TextView* field = screen->m_mainView()->m_input->m_comment;
    ASSERT_FALSE(field->isFirstResponder());
    QWidget other;
    other.setGeometry(400, 0, 200, 200);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));

    ASSERT_TRUE(testsupport::clickThroughWindow(field, field->rect().center()));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QCoreApplication::processEvents();
    ASSERT_TRUE(field->isFirstResponder());
    for (char key : {'o', 'k'})
        QTest::keyClick(window->windowHandle(), key);
    EXPECT_EQ(field->text(), "ok");
    window->grab().save(testsupport::screenshotFolder() + "/chat-input-clicked-in-the-middle.png");
}

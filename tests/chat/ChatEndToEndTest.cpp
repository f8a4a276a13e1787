// A teacher and a parent chat through their chat screens on the local
// stand-in of the service (tools/standin/service.py): one-to-one and in
// their class group, each sends a text, an emoji, an album picture and a
// hold-to-talk voice (espeak's speech as microphone) through the screen's
// controls. Every message shows once on each side, in order, sent (state 1)
// on the sender's side. The chat sign-in and the kit are one per process,
// so the parent is a second run of this test executable with its own home.
#include "tests/chat/ChatScreenTestSupport.h"

#include "tests/appsupport/LocalService.h"

#include "platform/foundation/UserDefaults.h"

#include "imkit/voice/SorelVoiceMsgEngine.h"
#include "platform/audio/FileAudio.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "tests/support/AppTest.h"
#include "tests/support/EnvironmentValue.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/Screenshots.h"
#include "tests/support/ThrottledRelay.h"
#include "tests/support/VoiceFixtures.h"
#include "tests/support/Waits.h"
#include "tests/support/WindowClicks.h"

#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>

#include <gtest/gtest.h>

using testsupport::spinFor;
using testsupport::waitUntil;

namespace {

constexpr const char* kPeerTest = "ChatEndToEndTest.ParentAnswersThroughHisScreens";
constexpr const char* kOrderPeerTest = "ChatEndToEndTest.ParentReadsPhotosAndTextsAsTheyCome";
constexpr const char* kResentPeerTest = "ChatEndToEndTest.ParentGetsWhatWasResentAfterASignOut";
// The text the teacher sends once her resends went: whatever arrives twice
// arrives before it.
const QString kLastText = QStringLiteral("就这些");
// The gaps between a picked photo handed to the chat and a text sent after it.
constexpr int kTextAfterPhotoMs[] = {0, 50, 200};

// Seeded by the stand-in: teacher 4711 (wanglaoshi), parent 5001
// (limingjz) and their class group 3301.
const QString kTeacher = QStringLiteral("4711");
const QString kParent = QStringLiteral("5001");
const QString kClassGroup = QStringLiteral("10233301");

class ChatEndToEndTest : public ChatViewTest {
protected:
    void SetUp() override
    {
        ChatViewTest::SetUp();
        // The stored rows take the real time: the two sides' clocks agree.
        plat::setNowForTesting(QDateTime());
        IMServerManager::sharedInstance().resetForTesting();
        root = new plat::ViewController();
        nav = new plat::NavigationController(root);
        window->setRootViewController(nav);
    }

    void TearDown() override
    {
        IMServerManager::sharedInstance().logoutFromIMServer();
        waitUntil([] { return VYImKitInstance()->userid() == 0; }, 10000);
        IMServerManager::sharedInstance().resetForTesting();
        MTDatabase::dispatchOnDatabaseThread([] {}, true);
        plat::ImagePickerController::setFileChooser({});
        ChatViewTest::TearDown();
    }

    // Signs in as `userId` (teacher: type 1, else a parent), with the class
    // group stored, espeak's speech as microphone and a picture in the album.
    void signInAs(const QString& userId, int type, const QString& loginName, const QColor& colour)
    {
        LoginUserUtil::writeDictionaryToPlist(
            QVariantMap{{"id", userId}, {"type", type}, {"access_token", "tok"}, {"login_name", loginName}});
        plat::UserDefaults::standard().setObject(loginName, QStringLiteral("account"));
        ADTIMGroup group;
        group.m_strGroupId = kClassGroup;
        group.m_strId = QStringLiteral("3301");
        group.m_strGroupName = QStringLiteral("三年级(2)班");
        group.m_strRole = QStringLiteral("1");
        ASSERT_TRUE(sqliteADO::saveGroupToDB(group));
        for (const auto& [id, name] :
             {std::pair{kTeacher, QStringLiteral("王芳")}, std::pair{kParent, QStringLiteral("李明家长")}}) {
            ADTIMContacter member;
            member.m_strId = "1023_" + id;
            member.m_strGroupId = group.m_strId;
            member.m_strName = name;
            ASSERT_TRUE(SqliteDataManager::sharedInstance().saveContactToDB(member));
        }
        const QString mic = homePath() + "/mic.wav";
        const auto spoken = voicetest::runTool("espeak-ng", {"-w", mic, "See you at the school gate."});
        ASSERT_EQ(spoken.exitCode, 0) << spoken.text.toStdString();
        plat::FileAudio::use({mic, {}, true});
        const QString picture = homePath() + "/album.png";
        QImage image(480, 360, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(picture));
        plat::ImagePickerController::setFileChooser([picture](QWidget*) { return picture; });

        IMServerManager::sharedInstance().loginIM();
        ASSERT_TRUE(waitUntil([] { return IMServerManager::sharedInstance().isImLogined(); }, 20000));
    }

    ChatMainViewController* open(const QString& chatId, int chatType)
    {
        nav->popToRootViewControllerAnimated(false);
        QCoreApplication::processEvents();
        ADTChatMessage message;
        message.m_chatId = chatId;
        message.m_chatType = chatType;
        auto* chatScreen = new ChatMainViewController(message);
        nav->pushViewController(chatScreen, false);
        QCoreApplication::processEvents();
        return chatScreen;
    }

    // The last row shown is one's own and sent.
    static bool lastSent(ChatMainView* view, int count)
    {
        const auto& rows = view->m_arrMsg();
        return rows.size() == count && rows.last().m_isFromSelf == 1 && rows.last().m_messageStatus == 1;
    }

    // A text, an emoji, an album picture and a voice, each once the one
    // before it is sent, all through the screen's controls.
    void sendFour(ChatMainViewController* chatScreen, const QString& text)
    {
        ChatMainView* view = chatScreen->m_mainView();
        int count = int(view->m_arrMsg().size());

        view->m_input->m_comment->typeText(text);
        ASSERT_TRUE(view->m_input->send_btn->tap());
        ASSERT_TRUE(waitUntil([&] { return lastSent(view, count + 1); }, 10000));

        // "更多" → "表情", an emoji, "发送".
        ASSERT_TRUE(view->m_input->m_pic->tap());
        ASSERT_TRUE(view->m_selectFileView->button(0)->tap());
        ASSERT_TRUE(waitUntil([&] { return view->m_selectEmojiView() != nullptr; }));
        ASSERT_TRUE(view->m_selectEmojiView()->emojiButton(9)->tap());
        ASSERT_TRUE(view->m_input->send_btn->tap());
        ASSERT_TRUE(waitUntil([&] { return lastSent(view, count + 2); }, 10000));
        view->hideSelectEmojiView();

        ASSERT_TRUE(view->m_input->m_pic->tap());
        ASSERT_TRUE(view->m_selectFileView->button(2)->tap());
        ASSERT_TRUE(waitUntil([&] { return lastSent(view, count + 3); }, 20000)) << view->m_arrMsg().size() << " rows";

        ASSERT_TRUE(view->m_input->m_audio->tap());
        plat::Button* key = view->m_input->m_speakBtn;
        ASSERT_TRUE(key->touchDown());
        ASSERT_TRUE(waitUntil([] { return SorelVoiceMsgEngine::Instance()->isRecording(); }));
        spinFor(1600);
        key->touchUp();
        ASSERT_TRUE(waitUntil([&] { return lastSent(view, count + 4); }, 20000));
        ASSERT_TRUE(view->m_input->m_audio->tap());
    }

    // The rows shown, as "me|peer:kind[:state of own rows]", where kind is
    // the text, "picture" (with its thumbnail on disk) or "voice" (with its
    // file on disk and a length).
    static QStringList shown(ChatMainView* view)
    {
        const QString documents = plat::AppFolders::documents();
        QStringList rows;
        for (const ADTChatMessage& row : view->m_arrMsg()) {
            QString kind;
            if (row.m_contentType == ADTChatMessage::kContentText)
                kind = row.m_strMessageBody;
            else if (row.m_contentType == ADTChatMessage::kContentPicture)
                kind = QFile::exists(documents + "/upload/" + row.m_strMessageBody) ? "picture" : "picture?";
            else if (row.m_contentType == ADTChatMessage::kContentVoice)
                kind = QFile::exists(documents + "/" + row.m_strMediaPath) && row.m_duration >= 1 ? "voice" : "voice?";
            else
                kind = QString::number(row.m_contentType);
            rows << (row.m_isFromSelf ? "me:" + kind + ":" + QString::number(row.m_messageStatus) : "peer:" + kind);
        }
        return rows;
    }

    // The chat's rows as the screen shows them when it is opened again.
    QString reopenAndShow(const QString& chatId, int chatType, const QString& picture)
    {
        ChatMainViewController* chatScreen = open(chatId, chatType);
        EXPECT_TRUE(testsupport::waitForIdle());
        window->grab().save(testsupport::screenshotFolder() + "/" + picture + "-newest.png");
        chatScreen->m_mainView()->m_table->setContentOffset(QPoint(0, 0));
        QCoreApplication::processEvents();
        window->grab().save(testsupport::screenshotFolder() + "/" + picture + "-oldest.png");
        return shown(chatScreen->m_mainView()).join(';');
    }

    // The rows of a chat as stored, in the order a reopened chat reads them.
    static QString stored(const QString& chatId)
    {
        QStringList rows;
        for (const ADTChatMessage& row :
             sqliteADO::queryAllMessagesWithChatId(chatId).value_or(QList<ADTChatMessage>{}))
            rows << (row.m_contentType == ADTChatMessage::kContentPicture ? QStringLiteral("picture")
                                                                          : row.m_strMessageBody);
        return rows.join(';');
    }

    static QStringList expected(const QString& first, const QString& second)
    {
        const QString emoji = InputContentInChatViewManger::sharedInstance().Global_TopicEmoji().keys()[9];
        auto four = [&](const QString& who, const QString& text) {
            const QString state = who == "me" ? ":1" : "";
            return QStringList{who + ":" + text + state, who + ":" + emoji + state, who + ":picture" + state,
                               who + ":voice" + state};
        };
        return four("me", first) + four("peer", second);
    }

    // Each own bubble as "<text or picture>|<sending mark turning>|<failed mark shown>".
    static QStringList marks(ChatMainView* view)
    {
        QStringList bubbles;
        for (int section = 0; section < view->m_arrMsg().size(); ++section) {
            const ADTChatMessage& row = view->m_arrMsg()[section];
            auto* cell = qobject_cast<ChatBaseTableViewCell*>(view->m_table->cellForRowAtIndexPath({section, 0}));
            if (!cell || !row.m_isFromSelf)
                continue;
            bubbles << QStringLiteral("%1|%2|%3")
                           .arg(row.m_contentType == ADTChatMessage::kContentPicture ? "picture" : row.m_strMessageBody)
                           .arg(cell->m_activiView->isAnimating())
                           .arg(!cell->m_sendFailedIcon->isHidden());
        }
        return bubbles;
    }

    // The failed mark of the row, then "确定" in the alert it brings.
    static void resend(ChatMainView* view, int section)
    {
        auto* cell = qobject_cast<ChatBaseTableViewCell*>(view->m_table->cellForRowAtIndexPath({section, 0}));
        ASSERT_NE(cell, nullptr);
        ASSERT_TRUE(testsupport::clickThroughWindow(cell->m_sendFailedIcon, cell->m_sendFailedIcon->rect().center()));
        plat::AlertView* alert = plat::AlertView::current();
        ASSERT_NE(alert, nullptr);
        ASSERT_EQ(alert->title(), QStringLiteral("重发消息？"));
        ASSERT_TRUE(alert->clickButtonAtIndex(1));
        QCoreApplication::processEvents();
    }

    plat::ViewController* root = nullptr;
    plat::NavigationController* nav = nullptr;
};

// The shell signs chat out whenever the app stops being active: opening a
// notice does so.
class SignsChatOutWhenInactive : public plat::ApplicationDelegate {
public:
    bool didFinishLaunchingWithOptions(plat::Application*, const QVariantMap&) override { return true; }
    void applicationWillResignActive(plat::Application*) override
    {
        IMServerManager::sharedInstance().logoutFromIMServer();
    }
};

} // namespace

// The parent. Runs only inside the process that the test below starts.
PEER_TEST_F(ChatEndToEndTest, ParentAnswersThroughHisScreens)
{
    ASSERT_TRUE(appsupport::LocalService::usePeerService()) << "run by ChatEndToEndTest.TeacherAndParentChat...";
    signInAs(kParent, 3, QStringLiteral("limingjz"), QColor(60, 150, 90));

    // One-to-one: the teacher's four arrive, then the parent answers.
    ChatMainViewController* single = open(kTeacher, 0);
    testsupport::tellPeerParent(QStringLiteral("PEER READY"));
    ASSERT_TRUE(waitUntil([&] { return single->m_mainView()->m_arrMsg().size() == 4; }, 60000));
    sendFour(single, QStringLiteral("收到，谢谢王老师！"));

    // The group: the teacher's four (stored while another chat was open, or
    // shown as they come), then the parent's.
    ChatMainViewController* group = open(kClassGroup, 1);
    ASSERT_TRUE(waitUntil([&] { return group->m_mainView()->m_arrMsg().size() == 4; }, 60000));
    sendFour(group, QStringLiteral("家长们好"));
    spinFor(1500); // a copy delivered twice would arrive meanwhile

    testsupport::tellPeerParent("PEER SINGLE " + reopenAndShow("1023_" + kTeacher, 0, "chat-e2e-parent-single"));
    testsupport::tellPeerParent("PEER GROUP " + reopenAndShow(kClassGroup, 1, "chat-e2e-parent-group"));
}

TEST_F(ChatEndToEndTest, TeacherAndParentChatOneToOneAndInTheirGroupThroughTheirScreens)
{
    appsupport::LocalService service;
    ASSERT_TRUE(service.start()) << service.output().constData();

    testsupport::PeerProcess peer;
    ASSERT_TRUE(service.startPeer(peer, kPeerTest));
    ASSERT_TRUE(peer.waitForText("PEER READY", 60000)) << peer.output().constData() << peer.errors().constData();

    signInAs(kTeacher, 1, QStringLiteral("wanglaoshi"), QColor(70, 120, 200));
    ChatMainViewController* single = open(kParent, 0);
    sendFour(single, QStringLiteral("李明家长您好，明天春游 🚌"));
    ASSERT_TRUE(waitUntil([&] { return single->m_mainView()->m_arrMsg().size() == 8; }, 60000))
        << shown(single->m_mainView()).join(';').toStdString() << "\n--- parent:\n"
        << peer.errors().right(6000).constData();

    ChatMainViewController* group = open(kClassGroup, 1);
    sendFour(group, QStringLiteral("各位家长：明早八点校门口集合"));
    ASSERT_TRUE(waitUntil([&] { return group->m_mainView()->m_arrMsg().size() == 8; }, 60000))
        << shown(group->m_mainView()).join(';').toStdString();
    spinFor(1500);

    const QString mySingle = reopenAndShow("1023_" + kParent, 0, "chat-e2e-teacher-single");
    const QString myGroup = reopenAndShow(kClassGroup, 1, "chat-e2e-teacher-group");
    ASSERT_TRUE(peer.waitForExit(90000));
    EXPECT_EQ(peer.exitCode(), 0) << peer.output().constData() << peer.errors().constData();

    const QString teacherText = QStringLiteral("李明家长您好，明天春游 🚌");
    const QString parentText = QStringLiteral("收到，谢谢王老师！");
    const QString teacherGroupText = QStringLiteral("各位家长：明早八点校门口集合");
    const QString parentGroupText = QStringLiteral("家长们好");
    EXPECT_EQ(mySingle, expected(teacherText, parentText).join(';'));
    EXPECT_EQ(myGroup, expected(teacherGroupText, parentGroupText).join(';'));
    // The parent's side: the teacher's first, then his own.
    auto swapped = [](QStringList rows) { return (rows.mid(4) + rows.mid(0, 4)); };
    EXPECT_EQ(peer.reported("PEER SINGLE "), swapped(expected(parentText, teacherText)).join(';'));
    EXPECT_EQ(peer.reported("PEER GROUP "), swapped(expected(parentGroupText, teacherGroupText)).join(';'));
}

// The parent of the photo-then-text test: reports what his chat with the
// teacher shows and stores once the six rows came.
PEER_TEST_F(ChatEndToEndTest, ParentReadsPhotosAndTextsAsTheyCome)
{
    ASSERT_TRUE(appsupport::LocalService::usePeerService()) << "run by ChatEndToEndTest.ATextSentRightAfterAPhoto...";
    signInAs(kParent, 3, QStringLiteral("limingjz"), QColor(60, 150, 90));
    ChatMainViewController* single = open(kTeacher, 0);
    testsupport::tellPeerParent(QStringLiteral("PEER READY"));
    const int rows = 2 * int(std::size(kTextAfterPhotoMs));
    ASSERT_TRUE(waitUntil([&] { return single->m_mainView()->m_arrMsg().size() == rows; }, 90000));
    window->grab().save(testsupport::screenshotFolder() + "/chat-e2e-photo-then-text-parent.png");
    testsupport::tellPeerParent("PEER SHOWN " + shown(single->m_mainView()).join(';'));
    testsupport::tellPeerParent("PEER STORED " + stored("1023_" + kTeacher));
}

// The teacher picks a photo and sends a text right after it, 0, 50 and
// 200 ms after the photo was handed to the chat, while the photo's upload
// crawls through a slow link (a relay in front of the chat's file server):
// the parent's window and store hold each photo before the text that
// followed it, as the teacher's do.
TEST_F(ChatEndToEndTest, ATextSentRightAfterAPhotoArrivesAfterItHoweverSlowTheUpload)
{
    appsupport::LocalService service;
    ASSERT_TRUE(service.start()) << service.output().constData();
    testsupport::PeerProcess peer;
    ASSERT_TRUE(service.startPeer(peer, kOrderPeerTest));
    ASSERT_TRUE(peer.waitForText("PEER READY", 60000)) << peer.output().constData() << peer.errors().constData();

    // Only the teacher's uploads go through the slow link.
    const QUrl files(service.addresses().value("im_http").toString());
    testsupport::ThrottledRelay relay(quint16(files.port()), 6 * 1024);
    QUrl slow = files;
    slow.setPort(relay.port());
    testsupport::EnvironmentValue slowFiles("VARI_ZIDU_IM_HTTP_URL", slow.toString().toUtf8());
    ServerConstants::reload();

    signInAs(kTeacher, 1, QStringLiteral("wanglaoshi"), QColor(70, 120, 200));
    ChatMainViewController* single = open(kParent, 0);
    ChatMainView* view = single->m_mainView();
    QStringList mine;
    QStringList theirs;
    for (int gap : kTextAfterPhotoMs) {
        SCOPED_TRACE(gap);
        const QString text = QStringLiteral("看这张 %1").arg(gap);
        const int count = int(view->m_arrMsg().size());
        // "更多" (its panel stays open after a picture), then the album.
        if (!view->m_input->m_pic->isSelected()) {
            ASSERT_TRUE(view->m_input->m_pic->tap());
        }
        ASSERT_TRUE(view->m_selectFileView->button(2)->tap());
        ASSERT_TRUE(waitUntil(
            [&] { return single->presentedViewController() == nullptr && view->m_arrMsg().size() == count + 1; },
            30000))
            << "the photo was handed to the chat";
        if (gap > 0)
            spinFor(gap); // the user's pace, not a wait for anything
        view->m_input->m_comment->typeText(text);
        ASSERT_TRUE(view->m_input->send_btn->tap());
        ASSERT_TRUE(waitUntil([&] { return lastSent(view, count + 2); }, 60000)) << shown(view).join(';').toStdString();
        mine << "me:picture:1"
             << "me:" + text + ":1";
        theirs << "peer:picture"
               << "peer:" + text;
    }
    window->grab().save(testsupport::screenshotFolder() + "/chat-e2e-photo-then-text-teacher.png");
    EXPECT_EQ(shown(view).join(';').toStdString(), mine.join(';').toStdString());

    const QString parentShown = peer.waitForReport("PEER SHOWN ", 90000);
    const QString parentStored = peer.waitForReport("PEER STORED ", 10000);
    ASSERT_TRUE(peer.waitForExit(30000));
    EXPECT_EQ(peer.exitCode(), 0) << peer.output().constData() << peer.errors().right(6000).constData();
    EXPECT_EQ(parentShown.toStdString(), theirs.join(';').toStdString());
    QStringList storedRows;
    for (const QString& row : theirs)
        storedRows << row.mid(QStringLiteral("peer:").size());
    EXPECT_EQ(parentStored.toStdString(), storedRows.join(';').toStdString());
    // Signed out while the relay is still there to pass the sign-out on.
    IMServerManager::sharedInstance().logoutFromIMServer();
    EXPECT_TRUE(waitUntil([] { return VYImKitInstance()->userid() == 0; }, 10000));
}

// The parent of the sign-out test: reports what his chat with the teacher
// shows and stores once her last text came.
PEER_TEST_F(ChatEndToEndTest, ParentGetsWhatWasResentAfterASignOut)
{
    ASSERT_TRUE(appsupport::LocalService::usePeerService()) << "run by ChatEndToEndTest.APhotoStillUploading...";
    signInAs(kParent, 3, QStringLiteral("limingjz"), QColor(60, 150, 90));
    ChatMainViewController* single = open(kTeacher, 0);
    testsupport::tellPeerParent(QStringLiteral("PEER READY"));
    ChatMainView* view = single->m_mainView();
    ASSERT_TRUE(waitUntil(
        [&] { return !view->m_arrMsg().isEmpty() && view->m_arrMsg().last().m_strMessageBody == kLastText; }, 120000));
    testsupport::tellPeerParent("PEER SHOWN " + shown(view).join(';'));
    testsupport::tellPeerParent("PEER STORED " + stored("1023_" + kTeacher));
}

// The teacher picks a photo whose upload the service holds past the
// sign-out's wait, sends a text behind it, and opens a notice, which signs
// chat out: both end failed, each with its failed mark and no sending mark,
// stored so, and so they stay when she signs in again. Resent by their
// marks, photo then text, the parent gets them in that order, once.
TEST_F(ChatEndToEndTest, APhotoStillUploadingAtASignOutEndsFailedWithTheTextBehindItAndIsResentInOrder)
{
    appsupport::LocalService service;
    ASSERT_TRUE(service.start()) << service.output().constData();
    testsupport::PeerProcess peer;
    ASSERT_TRUE(service.startPeer(peer, kResentPeerTest));
    ASSERT_TRUE(peer.waitForText("PEER READY", 60000)) << peer.output().constData() << peer.errors().constData();
    ASSERT_TRUE(service.holdRepliesToPath(QStringLiteral("/ClientAPI/uploadfile")));

    SignsChatOutWhenInactive shell;
    plat::Application* app = testsupport::freshApplication();
    ASSERT_TRUE(app->launch(&shell));
    signInAs(kTeacher, 1, QStringLiteral("wanglaoshi"), QColor(70, 120, 200));
    ChatMainViewController* single = open(kParent, 0);
    ChatMainView* view = single->m_mainView();
    ASSERT_TRUE(view->m_input->m_pic->tap());
    ASSERT_TRUE(view->m_selectFileView->button(2)->tap());
    ASSERT_TRUE(waitUntil([&] { return service.heldCount() == 1; }, 30000)) << "the photo's upload is held";
    view->m_input->m_comment->typeText(QStringLiteral("看这张"));
    plat::Button* send = view->m_input->send_btn;
    ASSERT_TRUE(testsupport::clickThroughWindow(send, send->rect().center()));
    ASSERT_EQ(marks(view), (QStringList{"picture|1|0", "看这张|1|0"}));

    app->openRemoteNotification({{"code", "1002"}, {"id", "3"}, {"note", QStringLiteral("新任务来了")}});
    ASSERT_TRUE(waitUntil([] { return VYImKitInstance()->userid() == 0; }, 30000)) << "signed out";
    ASSERT_TRUE(waitUntil([&] { return stored("1023_" + kParent) == "picture;看这张"; }));
    const auto failed = [&] {
        QStringList states;
        for (const ADTChatMessage& row :
             sqliteADO::queryAllMessagesWithChatId("1023_" + kParent).value_or(QList<ADTChatMessage>{}))
            states << QString::number(row.m_messageStatus);
        return states == QStringList{"-1", "-1"};
    };
    EXPECT_TRUE(waitUntil(failed, 10000)) << "stored failed";
    EXPECT_TRUE(waitUntil([&] {
        return marks(view) == QStringList{"picture|0|1", "看这张|0|1"};
    })) << marks(view).join(';').toStdString();
    window->grab().save(testsupport::screenshotFolder() + "/chat-e2e-upload-failed-at-sign-out.png");
    ASSERT_TRUE(service.releaseHeld());

    // Back in the app: chat signs in again; the chat opened anew shows both failed.
    IMServerManager::sharedInstance().loginIM();
    ASSERT_TRUE(waitUntil([] { return IMServerManager::sharedInstance().isImLogined(); }, 20000));
    single = open(kParent, 0);
    view = single->m_mainView();
    ASSERT_TRUE(testsupport::waitForIdle());
    EXPECT_EQ(marks(view), (QStringList{"picture|0|1", "看这张|0|1"}));
    EXPECT_TRUE(failed());
    window->grab().save(testsupport::screenshotFolder() + "/chat-e2e-upload-failed-after-sign-in.png");

    resend(view, 0);
    resend(view, 1);
    ASSERT_TRUE(waitUntil([&] { return lastSent(view, 2) && view->m_arrMsg().first().m_messageStatus == 1; }, 30000))
        << shown(view).join(';').toStdString();
    EXPECT_EQ(marks(view), (QStringList{"picture|0|0", "看这张|0|0"}));
    view->m_input->m_comment->typeText(kLastText);
    ASSERT_TRUE(view->m_input->send_btn->tap());
    ASSERT_TRUE(waitUntil([&] { return lastSent(view, 3); }, 10000));
    EXPECT_EQ(shown(view).join(';'), "me:picture:1;me:看这张:1;me:" + kLastText + ":1");

    const QString parentShown = peer.waitForReport("PEER SHOWN ", 60000);
    const QString parentStored = peer.waitForReport("PEER STORED ", 10000);
    ASSERT_TRUE(peer.waitForExit(30000));
    EXPECT_EQ(peer.exitCode(), 0) << peer.output().constData() << peer.errors().right(6000).constData();
    EXPECT_EQ(parentShown, "peer:picture;peer:看这张;peer:" + kLastText);
    EXPECT_EQ(parentStored, "picture;看这张;" + kLastText);
}

// Chat when the user leaves the app and comes straight back, on the local
// stand-in of the service (its kit HTTP API, its broker front and the
// mosquitto behind it): the app's delegate signs chat out on the way to the
// background and in again on the way back, and the sign-out's answer comes
// only after the return. Chat ends signed in, as the user left it last.
#include "app/base/ServerConstants.h"
#include "app/shell/LoginPageViewController.h"
#include "app/shell/mainTabbarViewcontroller.h"
#include "app/shell/vari_ziduAppDelegate.h"
#include "chat/ChatMainView.h"
#include "chat/ChatMainViewController.h"
#include "chat/InputAndUploadView.h"
#include "im/IMServerManager.h"
#include "im/MessageCenterTableviewCell.h"
#include "im/talkmainViewController.h"
#include "imkit/VYImKit.h"
#include "imkit/messages/VYMessageText.h"
#include "tests/app_shell/MessagesTabRows.h"
#include "tests/app_shell/Screenshots.h"
#include "tests/app_shell/SignInThroughWindow.h"
#include "tests/appsupport/LocalService.h"
#include "tests/support/AppTest.h"
#include "tests/support/ManualDelayClock.h"
#include "tests/support/ShownTips.h"
#include "tests/support/ToolRun.h"
#include "tests/support/Waits.h"
#include "tests/support/WindowClicks.h"

#include "platform/dispatch/SerialQueue.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpActivity.h"
#include "platform/push/PushService.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

#include <QFile>
#include <QUrl>

using testsupport::waitUntil;

namespace {

const char kSignOutPath[] = "/ClientAPI/cancellationuserinfo";
const char kSignInPath[] = "/ClientAPI/checkuserpwd";
// How long a connect may take, on the kit's clock: the longest a sign-out
// the server leaves unanswered may hold chat down after a return.
constexpr int kConnectTimeOutMs = 10000;
const char kLoginFailedTip[] = "登录im服务器失败，请稍后再试。";

// The kit's transfers and their results run on its send-file queue: once a
// marker posted there now has run, so has every result that came before.
void settleKit()
{
    VYImKitInstance()->sendFileDispatchQueue().sync([] {});
    testsupport::drainMainQueue();
}

} // namespace

class ChatAcrossBackgroundTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_TRUE(service.start()) << service.output().constData();
        IMServerManager::sharedInstance().resetForTesting();
        plat::PushService::shared().resetForTesting();
        plat::UserDefaults::standard().setObject(plat::Bundle::infoValue("CFBundleVersion"), "show_guide");
        app = testsupport::freshApplication();
    }
    void TearDown() override
    {
        IMServerManager::sharedInstance().logoutFromIMServer();
        waitUntil([] { return VYImKitInstance()->userid() == 0; }, 20000);
        IMServerManager::sharedInstance().resetForTesting();
        plat::PushService::shared().resetForTesting();
        testsupport::freshApplication();
        AppTest::TearDown();
    }
    talkmainViewController* launchAndSignIn() { return testsupport::launchAndSignIn(app, delegate, 60000); }
    // "name|preview" of each conversation row of the messages tab.
    static QStringList shownRows(talkmainViewController* messages)
    {
        return testsupport::conversationRows(messages, [](const MessageCenterTableviewCell& cell) {
            return cell.m_name->text() + "|" + cell.m_content->text();
        });
    }
    // The chat server's requests whose one answer has not been handled yet.
    int chatRequestsUnanswered() const { return plat::undeliveredHttpRequests(ServerConstants::imHttpServerAddress()); }
    // The parent 5001's phone sends the teacher a text: its kit's payload,
    // published by another MQTT client straight to the service's mosquitto.
    bool parentSends(const QString& text)
    {
        auto message = std::make_shared<VYMessageText>();
        message->chatType = 0;
        message->fromid = QStringLiteral("1023_5001");
        message->toid = QStringLiteral("1023_4711");
        message->messageText = text;
        message->mTimeMs = VYImKitInstance()->nextSendingTime();
        message->mTime = message->mTimeMs / 1000;
        message->msgID = quint64(message->mTimeMs) << 16;
        QVariantList array{1};
        QFile payload(homePath() + "/payload.bin");
        if (!payload.open(QIODevice::WriteOnly) || payload.write(message->pickerToMutableArray(array)) <= 0)
            return false;
        payload.close();
        const QUrl mosquitto(service.addresses().value("push").toString());
        const testsupport::ToolRun run = testsupport::runTool(
            "mosquitto_pub", {"-h", mosquitto.host(), "-p", QString::number(mosquitto.port()), "-i", "parent-5001",
                              "-q", "1", "-t", "u/m/1023_4711/1023_5001", "-f", payload.fileName()});
        return run.finished && run.exitCode == 0;
    }

    // The phone's steps of leaving; the sign-outs they start reach the
    // service, which keeps their answers.
    void leave()
    {
        app->moveToBackground();
        settleKit();
        const int underWay = chatRequestsUnanswered();
        ASSERT_GT(underWay, signOutsHeld);
        signOutsHeld = underWay;
        ASSERT_TRUE(waitUntil([&] { return service.heldCount() == signOutsHeld; }, 20000));
    }
    // The phone's steps of coming back: the app asks chat to sign in on the
    // way to the front and again once the contacts are synced; returns once
    // both were asked and what the chat server answered meanwhile was taken.
    void comeBack()
    {
        const int signInsBefore = chat.signInCountForTesting();
        app->returnToForeground();
        ASSERT_TRUE(waitUntil([&] { return chat.signInCountForTesting() == signInsBefore + 2; }, 30000));
        ASSERT_TRUE(waitUntil([&] { return chatRequestsUnanswered() == signOutsHeld; }, 30000));
        settleKit();
    }

    // Opens the chat of the conversation titled `title` from the messages
    // tab, through the window.
    ChatMainViewController* openChat(talkmainViewController* messages, const QString& title)
    {
        const QStringList titles = testsupport::conversationRows(
            messages, [](const MessageCenterTableviewCell& cell) { return cell.m_name->text(); });
        return testsupport::openConversationAt(messages, titles.indexOf(title));
    }
    // Whether the login page came back over the tabs.
    static bool loginPageShown(talkmainViewController* messages)
    {
        return qobject_cast<LoginPageViewController*>(messages->tabBarController()->presentedViewController());
    }

    appsupport::LocalService service;
    int signOutsHeld = 0; // sign-outs whose answers the service keeps
    vari_ziduAppDelegate delegate;
    plat::Application* app = nullptr;
    IMServerManager& chat = IMServerManager::sharedInstance();
};

// The phone delivers the steps of leaving (resign, background) and of coming
// back (foreground, active) at once; the service answers the sign-outs only
// after chat was asked to sign in again, once or after leaving and coming
// back once more. A text the parent sends then shows in the messages tab,
// and no sign-in failure was said.
TEST_F(ChatAcrossBackgroundTest, SignOutsAnsweredAfterTheReturnLeaveChatSignedIn)
{
    struct Case {
        const char* name;
        int returns; // times the user leaves and comes back before the answers
        QString text;
    };
    const QList<Case> cases{
        {"back once", 1, QStringLiteral("明天春游记得带水")},
        {"back, away and back again", 2, QStringLiteral("下午三点放学")},
    };
    testsupport::ShownTips tips;
    talkmainViewController* messages = launchAndSignIn();
    ASSERT_NE(messages, nullptr);
    ASSERT_TRUE(waitUntil([&] { return chat.isImLogined(); }, 60000));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(service.holdRepliesToPath(kSignOutPath, 2 * c.returns));
        signOutsHeld = 0;
        for (int round = 0; round < c.returns; ++round) {
            ASSERT_NO_FATAL_FAILURE(leave());
            ASSERT_NO_FATAL_FAILURE(comeBack());
        }

        // Only now do the sign-outs end; then the parent writes.
        ASSERT_TRUE(service.releaseHeld());
        ASSERT_TRUE(waitUntil([&] { return service.heldCount() == 0 && chatRequestsUnanswered() == 0; }, 30000));
        settleKit();
        ASSERT_TRUE(parentSends(c.text));
        const QStringList expected{QStringLiteral("李明家长|") + c.text};
        EXPECT_TRUE(waitUntil([&] { return shownRows(messages) == expected; }, 30000))
            << shownRows(messages).join('\n').toStdString();
        EXPECT_TRUE(chat.isImLogined());
        EXPECT_FALSE(tips.texts.contains(QString::fromUtf8(kLoginFailedTip))) << tips.texts.join('\n').toStdString();
    }
    EXPECT_TRUE(
        plat::snapshot(delegate.window()).save(screenshotFolder() + "/app_shell_messages_after_background.png"));
}

// On the way back the app asks chat to sign in twice (entering the
// foreground, then once the contacts are synced). The service takes the
// first request only after the second would have been taken, so it issues
// the first one's session last, and the broker accepts only that one. Chat
// ends signed in, the login page never shows, and the parent's text arrives.
TEST_F(ChatAcrossBackgroundTest, TwoSignInsTakenInTheOtherOrderNeverShowTheLoginPage)
{
    testsupport::ShownTips tips;
    talkmainViewController* messages = launchAndSignIn();
    ASSERT_NE(messages, nullptr);
    ASSERT_TRUE(waitUntil([&] { return chat.isImLogined(); }, 60000));
    app->moveToBackground();
    ASSERT_TRUE(waitUntil([] { return VYImKitInstance()->userid() == 0; }, 20000));
    settleKit();

    // The first sign-in of the return waits before the service takes it;
    // the answer to a second one sent meanwhile waits too.
    ASSERT_TRUE(service.holdRequestsToPath(kSignInPath, 1));
    ASSERT_TRUE(service.holdRepliesToPath(kSignInPath, 1));
    const int signInsBefore = chat.signInCountForTesting();
    app->returnToForeground();
    ASSERT_TRUE(waitUntil([&] { return chat.signInCountForTesting() == signInsBefore + 2; }, 30000));
    int held = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            held = service.heldCount();
            return held > 0 && held == chatRequestsUnanswered();
        },
        30000));

    // The service takes the first sign-in now, after any other, and answers it.
    ASSERT_TRUE(service.releaseHeld(1));
    ASSERT_TRUE(waitUntil(
        [&] {
            const int now = service.heldCount();
            return now < held && now == chatRequestsUnanswered();
        },
        30000));
    ASSERT_TRUE(service.releaseHeld());
    ASSERT_TRUE(waitUntil([&] { return chat.isImLogined() || loginPageShown(messages); }, 30000));
    EXPECT_FALSE(loginPageShown(messages)) << "signed out as used elsewhere by its own newer sign-in";
    EXPECT_TRUE(chat.isImLogined());

    ASSERT_TRUE(waitUntil([&] { return chatRequestsUnanswered() == 0; }, 30000));
    settleKit();
    ASSERT_TRUE(parentSends(QStringLiteral("周五开家长会")));
    const QStringList expected{QStringLiteral("李明家长|周五开家长会")};
    EXPECT_TRUE(waitUntil([&] { return shownRows(messages) == expected; }, 30000))
        << shownRows(messages).join('\n').toStdString();
    EXPECT_FALSE(loginPageShown(messages));
    EXPECT_FALSE(tips.texts.contains(QString::fromUtf8(kLoginFailedTip))) << tips.texts.join('\n').toStdString();
}

// The sign-outs of leaving reach the service but their answers never come
// back (the network dropped them). Back in the chat, the teacher types a
// text and taps 发送 while chat is still down; chat is signed in again once
// a connect time-out passed on the kit's clock, with the sign-outs still
// unanswered, and her text then goes out.
TEST_F(ChatAcrossBackgroundTest, ASignOutNeverAnsweredHoldsChatDownAtMostAConnectTimeOut)
{
    talkmainViewController* messages = launchAndSignIn();
    ASSERT_NE(messages, nullptr);
    ASSERT_TRUE(waitUntil([&] { return chat.isImLogined(); }, 60000));
    ASSERT_TRUE(parentSends(QStringLiteral("老师好")));
    ASSERT_TRUE(waitUntil([&] { return shownRows(messages).size() == 1; }, 30000));
    ChatMainViewController* chatScreen = openChat(messages, QStringLiteral("李明家长"));
    ASSERT_NE(chatScreen, nullptr);
    ChatMainView* view = chatScreen->m_mainView();

    // From here the delays of the app and the kit run on a clock the test moves.
    testsupport::ManualDelayClock clock;
    ASSERT_TRUE(service.holdRepliesToPath(kSignOutPath, 2));
    ASSERT_NO_FATAL_FAILURE(leave());
    ASSERT_NO_FATAL_FAILURE(comeBack());
    ASSERT_FALSE(chat.isImLogined());

    // Chat is down: the text stays in the field.
    const QString text = QStringLiteral("收到，谢谢");
    view->m_input->m_comment->typeText(text);
    ASSERT_TRUE(view->m_input->send_btn->tap());
    ASSERT_EQ(view->m_input->m_comment->text(), text);

    clock.advance(kConnectTimeOutMs);
    EXPECT_TRUE(waitUntil([&] { return chat.isImLogined(); }, 30000)) << "chat is still down";
    EXPECT_EQ(service.heldCount(), signOutsHeld) << "the sign-outs were answered";

    // 发送 again: the text goes out and the broker takes it.
    const int rows = int(view->m_arrMsg().size());
    ASSERT_TRUE(view->m_input->send_btn->tap());
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto& shown = view->m_arrMsg();
            return shown.size() == rows + 1 && shown.last().m_strMessageBody == text
                   && shown.last().m_messageStatus == ADTChatMessage::kStatusDone;
        },
        30000));
    EXPECT_TRUE(view->m_input->m_comment->text().isEmpty());
    ASSERT_TRUE(service.releaseHeld());
}

// Starts of the app, as its executable starts it, once an earlier start has
// bound the push channel: whatever the push server does (refuses the
// connection, takes it and says nothing, answers), the window is shown before
// anything is heard from it; and a notice the server kept while the app was
// not running, arriving after the window is up, still opens its screen after
// the sign-in as a launch from that notice does.
#include "app/base/NotificationKeys.h"
#include "app/shell/LoginPageViewController.h"
#include "app/shell/mainTabbarViewcontroller.h"
#include "app/shell/vari_ziduAppDelegate.h"
#include "news/TNewsViewController.h"
#include "services/SqliteDataManager.h"
#include "tests/app_shell/ShellTest.h"
#include "tests/support/MqttTestBroker.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/Screenshots.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/push/BPush.h"
#include "platform/push/PushChannel.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/DesktopNotices.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

#include <functional>

using testsupport::MqttTestBroker;
using testsupport::StandInReply;
using testsupport::waitUntil;

namespace {

// The push channel's log lines about its connection, as they are written.
class PushConnectionLog {
public:
    PushConnectionLog() { previous = qInstallMessageHandler(&PushConnectionLog::collect); }
    ~PushConnectionLog() { qInstallMessageHandler(previous); }
    static inline QStringList lines;

private:
    static void collect(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (message.startsWith(QLatin1String("push: connection to")))
            lines << message;
        if (previous)
            previous(type, context, message);
    }
    static inline QtMessageHandler previous = nullptr;
};

// Calls `shown` when the first window is shown, on the way to its first paint.
class FirstWindowShown : public QObject {
public:
    explicit FirstWindowShown(std::function<void()> shown) : shown_(std::move(shown))
    {
        qApp->installEventFilter(this);
    }
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (shown_ && event->type() == QEvent::Show && qobject_cast<plat::Window*>(object)) {
            std::function<void()> shown = std::move(shown_);
            shown_ = nullptr;
            shown();
        }
        return false;
    }

private:
    std::function<void()> shown_;
};

QByteArray kept(int seq, const QString& code, const QString& id)
{
    const QJsonObject payload{{"aps", QJsonObject{{"alert", "新资讯"}}}, {"code", code}, {"id", id}};
    return QJsonDocument(QJsonObject{{"seq", seq}, {"payload", payload}}).toJson(QJsonDocument::Compact);
}

} // namespace

class StartWithPushServerTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        server.onCommand("baidu_push_adddevicestotag", StandInReply::json(R"({"result":1})"));
        plat::UserDefaults::standard().setObject(plat::Bundle::infoValue("CFBundleVersion"), "show_guide");
        // An earlier start bound the channel.
        BPush::registerChannel({}, QString::fromLatin1(vari_ziduAppDelegate::kPushApiKey), 1, {}, {}, {}, true);
        bool bound = false;
        BPush::bindChannelWithCompleteHandler([&](const QVariant&, const QVariant&) { bound = true; });
        ASSERT_TRUE(waitUntil([&] { return bound; }));
        channelId = BPush::getChannelId();
        plat::PushService::shared().resetForTesting();
    }
    void TearDown() override
    {
        plat::PushService::shared().resetForTesting();
        qunsetenv("VARI_ZIDU_PUSH_URL");
        ServerConstants::reload();
        ShellTest::TearDown();
    }
    // The start of the executable, with the push server at `port`.
    void start(quint16 port, vari_ziduAppDelegate* delegate)
    {
        qputenv("VARI_ZIDU_PUSH_URL", QByteArray("mqtt://127.0.0.1:") + QByteArray::number(port));
        ServerConstants::reload();
        vari_ziduAppDelegate::usePushServer();
        ASSERT_TRUE(testsupport::freshApplication()->launch(delegate));
    }
    bool saidHello(const MqttTestBroker& broker) const
    {
        for (const MqttTestBroker::Packet& packet : broker.packets(0x30))
            if (packet.topic() == "push/hello/" + channelId.toUtf8())
                return true;
        return false;
    }
    void answerHello(MqttTestBroker& broker, const QList<QByteArray>& keptMessages)
    {
        ASSERT_TRUE(waitUntil([&] { return saidHello(broker); }));
        quint16 mid = 1;
        for (const QByteArray& message : keptMessages)
            broker.send(MqttTestBroker::publish("push/" + channelId.toUtf8(), message, 1, mid++));
        broker.send(MqttTestBroker::publish(
            "push/" + channelId.toUtf8(),
            QStringLiteral(R"({"backlog": "end", "last": %1})").arg(keptMessages.size()).toUtf8(), 1, mid));
    }

    QString channelId;
};

TEST_F(StartWithPushServerTest, TheWindowIsShownBeforeAnythingIsHeardFromThePushServer)
{
    PushConnectionLog log;
    enum class Server { Refuses, Silent, Answers };
    struct Case {
        const char* name;
        Server server;
    };
    for (const Case& c : {Case{"refused", Server::Refuses}, Case{"silent", Server::Silent},
                          Case{"answering, nothing kept", Server::Answers}}) {
        SCOPED_TRACE(c.name);
        plat::PushService::shared().resetForTesting();
        PushConnectionLog::lines.clear();
        MqttTestBroker broker;
        broker.setSilent(c.server == Server::Silent);
        quint16 port = broker.port();
        if (c.server == Server::Refuses) {
            QTcpServer closed;
            ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
            port = closed.serverPort();
        }
        // What the push side had done when the window was shown.
        int packetsRead = -1;
        int connectionsLogged = -1;
        FirstWindowShown shown([&] {
            packetsRead = int(broker.packets().size());
            connectionsLogged = int(PushConnectionLog::lines.size());
        });

        vari_ziduAppDelegate delegate;
        start(port, &delegate);
        ASSERT_TRUE(delegate.window() && delegate.window()->isVisible());
        EXPECT_EQ(packetsRead, 0);
        EXPECT_EQ(connectionsLogged, 0);

        // The push connection does go on, after the window.
        switch (c.server) {
        case Server::Refuses:
            EXPECT_TRUE(waitUntil([] { return !PushConnectionLog::lines.isEmpty(); }));
            break;
        case Server::Silent:
            EXPECT_TRUE(waitUntil([&] { return !broker.packets(0x10).isEmpty(); }));
            break;
        case Server::Answers:
            answerHello(broker, {});
            EXPECT_TRUE(waitUntil([] {
                plat::PushChannel* channel = plat::PushService::shared().channel();
                return channel && channel->isSubscribed();
            }));
            break;
        }
        EXPECT_EQ(plat::UserDefaults::standard().stringForKey(KEY_LAUNCH_FROM_PUSH), "0");
        plat::PushService::shared().resetForTesting();
    }
}

TEST_F(StartWithPushServerTest, ANoticeKeptWhileAwayOpensItsScreenAfterTheSignInAsALaunchFromIt)
{
    testsupport::DesktopBanners banners;
    ASSERT_TRUE(banners.ready()) << "dbus-daemon or the test's notification service did not start";
    plat::UserDefaults& defaults = plat::UserDefaults::standard();
    defaults.setObject(9, "1011"); // the newest news id the server told
    MqttTestBroker broker;
    vari_ziduAppDelegate delegate;
    start(broker.port(), &delegate);
    auto* navigation = qobject_cast<plat::NavigationController*>(delegate.window()->rootViewController());
    ASSERT_NE(navigation, nullptr);
    auto* login = qobject_cast<LoginPageViewController*>(navigation->topViewController());
    ASSERT_NE(login, nullptr);

    // The login page is up; then the server sends what it kept: the newest
    // is the notice the app was started from.
    answerHello(broker, {kept(1, "1002", "2"), kept(2, "1011", "3")});
    ASSERT_TRUE(waitUntil([&] { return defaults.stringForKey(KEY_LAUNCH_FROM_PUSH_APPNOTRUNNING) == "1"; }));
    EXPECT_EQ(defaults.stringForKey(KEY_LAUNCH_FROM_PUSH), "1");
    EXPECT_TRUE(SqliteDataManager::sharedInstance().isHasNewNoti(1011));
    EXPECT_EQ(plat::Application::sharedApplication()->applicationState(), plat::Application::State::Active);

    QFile reply(testsupport::sourceDir() + "/tests/app_base/fixtures/login_reply_teacher.json");
    ASSERT_TRUE(reply.open(QIODevice::ReadOnly));
    server.onCommand("login_sync", StandInReply::json(reply.readAll()));
    login->userName->setText(QString());
    login->userName->typeText(QStringLiteral("wanglaoshi"));
    login->pwd->typeText(QStringLiteral("123456"));
    ASSERT_TRUE(login->loginButton->tap());
    TNewsViewController* news = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            auto* tabs = qobject_cast<mainTabbarViewcontroller*>(delegate.window()->rootViewController());
            auto* stack = tabs ? qobject_cast<plat::NavigationController*>(tabs->presentedViewController()) : nullptr;
            news = stack ? qobject_cast<TNewsViewController*>(stack->topViewController()) : nullptr;
            return news && news->isVisible();
        },
        20000));
    EXPECT_EQ(news->title(), QStringLiteral("新闻资讯"));
    EXPECT_FALSE(SqliteDataManager::sharedInstance().isHasNewNoti(1011));

    // The notice the app was started from is the one the user took: the news
    // notice it raised went to the app, not to the desktop as a banner of
    // its own. (A banner asked for now comes after any asked for before.)
    EXPECT_TRUE(plat::Application::sharedApplication()->deliveredLocalNotifications().isEmpty());
    plat::DesktopNotices::shared().show(999, QStringLiteral("最后"), QStringLiteral("最后"), QString());
    ASSERT_TRUE(waitUntil([&] { return !banners.service().notices.isEmpty(); }));
    EXPECT_EQ(banners.service().notices.size(), 1);
    EXPECT_EQ(banners.service().notices.first().summary, QStringLiteral("最后"));
    plat::snapshot(delegate.window());
    delegate.window()->grab().save(testsupport::screenshotFolder() + "/start_kept_news_opened.png");
}

/*
 * Drives the application object through its life cycle, remote and local notifications, the icon
 * badge and the opening of addresses. A recording delegate, handed over by launch, notes its
 * callbacks as words, so their order can be compared as one list. State changes are checked
 * straight after the call that causes them, while device tokens, failures and due local notices
 * are waited for. One test starts a second process, because it needs another Qt platform than its
 * own.
 */
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "tests/support/AppTest.h"
#include "tests/support/DesktopFolders.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/Screenshots.h"
#include "tests/support/Waits.h"

#include <QFileDialog>
#include <QLabel>

using plat::Application;

namespace {

// Life cycle calls and notices share one list, which keeps their relative order. The token, error
// and launch options are kept apart so that their contents can be compared.
class RecordingDelegate : public plat::ApplicationDelegate {
public:
    QStringList calls;
    QByteArray token;
    QString error;
    QVariantMap launchOptions;
    // Starting as Active means that a later check for Inactive can pass only if a remote notice
    // really came in that state.
    Application::State stateAtNotification = Application::State::Active;

    bool didFinishLaunchingWithOptions(Application* app, const QVariantMap& options) override
    {
        launchOptions = options;
        calls << "launch";
        return true;
    }
    void applicationWillResignActive(Application*) override { calls << "resign"; }
    void applicationDidEnterBackground(Application*) override { calls << "background"; }
    void applicationWillEnterForeground(Application*) override { calls << "foreground"; }
    void applicationDidBecomeActive(Application*) override { calls << "active"; }
    void applicationWillTerminate(Application*) override { calls << "terminate"; }
    void didRegisterForRemoteNotificationsWithDeviceToken(Application*, const QByteArray& t) override { token = t; }
    void didFailToRegisterForRemoteNotificationsWithError(Application*, const QString& e) override { error = e; }
    void didReceiveRemoteNotification(Application* app, const QVariantMap& payload) override
    {
        // Read inside the callback, because the application may have moved on to Active by the
        // time the triggering call returns.
        stateAtNotification = app->applicationState();
        calls << "remote " + payload.value("code").toString();
    }
    void didReceiveLocalNotification(Application*, const plat::LocalNotification& n) override
    {
        calls << "local " + n.alertBody;
    }
};

} // namespace

class ApplicationTest : public testsupport::AppTest {
protected:
    RecordingDelegate delegate;
    // This initialiser runs when the fixture is constructed, which is before SetUp.
    Application* app = testsupport::freshApplication();
};

TEST_F(ApplicationTest, LifeCycleFollowsThePhonesOrder)
{
    auto& center = plat::NotificationCenter::defaultCenter();
    // Observers that go with this test, as its delegate does.
    QObject observer;
    // The observers write into the delegate's own list, so the final comparison also fixes that
    // the delegate hears of a change before the observers do.
    center.addObserver(&observer, Application::DidEnterBackgroundNotification,
                       [&](const plat::Notification&) { delegate.calls << "posted background"; });
    center.addObserver(&observer, Application::WillEnterForegroundNotification,
                       [&](const plat::Notification&) { delegate.calls << "posted foreground"; });
    const QVariantMap options{{Application::LaunchOptionsRemoteNotificationKey, QVariantMap{{"code", "1001"}}}};
    app->launch(&delegate, options);
    EXPECT_EQ(delegate.launchOptions, options);
    EXPECT_EQ(app->applicationState(), Application::State::Active);

    app->moveToBackground();
    EXPECT_EQ(app->applicationState(), Application::State::Background);
    // Had this taken effect, a further "resign" and "background" would stand before "foreground"
    // in the list.
    app->simulateEnterBackground(); // not applicable twice
    app->returnToForeground();
    // Terminating from the front first passes through resign and background, so those steps appear
    // a second time at the end.
    app->terminate();
    // A launch from a notice hands the notice to the receive handler too,
    // after the launch and before the app is active, as the phone does.
    EXPECT_EQ(delegate.calls,
              (QStringList{"launch", "remote 1001", "active", "resign", "background", "posted background", "foreground",
                           "posted foreground", "active", "resign", "background", "posted background", "terminate"}));
    EXPECT_EQ(delegate.stateAtNotification, Application::State::Inactive);
}

TEST_F(ApplicationTest, ADelegateThatIsGoneIsNoLongerCalled)
{
    {
        // The inner scope destroys the delegate while the application still runs with it.
        RecordingDelegate gone;
        app->launch(&gone);
    }
    // The application notices the destruction and reports null, so the calls below run with no
    // delegate at all.
    EXPECT_EQ(app->delegate(), nullptr);
    app->moveToBackground();
    app->openRemoteNotification(QVariantMap{{"code", "1001"}});
    app->terminate();
    // Opening the notice brings the application to the front again; terminate then takes it
    // through the background, where the state stays.
    EXPECT_EQ(app->applicationState(), Application::State::Background);
}

TEST_F(ApplicationTest, RemoteNotificationsArriveInTheStateThePhoneWouldBeIn)
{
    app->launch(&delegate);
    app->receiveRemoteNotification({{"code", "2001"}});
    EXPECT_EQ(delegate.stateAtNotification, Application::State::Active);

    app->moveToBackground();
    // Drops the entries for launch, the first notice and the move to the background, leaving only
    // what opening the next one causes.
    delegate.calls.clear();
    app->openRemoteNotification({{"code", "1011"}});
    // A notice opened from the background arrives after "foreground" and before "active", the same
    // gap in which a launch notice is handed over.
    EXPECT_EQ(delegate.stateAtNotification, Application::State::Inactive);
    EXPECT_EQ(delegate.calls, (QStringList{"foreground", "remote 1011", "active"}));
}

TEST_F(ApplicationTest, DeviceTokenIsFixedPerInstallAndFailuresReachTheDelegate)
{
    app->launch(&delegate);
    app->registerForRemoteNotifications();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !delegate.token.isEmpty(); }));
    EXPECT_EQ(delegate.token.size(), 32);
    const QByteArray first = delegate.token;
    // The wait below ends on a non-empty token, so the old one must be cleared or it would end at
    // once without a second answer.
    delegate.token.clear();
    app->registerForRemoteNotifications();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !delegate.token.isEmpty(); }));
    EXPECT_EQ(delegate.token, first);
    EXPECT_TRUE(app->isRegisteredForRemoteNotifications());

    // A provider reports failure by returning no value and filling in the error text, which then
    // reaches the delegate.
    app->setDeviceTokenProvider([](QString* error) -> std::optional<QByteArray> {
        *error = "no push service";
        return std::nullopt;
    });
    app->registerForRemoteNotifications();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !delegate.error.isEmpty(); }));
    EXPECT_EQ(delegate.error, "no push service");
    // The earlier registration had succeeded, so a failed attempt clears the registered state and
    // does not just leave it alone.
    EXPECT_FALSE(app->isRegisteredForRemoteNotifications());
}

TEST_F(ApplicationTest, LocalNotificationsAreScheduledCancelledAndDelivered)
{
    app->launch(&delegate);
    delegate.calls.clear();
    plat::LocalNotification later;
    later.alertBody = "later";
    // An hour ahead, so this one is still waiting when the other has been delivered.
    later.fireDate = QDateTime::currentDateTime().addSecs(3600);
    app->scheduleLocalNotification(later);
    plat::LocalNotification soon;
    soon.alertBody = "soon";
    soon.fireDate = QDateTime::currentDateTime();
    app->scheduleLocalNotification(soon);
    // The second notice is due already but still counts as scheduled: delivery does not happen
    // inside the scheduling call.
    EXPECT_EQ(app->scheduledLocalNotifications().size(), 2);

    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate.calls.contains("local soon"); }));
    // A delivered notice leaves the schedule. The size is asserted because first() must not be
    // called on an empty list.
    ASSERT_EQ(app->scheduledLocalNotifications().size(), 1);
    app->cancelLocalNotification(app->scheduledLocalNotifications().first());
    EXPECT_TRUE(app->scheduledLocalNotifications().isEmpty());

    // In the background a notice waits until the user opens it.
    app->moveToBackground();
    plat::LocalNotification now;
    now.alertBody = "now";
    app->presentLocalNotificationNow(now);
    ASSERT_EQ(app->deliveredLocalNotifications().size(), 1);
    EXPECT_FALSE(delegate.calls.contains("local now"));
    app->openLocalNotification(app->deliveredLocalNotifications().first());
    // Opening the notice hands it to the delegate and also takes it off the delivered list.
    EXPECT_TRUE(delegate.calls.contains("local now"));
    EXPECT_TRUE(app->deliveredLocalNotifications().isEmpty());
}

TEST_F(ApplicationTest, BadgeAndOpenedAddressesAreKept)
{
    app->setApplicationIconBadgeNumber(5);
    EXPECT_EQ(app->applicationIconBadgeNumber(), 5);
    app->setApplicationIconBadgeNumber(-2);
    // A negative number is stored as 0; it neither stays negative nor leaves the earlier 5 in
    // place.
    EXPECT_EQ(app->applicationIconBadgeNumber(), 0);

    EXPECT_TRUE(app->openURL(QUrl("tel:10086")));
    EXPECT_FALSE(app->openURL(QUrl("no scheme")));
    // An app's own scheme opens only while a program claims it.
    EXPECT_FALSE(app->openURL(QUrl("zyreader://open?token=1")));
    // Claimed in mixed case but asked for in lower case, and released in lower case too: schemes
    // are matched without regard to case, and QUrl itself lower-cases them.
    app->setURLSchemeClaimed("ZYreader", true);
    EXPECT_TRUE(app->canOpenURL(QUrl("zyreader://open")));
    EXPECT_TRUE(app->openURL(QUrl("zyreader://open?token=1")));
    app->setURLSchemeClaimed("zyreader", false);
    EXPECT_FALSE(app->canOpenURL(QUrl("zyreader://open")));
    // Only successful openings are kept. The reader address was tried twice and appears once, and
    // canOpenURL leaves no entry.
    EXPECT_EQ(app->openedURLs(), (QList<QUrl>{QUrl("tel:10086"), QUrl("zyreader://open?token=1")}));
}

// On a desktop (here the minimal platform of a second process, whose
// desktop folders are the test's), an address goes to the desktop's handler
// for its scheme, and the answer is whether a program took it: yes for mail
// with a mail program installed, no for a phone number or a web address
// that nothing on this desktop takes.
PEER_TEST_F(ApplicationTest, OpensOnADesktop)
{
    // The list is split at spaces, so no address may contain one. Each report ends in 1 or 0, the
    // text that arg() makes of a bool.
    for (const QString& address : qEnvironmentVariable("VZ_ADDRESSES").split(QLatin1Char(' ')))
        testsupport::tellPeerParent(QStringLiteral("OPENED %1 %2").arg(address).arg(app->openURL(QUrl(address))));
}

TEST_F(ApplicationTest, AnAddressOfTheSystemIsOpenedOnlyWhenAProgramTakesIt)
{
    const testsupport::DesktopFolders desktop(homePath());
    ASSERT_TRUE(desktop.ready());
    const QString mailer = homePath() + "/mailer";
    QFile script(mailer);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script writes each argument it is given on a line of its own into a file beside it. The
    // doubled backslash leaves \n for the shell's printf to interpret.
    script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + mailer.toUtf8() + ".given'\n");
    script.close();
    // This replaces the whole permission set. The shell has to read the script as well as be
    // allowed to run it, so both rights are given.
    ASSERT_TRUE(QFile::setPermissions(mailer, QFile::ReadOwner | QFile::ExeOwner));
    QFile entry(homePath() + "/share/applications/mailer.desktop");
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    // The MimeType entry makes this program the handler for mailto addresses, and %u marks where
    // the launcher puts the address.
    entry.write("[Desktop Entry]\nType=Application\nName=Mailer\nExec=" + mailer.toUtf8()
                + " %u\nMimeType=x-scheme-handler/mailto;\n");
    entry.close();

    struct Case {
        QString address;
        bool taken;
    };
    const QList<Case> cases{
        {"mailto:teacher@example.com", true}, {"tel:10086", false}, {"https://example.com/", false}};
    QStringList addresses;
    for (const Case& c : cases)
        addresses << c.address;
    QProcessEnvironment environment;
    // Qt picks its platform when the application object is created, so a different one needs a new
    // process with this variable set.
    environment.insert("QT_QPA_PLATFORM", "minimal");
    environment.insert("VZ_ADDRESSES", addresses.join(' '));
    testsupport::PeerProcess desktopApp;
    ASSERT_TRUE(desktopApp.start("ApplicationTest.OpensOnADesktop", environment));
    ASSERT_TRUE(desktopApp.waitForExit());
    // The process has exited, so its reports are complete. QString::number gives the same 1 or 0
    // for a bool that the peer printed.
    for (const Case& c : cases)
        EXPECT_EQ(desktopApp.reported("OPENED " + c.address.toUtf8()), QString::number(c.taken))
            << c.address.toStdString();
    QFile given(mailer + ".given");
    // The mail program runs on its own and may finish after the peer. A file that does not exist
    // yet has size 0, so one wait covers both its creation and its content.
    ASSERT_TRUE(testsupport::waitUntil([&] { return given.size() > 0; }));
    ASSERT_TRUE(given.open(QIODevice::ReadOnly));
    // A second argument would have added another line, so an exact match shows that the address
    // came alone.
    EXPECT_EQ(given.readAll(), "mailto:teacher@example.com\n");
}

TEST_F(ApplicationTest, QtsOwnDialogsSpeakChinese)
{
    ASSERT_NE(app, nullptr);
    QFileDialog dialog(nullptr, QStringLiteral("选取照片"));
    // Qt then builds the dialog from its own widgets, which is what lets the labels be found as
    // children.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    QStringList labels;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        labels << label->text();
    EXPECT_FALSE(labels.contains("Look in:")) << labels.join('|').toStdString();
    // translate() returns the source text when it finds no translation, so a different result
    // proves that one is loaded.
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "File &name:"), "File &name:");
    dialog.resize(320, 400);
    dialog.grab().save(testsupport::screenshotFolder() + "/platform_file_chooser.png");
}

#include "app/base/FontSizeUtil.h"
#include "app/base/LoginUserUtil.h"
#include "app/base/NotificationKeys.h"
#include "app/shell/GuideViewController.h"
#include "app/shell/LoginPageViewController.h"
#include "app/shell/vari_ziduAppDelegate.h"
#include "emoji/EmojiManager.h"
#include "emoji/InputContentInChatViewManger.h"
#include "im/IMServerManager.h"
#include "services/SqliteDataManager.h"
#include "tests/app_shell/ShellTest.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/push/PushService.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <QEvent>
#include <QRegularExpression>

using testsupport::StandInReply;

namespace {

// The commands in the order the app sends them: each form post writes its
// parameters to the log before it goes out, so replies arriving in another
// order do not blur it.
class SentCommands {
public:
    // Installs collect as the message handler of the whole process and keeps the former one, which
    // the destructor puts back. Only one instance may live at a time: a second would store collect
    // as its own predecessor, and the next message would call it without end.
    SentCommands() { previous = qInstallMessageHandler(&SentCommands::collect); }
    ~SentCommands() { qInstallMessageHandler(previous); }
    // Static because a message handler is a plain function with no object behind it. The list
    // therefore outlives each instance, and tests have to clear it before they count.
    static inline QStringList commands;

private:
    static void collect(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        // A line starting with "parameters=" that contains "commandtype = getDynamicList;" yields
        // getDynamicList: the capture stops at the first character that is neither a letter nor an
        // underscore. Both parts must stand on the same line, since the dot does not match a line
        // break.
        static const QRegularExpression command(QStringLiteral("^parameters=.*commandtype = ([A-Za-z_]+)"));
        const QRegularExpressionMatch match = command.match(message);
        if (match.hasMatch())
            commands << match.captured(1);
        // Every message is passed on, matched or not, so the log still shows everything while
        // commands are collected.
        if (previous)
            previous(type, context, message);
    }
    static inline QtMessageHandler previous = nullptr;
};

} // namespace

class AppDelegateTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        testsupport::freshApplication();
    }
    static plat::Application* app() { return plat::Application::sharedApplication(); }
    static plat::UserDefaults& defaults() { return plat::UserDefaults::standard(); }
    static QStringList pushCalls() { return plat::PushService::shared().recordedCallNames(); }

    // The three polls answer with a first item of these dates.
    void answerPolls(const QString& newsDate, const QString& dynamicDate, const QString& taskDate)
    {
        // The second item is dated 2030, newer than any date the tests store. If the app looked
        // past the first item, it would find news where none is expected.
        server.onCommand(
            "iclass_push_history",
            StandInReply::json(
                QStringLiteral(R"({"result":1,"list":[{"create_date":"%1"},{"create_date":"2030-01-01 00:00:00"}]})")
                    .arg(newsDate)
                    .toUtf8()));
        server.onCommand(
            "getDynamicList",
            StandInReply::json(
                QStringLiteral(R"({"result":1,"dynamicList":[{"update_time":"%1"}]})").arg(dynamicDate).toUtf8()));
        // Here result is the text "0", while the other two replies carry the number 1.
        server.onCommand(
            "get_user_task_list",
            StandInReply::json(
                QStringLiteral(R"({"result":"0","msglist":[{"beginDate":"%1"}]})").arg(taskDate).toUtf8()));
    }
    // Waits until the polls of one more activation have been answered.
    void waitForPolls(int before)
    {
        // The argument is the request count from before the activation: with 3, the wait ends at
        // six requests. The count is then read again, so extra requests that came in meanwhile
        // must be answered as well.
        ASSERT_TRUE(server.waitForRequests(before + 3));
        ASSERT_TRUE(server.waitForReplies(server.requestCount()));
    }

    vari_ziduAppDelegate delegate;
};

TEST_F(AppDelegateTest, LaunchShowsThePhoneSizedWindowAndBecomesActive)
{
    ASSERT_TRUE(app()->launch(&delegate));

    ASSERT_NE(delegate.window(), nullptr);
    EXPECT_TRUE(delegate.window()->isVisible());
    EXPECT_EQ(delegate.window()->size(), QSize(320, 568));
    EXPECT_EQ(plat::Window::keyWindow(), delegate.window());
    EXPECT_EQ(app()->applicationState(), plat::Application::State::Active);
}

TEST_F(AppDelegateTest, ALaunchSetsTheFlagsOnlyForANoticeCodeSentAsText)
{
    // The code is a QVariant so that the text "1001" and the number 1001 stay different cases.
    struct Case {
        const char* name;
        QVariant code; // nil: no payload at all
        bool fromPush;
    };
    const QList<Case> cases{
        {"no payload", QVariant(), false},      {"class dynamics", QStringLiteral("1001"), true},
        {"news", QStringLiteral("1011"), true}, {"new group", QStringLiteral("2001"), false},
        {"number code", 1001, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the recorded calls, so that the first call and the search for handleNotification
        // below concern this launch alone.
        plat::PushService::shared().resetForTesting();
        // Flags an earlier launch left behind.
        defaults().setObject(QStringLiteral("1"), KEY_LAUNCH_FROM_PUSH);
        // Both flags start as "1", so a round that expects "0" proves that the launch resets them
        // and does not just leave them unset.
        defaults().setObject(QStringLiteral("1"), KEY_LAUNCH_FROM_PUSH_APPNOTRUNNING);
        app()->setApplicationIconBadgeNumber(7);
        QVariantMap options;
        // Without a code the whole notification entry is left out, as in an ordinary start.
        if (!c.code.isNull())
            options.insert(plat::Application::LaunchOptionsRemoteNotificationKey,
                           QVariantMap{{"code", c.code}, {"id", "3"}});

        // Each round uses a new delegate and calls the launch handler directly, so nothing is
        // carried over from the delegate of the round before.
        vari_ziduAppDelegate launched;
        ASSERT_TRUE(launched.didFinishLaunchingWithOptions(app(), options));

        EXPECT_EQ(defaults().stringForKey(KEY_LAUNCH_FROM_PUSH), c.fromPush ? "1" : "0");
        EXPECT_EQ(defaults().stringForKey(KEY_LAUNCH_FROM_PUSH_APPNOTRUNNING), c.fromPush ? "1" : "0");
        EXPECT_EQ(pushCalls().contains("handleNotification"), c.fromPush);
        EXPECT_EQ(app()->applicationIconBadgeNumber(), 0);
        const auto calls = plat::PushService::shared().recordedCalls();
        ASSERT_FALSE(calls.isEmpty());
        // The channel has to be registered before anything else is asked of the push service, even
        // when the launch came from a notice.
        EXPECT_EQ(calls.first().name, "registerChannel");
        const QVariantList args = calls.first().arguments;
        EXPECT_TRUE(args.value(0).toMap().isEmpty()); // no launch options
        // Only the form is checked, 24 letters or digits, so the value itself need not be repeated
        // in the test.
        EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9]{24}$").match(args.value(1).toString()).hasMatch());
        EXPECT_EQ(args.value(2).toInt(), 1);
        EXPECT_TRUE(args.value(6).toBool());
    }
}

// Started by a notice while the app was not running: the notice reaches the
// receive handler as well, which stores its mark, so the screen that waits
// for a push launch has something to open.
TEST_F(AppDelegateTest, ALaunchFromANoticeStoresItsMark)
{
    // setObject takes the value first and the key second: this stores 9 under the key "1001".
    defaults().setObject(9, "1001"); // the newest class-dynamics id the server told
    const QVariantMap notice{{"code", "1001"}, {"id", "3"}, {"note", "新动态"}};
    // Goes through the application's launch, not the delegate's handler alone, because the
    // application is what passes the notice on to the receive handler.
    ASSERT_TRUE(app()->launch(&delegate, {{plat::Application::LaunchOptionsRemoteNotificationKey, notice}}));
    // The notice carries its code as text, while marks are looked up by number.
    const auto mark = SqliteDataManager::sharedInstance().notiMsgWithType(1001);
    ASSERT_TRUE(mark.has_value());
    EXPECT_EQ(mark->value("id").toString(), "3");
    EXPECT_EQ(mark->value("note").toString(), QStringLiteral("新动态"));
    EXPECT_TRUE(SqliteDataManager::sharedInstance().isHasNewNoti(1001));
    EXPECT_EQ(defaults().stringForKey(KEY_LAUNCH_FROM_PUSH), "1");
    EXPECT_EQ(defaults().stringForKey(KEY_LAUNCH_FROM_PUSH_APPNOTRUNNING), "1");
}

TEST_F(AppDelegateTest, TheLoginPageIsTheRootAndTheGuideComesOverItOnlyAfterAVersionChange)
{
    const QString version = plat::Bundle::infoValue("CFBundleVersion").toString();
    // The first round stores a version that differs from the bundle's, the second the bundle's
    // own. Only the first may bring up the guide.
    for (const QString& stored : {QStringLiteral("0.9"), version}) {
        SCOPED_TRACE(stored.toStdString());
        defaults().setObject(stored, "show_guide");
        vari_ziduAppDelegate launched;
        ASSERT_TRUE(launched.didFinishLaunchingWithOptions(app(), {}));
        auto* root = qobject_cast<plat::NavigationController*>(launched.window()->rootViewController());
        ASSERT_NE(root, nullptr);
        EXPECT_NE(qobject_cast<LoginPageViewController*>(root->topViewController()), nullptr);
        // The guide is presented over the navigation controller and not pushed onto it, so the
        // login page is the top page in both rounds.
        EXPECT_EQ(qobject_cast<GuideViewController*>(root->presentedViewController()) != nullptr, stored != version);
    }
}

// The measuring check at the end has two known codes and one unknown: each known code becomes the
// two digits 12, while [#无此] stays as written, so the text turns into 好12![#无此]12.
TEST_F(AppDelegateTest, LaunchKeepsSoundSettingLoadsEmojiTablesAndMeasuresEmojiCodes)
{
    defaults().setObject(QStringLiteral("0"), KEY_ALLOW_SOUND_MESSAGECOMING);
    // Plants an entry the bundle does not have. It must be gone after the launch, which shows that
    // the tables are replaced and not merged.
    InputContentInChatViewManger::sharedInstance().setGlobal_TopicEmoji(
        EmojiTable(EmojiTable::Entries{{"[#旧]", "[1]"}}));
    ASSERT_TRUE(app()->launch(&delegate));
    EXPECT_EQ(defaults().stringForKey(KEY_ALLOW_SOUND_MESSAGECOMING), "0");
    // The bundle's tables replace whatever was there, in the files' order.
    const EmojiTable& topic = InputContentInChatViewManger::sharedInstance().Global_TopicEmoji();
    EXPECT_FALSE(topic.contains("[#旧]"));
    // Asserted before first() is called, which must not be used on an empty list.
    ASSERT_GE(topic.size(), 47);
    EXPECT_EQ(topic.entries().first(), qMakePair(QString("[#微笑]"), QString("[1]")));
    EXPECT_EQ(topic.value("[#开心]"), QStringLiteral("[42]"));
    const EmojiTable& web = InputContentInChatViewManger::sharedInstance().Global_WebEmoji();
    EXPECT_TRUE(web.values().contains("[57]"));
    EXPECT_TRUE(web.values().contains("[66]"));
    EXPECT_EQ(EmojiManager::sharedInstance().emojiTable().size(), 85);
    // Text measuring knows the table's codes and the festival codes, nothing else.
    EXPECT_EQ(FontSizeUtil::withEmojiCodesAsDigits(QStringLiteral("好[#谢谢]![#无此][#微笑]")),
              QStringLiteral("好12![#无此]12"));
}

TEST_F(AppDelegateTest, AnAbsentSoundSettingIsSwitchedOn)
{
    // Nothing is stored for the sound setting beforehand, so the launch itself has to write the
    // "1". A stored "0" must survive, as the test before this one shows.
    ASSERT_TRUE(app()->launch(&delegate));
    EXPECT_EQ(defaults().stringForKey(KEY_ALLOW_SOUND_MESSAGECOMING), "1");
}

TEST_F(AppDelegateTest, TheDeviceTokenIsStoredAsLowerCaseHexAndBindsTheChannelWithItsTag)
{
    // The bytes are written in upper-case hex on purpose: the stored text must come out in lower
    // case, 64 digits for 32 bytes.
    const QByteArray token = QByteArray::fromHex("A0B1C2D3E4F5061728394A5B6C7D8E9F00112233445566778899AABBCCDDEEFF");
    app()->setDeviceTokenProvider([&](QString*) { return std::optional<QByteArray>(token); });
    ASSERT_TRUE(app()->launch(&delegate));
    // Registration goes on after launch has returned. Setting the tag is awaited as the sign that
    // the token has been dealt with.
    ASSERT_TRUE(testsupport::waitUntil([] { return pushCalls().contains("setTag"); }));

    EXPECT_EQ(defaults().stringForKey(KEY_PUSH_DEVICE_TOKEN),
              "a0b1c2d3e4f5061728394a5b6c7d8e9f00112233445566778899aabbccddeeff");
    EXPECT_EQ(LoginUserUtil::deviceToken(), "a0b1c2d3e4f5061728394a5b6c7d8e9f00112233445566778899aabbccddeeff");
    // The calls are picked out by name, since others are recorded as well. The loop would also
    // pass if a call were missing, hence the separate check for registerDeviceToken below; the
    // wait above has already seen setTag.
    for (const auto& call : plat::PushService::shared().recordedCalls()) {
        if (call.name == "registerDeviceToken") {
            EXPECT_EQ(call.arguments.value(0).toByteArray(), token);
        }
        if (call.name == "setTag") {
            EXPECT_EQ(call.arguments.value(0).toString(), "Mytag");
        }
    }
    EXPECT_TRUE(pushCalls().contains("registerDeviceToken"));
    EXPECT_EQ(app()->applicationIconBadgeNumber(), 0);
}

TEST_F(AppDelegateTest, AFailedRegistrationStoresAnEmptyTokenAndClearsTheBadge)
{
    // An old token is in place, so the test can tell that a failure overwrites it and does not
    // leave it in use.
    defaults().setObject(QString(64, 'b'), KEY_PUSH_DEVICE_TOKEN);
    // An empty optional together with an error text stands for a registration the system refused.
    app()->setDeviceTokenProvider([](QString* error) {
        *error = QStringLiteral("no push entitlement");
        return std::optional<QByteArray>();
    });
    ASSERT_TRUE(app()->launch(&delegate));
    ASSERT_TRUE(testsupport::waitUntil([] { return defaults().stringForKey(KEY_PUSH_DEVICE_TOKEN).isEmpty(); }));
    EXPECT_EQ(defaults().stringForKey(KEY_PUSH_DEVICE_TOKEN), "");
    EXPECT_FALSE(pushCalls().contains("registerDeviceToken"));
    EXPECT_EQ(app()->applicationIconBadgeNumber(), 0);
}

TEST_F(AppDelegateTest, EachActivationPollsAndANewerDateMarksItsNoticeOnce)
{
    // These are the dates the first item of each poll is compared with. The news date equals the
    // one in the reply, which pins the comparison as strictly newer.
    defaults().setObject(QStringLiteral("2016-05-04 10:00:00"), KEY_CLASSDYNAMIC_LASTEST_UPDATE_TIME);
    defaults().setObject(QStringLiteral("2016-05-04 10:00:00"), KEY_NEWS_LATEST_UPDATE_TIME);
    defaults().setObject(QStringLiteral("2016-05-03"), KEY_MYTASK_LASTEST_UPDATE_TIME);
    answerPolls("2016-05-04 10:00:00", "2016-05-04 10:00:01", "2016-05-04");
    // Starts counting before the launch, because the first activation already posts.
    Posts unread(KEY_FORCE_UNREAD_NUM);
    SentCommands sent;
    SentCommands::commands.clear();

    ASSERT_TRUE(app()->launch(&delegate));
    waitForPolls(0);
    const QStringList polls{"iclass_push_history", "getDynamicList", "get_user_task_list"};
    EXPECT_EQ(SentCommands::commands, polls);

    // Each poll sent once, with its arguments.
    ASSERT_EQ(requestsOf("iclass_push_history").size(), 1);
    // The field is spelled msgId in this command but msgid in getDynamicList, and each spelling is
    // checked as it is sent.
    EXPECT_EQ(requestsOf("iclass_push_history").first().field("msgId"), "0");
    EXPECT_EQ(requestsOf("iclass_push_history").first().field("page_size"), "1");
    ASSERT_EQ(requestsOf("getDynamicList").size(), 1);
    const auto dynamics = requestsOf("getDynamicList").first();
    // Skips the first three fields, which are not the subject here, and compares the rest
    // including their order.
    EXPECT_EQ(dynamics.fieldNames().mid(3), (QStringList{"msgid", "page_size", "comment_page_size", "type", "userId"}));
    for (const char* field : {"page_size", "comment_page_size"})
        EXPECT_EQ(dynamics.field(field), "1");
    EXPECT_EQ(dynamics.field("msgid"), "0");
    EXPECT_EQ(dynamics.field("type"), "0");
    EXPECT_EQ(dynamics.field("userId"), "4711");
    ASSERT_EQ(requestsOf("get_user_task_list").size(), 1);
    // Tasks are asked for a hundred at a time, while the other two polls fetch a single item.
    EXPECT_EQ(requestsOf("get_user_task_list").first().field("page_size"), "100");

    // The news item is no newer; class dynamics (a second later) and the task
    // (a day later) are.
    EXPECT_EQ(unread.count(), 2);
    // The stored date moves only together with a mark: it stays for the news and takes over the
    // item's date for the other two.
    EXPECT_EQ(defaults().stringForKey(KEY_NEWS_LATEST_UPDATE_TIME), "2016-05-04 10:00:00");
    EXPECT_EQ(defaults().stringForKey(KEY_CLASSDYNAMIC_LASTEST_UPDATE_TIME), "2016-05-04 10:00:01");
    EXPECT_EQ(defaults().stringForKey(KEY_MYTASK_LASTEST_UPDATE_TIME), "2016-05-04");
    SqliteDataManager& store = SqliteDataManager::sharedInstance();
    EXPECT_FALSE(store.notiMsgWithType(1011).has_value());
    // The whole map is compared, so an extra key would fail too. The replies held nothing but
    // dates, which means that the id and the note are filled in by the app.
    const QVariantMap expected{{"code", "1001"},
                               {"id", "0"},
                               {"note", QStringLiteral("班级动态")},
                               {"extension1", "extension1"},
                               {"extension2", "extension2"},
                               {"userId", "4711"}};
    EXPECT_EQ(store.notiMsgWithType(1001), expected);
    ASSERT_TRUE(store.notiMsgWithType(1004).has_value());
    EXPECT_EQ(store.notiMsgWithType(1004)->value("note"), QStringLiteral("班级动态"));

    // The next activation finds the same items: nothing changes.
    app()->moveToBackground();
    // The stored dates now equal those of the items, so the same replies no longer count as newer
    // and neither a post nor a mark follows.
    app()->returnToForeground();
    waitForPolls(3);
    EXPECT_EQ(SentCommands::commands, polls + polls);
    EXPECT_EQ(unread.count(), 2);
    EXPECT_EQ(defaults().stringForKey(KEY_CLASSDYNAMIC_LASTEST_UPDATE_TIME), "2016-05-04 10:00:01");
}

TEST_F(AppDelegateTest, AtLaunchThePollsGoOutOnlyOnceTheLoginPageIsPainted)
{
    // They show nothing on the first screen, which is painted first.
    SentCommands sent;
    SentCommands::commands.clear();
    ASSERT_TRUE(app()->launch(&delegate));
    // launch returns before the event loop has run, so neither a paint nor a poll can have taken
    // place in between if the order is kept.
    EXPECT_TRUE(SentCommands::commands.isEmpty()) << "sent before the window was shown";

    // Notes how many commands had gone out when the window got its first paint event. It starts at
    // -1, so a window that never paints fails the check for 0, and later paints do not overwrite
    // the value.
    class FirstPaint : public QObject {
    public:
        qsizetype sentBefore = -1;

    protected:
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint && sentBefore < 0)
                sentBefore = SentCommands::commands.size();
            // Returning false lets the event go on to the window; true would swallow the paint.
            return false;
        }
    } firstPaint;
    // Installing the filter after launch is early enough, because painting waits for the event
    // loop, which only runs inside the wait below.
    delegate.window()->installEventFilter(&firstPaint);
    waitForPolls(0);
    EXPECT_EQ(firstPaint.sentBefore, 0);
    EXPECT_EQ(SentCommands::commands, (QStringList{"iclass_push_history", "getDynamicList", "get_user_task_list"}));

    // Later activations poll at once.
    app()->moveToBackground();
    app()->returnToForeground();
    // Checked without waiting: three commands from the launch and three sent during the return
    // itself make six.
    EXPECT_EQ(SentCommands::commands.size(), 6);
}

TEST_F(AppDelegateTest, PollRepliesWithoutAUsableFirstItemChangeNothing)
{
    // Each poll fails in its own way: an empty list, a date given as a number, and a connection
    // closed without an answer. The stored news date has to survive.
    defaults().setObject(QStringLiteral("2016-05-04 10:00:00"), KEY_NEWS_LATEST_UPDATE_TIME);
    server.onCommand("iclass_push_history", StandInReply::json(R"({"result":1,"list":[]})"));
    server.onCommand("getDynamicList", StandInReply::json(R"({"result":1,"dynamicList":[{"update_time":20160505}]})"));
    server.onCommand("get_user_task_list", StandInReply::closeWithoutAnswer());
    Posts unread(KEY_FORCE_UNREAD_NUM);
    ASSERT_TRUE(app()->launch(&delegate));
    waitForPolls(0);
    EXPECT_EQ(unread.count(), 0);
    EXPECT_EQ(defaults().stringForKey(KEY_NEWS_LATEST_UPDATE_TIME), "2016-05-04 10:00:00");
    // A null object means the key was never written; an empty text would already count as a
    // change.
    EXPECT_TRUE(defaults().objectForKey(KEY_CLASSDYNAMIC_LASTEST_UPDATE_TIME).isNull());
    EXPECT_TRUE(defaults().objectForKey(KEY_MYTASK_LASTEST_UPDATE_TIME).isNull());
}

TEST_F(AppDelegateTest, ChatFollowsTheLifeCycleAndContactsSyncOnActivationOnceChatWasSignedIn)
{
    IMServerManager& chat = IMServerManager::sharedInstance();
    ASSERT_TRUE(app()->launch(&delegate));
    waitForPolls(0);
    EXPECT_TRUE(requestsOf("iclass_group_list").isEmpty()); // chat never signed in

    // Resigning signs chat out; becoming active again syncs the contacts,
    // which end in a new chat sign-in.
    chat.setImLoginedForTesting();
    // Losing the active state is enough to sign chat out, even without going to the background.
    app()->simulateResignActive();
    EXPECT_FALSE(chat.isImLogined());
    app()->simulateBecomeActive();
    ASSERT_TRUE(testsupport::waitUntil([&] { return requestsOf("iclass_group_list").size() == 1; }));

    // Resigning cleared the signed-in state, so it is set again by hand before the next step is
    // tried.
    chat.setImLoginedForTesting();
    app()->moveToBackground();
    EXPECT_FALSE(chat.isImLogined());
    EXPECT_EQ(chatSignIns(), 0);
    app()->setApplicationIconBadgeNumber(3);
    app()->returnToForeground();
    ASSERT_TRUE(testsupport::waitUntil([&] { return chatSignIns() == 1; }));
    // The last part of the account name is the user id, 4711.
    EXPECT_EQ(chatServer.requestsTo("/ClientAPI/checkuserpwd").last().field("account"), "1023_4711");
    EXPECT_EQ(app()->applicationIconBadgeNumber(), 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return requestsOf("iclass_group_list").size() == 2; }));
    EXPECT_EQ(requestsOf("iclass_group_list").last().field("type"), "0");

    // Set once more, so that the sign-out seen below can only come from terminating.
    chat.setImLoginedForTesting();
    app()->terminate();
    EXPECT_FALSE(chat.isImLogined());
}

TEST_F(AppDelegateTest, AfterSigningOutReturningToTheAppNeitherSignsChatInNorSyncsContacts)
{
    IMServerManager& chat = IMServerManager::sharedInstance();
    chat.setImLoginedForTesting();
    ASSERT_TRUE(app()->launch(&delegate));
    // With chat already signed in, the launch also syncs the contacts. That request comes on top
    // of the three polls, so the wait is for 1 + 3 = 4.
    waitForPolls(1);
    ASSERT_EQ(requestsOf("iclass_group_list").size(), 1);

    LoginUserUtil::setSignedOut(true);
    // Taken after signing out and before the return, so the wait below counts just the three polls
    // of this activation.
    const int before = server.requestCount();
    app()->moveToBackground();
    app()->returnToForeground();
    waitForPolls(before);
    // Going to the background signed chat out, and the return must not sign it in again.
    EXPECT_FALSE(chat.isImLogined());
    EXPECT_EQ(chatSignIns(), 0);
    // Still the single contact request from the launch.
    EXPECT_EQ(requestsOf("iclass_group_list").size(), 1);
    EXPECT_EQ(requestsOf("getDynamicList").size(), 2); // the polls still run
    // The stored login is untouched.
    EXPECT_EQ(LoginUserUtil::userId(), "4711");
}

// Pushes between two app processes on the local stand-in of the service
// (tools/standin/service.py). The teacher's app (this process) makes a group
// with a parent on the contacts tab, writes in its chat and dissolves it from
// the group's information screen. The parent's app is a second run of this
// executable with a home of its own, launched as the executable launches and
// signed in through its login page: it gets a task pushed by hand, the new
// group, the group's chat row, and the dissolution that drops that row. Then
// news is pushed while the parent's app is not running; its next start opens
// the pushed-news history.
#include "app/base/NotificationKeys.h"
#include "app/base/ServerConstants.h"
#include "app/shell/LoginPageViewController.h"
#include "app/shell/mainTabbarViewcontroller.h"
#include "app/shell/vari_ziduAppDelegate.h"
#include "chat/ChatMainView.h"
#include "chat/ChatMainViewController.h"
#include "chat/InputAndUploadView.h"
#include "im/ChatGroupInfoViewController.h"
#include "im/IMServerManager.h"
#include "im/IniviteMemberTableViewController.h"
#include "im/creatgroupViewcontrollerViewController.h"
#include "im/friendmainViewController.h"
#include "im/talkmainViewController.h"
#include "news/TNewsViewController.h"
#include "services/sqliteADO.h"
#include "tests/support/Alerts.h"
#include "tests/support/AppTest.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/Screenshots.h"
#include "tests/support/StandinService.h"
#include "tests/support/ToolRun.h"
#include "tests/support/WindowClicks.h"

#include "platform/foundation/AppFolders.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/push/PushChannel.h"
#include "platform/push/PushService.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTemporaryDir>

using testsupport::takeAlert;
using testsupport::waitUntil;

namespace {

constexpr const char* kAddresses = "VZ_PUSH_E2E_ADDRESSES";
constexpr const char* kParentHome = "VZ_PUSH_E2E_HOME";
constexpr const char* kPhase = "VZ_PUSH_E2E_PHASE";
constexpr const char* kParentTest = "PushEndToEndTest.ParentsApp";
const QString kGroupName = QStringLiteral("春游小组");
const QString kGroupText = QStringLiteral("明天八点校门口集合🚌");

class PushEndToEndTest : public testsupport::AppTest {
protected:
    void TearDown() override
    {
        plat::PushService::shared().resetForTesting();
        AppTest::TearDown();
    }

    static void useService(const QJsonObject& addresses)
    {
        for (auto it = addresses.begin(); it != addresses.end(); ++it)
            qputenv(QStringLiteral("VARI_ZIDU_%1_URL").arg(it.key().toUpper()).toUtf8(),
                    it.value().toString().toUtf8());
        ServerConstants::reload();
    }

    // Starts the app as its executable does, then signs in through the
    // login page; answers the tab bar once it is the window's root.
    mainTabbarViewcontroller* launchAndSignIn(const QString& loginName)
    {
        plat::UserDefaults::standard().setObject(plat::Bundle::infoValue("CFBundleVersion"), "show_guide");
        EXPECT_TRUE(testsupport::freshApplication()->launch(&delegate));
        auto* navigation = qobject_cast<plat::NavigationController*>(delegate.window()->rootViewController());
        auto* login = navigation ? qobject_cast<LoginPageViewController*>(navigation->topViewController()) : nullptr;
        EXPECT_NE(login, nullptr);
        if (!login)
            return nullptr;
        login->userName->setText(QString());
        login->userName->typeText(loginName);
        login->pwd->setText(QString());
        login->pwd->typeText(QStringLiteral("123456"));
        EXPECT_TRUE(login->loginButton->tap());
        mainTabbarViewcontroller* tabs = nullptr;
        EXPECT_TRUE(waitUntil(
            [&] {
                tabs = qobject_cast<mainTabbarViewcontroller*>(delegate.window()->rootViewController());
                return tabs != nullptr;
            },
            20000));
        return tabs;
    }

    template <typename Root>
    static Root* tabRoot(mainTabbarViewcontroller* tabs, int index)
    {
        auto* stack = qobject_cast<plat::NavigationController*>(tabs->viewControllers().value(index));
        return stack ? qobject_cast<Root*>(stack->viewControllers().value(0)) : nullptr;
    }

    // Runs the event loop, drawing the window as the phone would, until an
    // alert is up; answers it as "title|message|buttons" and closes it.
    QString nextAlert(int timeoutMs = 30000)
    {
        waitUntil(
            [&] {
                plat::snapshot(delegate.window());
                return plat::AlertView::current() != nullptr;
            },
            timeoutMs);
        return takeAlert();
    }

    void savePicture(const QString& name) const
    {
        delegate.window()->grab().save(testsupport::screenshotFolder() + "/" + name + ".png");
    }

    // The parent's group of that name, once stored on the phone.
    static std::optional<ADTIMGroup> storedGroup()
    {
        for (int id = 9001; id < 9050; ++id) {
            const std::optional<ADTIMGroup> group = sqliteADO::queryGroupWith("1023" + QString::number(id));
            if (group && group->m_strGroupName == kGroupName)
                return group;
        }
        return std::nullopt;
    }

    static bool spinnerOver(QWidget* view)
    {
        for (plat::ProgressHUD* hud : plat::ProgressHUD::allHUDsForView(view))
            if (hud->mode() == plat::ProgressHUD::Mode::Indeterminate && hud->isShowing())
                return true;
        return false;
    }

    vari_ziduAppDelegate delegate;
};

} // namespace

// The parent's app; runs only inside the processes the test below starts.
PEER_TEST_F(PushEndToEndTest, ParentsApp)
{
    plat::AppFolders::setHome(qEnvironmentVariable(kParentHome));
    useService(QJsonDocument::fromJson(qEnvironmentVariable(kAddresses).toUtf8()).object());
    vari_ziduAppDelegate::usePushServer();

    if (qEnvironmentVariable(kPhase) == QLatin1String("relaunch")) {
        // Started with the news kept for it while it was not running: the
        // notice it is launched from, whenever it comes during the sign-in;
        // the tab bar opens the pushed-news history in a stack of its own.
        mainTabbarViewcontroller* tabs = launchAndSignIn(QStringLiteral("limingjz"));
        ASSERT_NE(tabs, nullptr);
        QString launchedFrom;
        ASSERT_TRUE(waitUntil(
            [&] {
                for (const plat::PushService::Call& call : plat::PushService::shared().recordedCalls())
                    if (call.name == u"handleNotification")
                        launchedFrom = call.arguments.value(0).toMap().value("code").toString();
                return !launchedFrom.isEmpty();
            },
            20000));
        testsupport::tellPeerParent("PEER LAUNCHED " + launchedFrom);
        TNewsViewController* news = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                auto* stack = qobject_cast<plat::NavigationController*>(tabs->presentedViewController());
                news = stack ? qobject_cast<TNewsViewController*>(stack->topViewController()) : nullptr;
                return news && news->isVisible();
            },
            20000));
        savePicture("push_e2e_parent_news_at_launch");
        testsupport::tellPeerParent(
            QStringLiteral("PEER NEWS %1|%2")
                .arg(news->title(), plat::UserDefaults::standard().stringForKey(KEY_LAUNCH_FROM_PUSH_APPNOTRUNNING)));
        return;
    }

    mainTabbarViewcontroller* tabs = launchAndSignIn(QStringLiteral("limingjz"));
    ASSERT_NE(tabs, nullptr);
    auto* messages = tabRoot<talkmainViewController>(tabs, 0);
    ASSERT_NE(messages, nullptr);
    ASSERT_TRUE(waitUntil(
        [] {
            plat::PushChannel* channel = plat::PushService::shared().channel();
            return channel && channel->isSubscribed() && IMServerManager::sharedInstance().isImLogined();
        },
        30000));
    testsupport::tellPeerParent(QStringLiteral("PEER SUBSCRIBED"));

    // A task pushed by hand: its alert with the note, on the messages tab.
    testsupport::tellPeerParent("PEER TASK " + nextAlert());

    // The teacher's group: its alert, and the group on the phone at once.
    testsupport::tellPeerParent("PEER JOINED " + nextAlert());
    ASSERT_TRUE(waitUntil([] { return storedGroup().has_value(); }, 20000));

    // The teacher writes in it: a row of the messages tab.
    const auto groupRow = [&]() -> int {
        for (const ConversationRow& row : messages->conversations())
            if (row.groupName == kGroupName)
                return 1;
        return 0;
    };
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const ConversationRow& row : messages->conversations())
                if (row.groupName == kGroupName && row.message.m_strMessageBody == kGroupText)
                    return true;
            return false;
        },
        30000));
    savePicture("push_e2e_parent_group_row");
    testsupport::tellPeerParent(QStringLiteral("PEER ROW %1").arg(groupRow()));

    // ... and dissolves it: the alert, and the row is gone.
    const QString dissolved = nextAlert();
    ASSERT_TRUE(waitUntil([&] { return groupRow() == 0; }, 10000));
    savePicture("push_e2e_parent_dissolved");
    testsupport::tellPeerParent(QStringLiteral("PEER DISSOLVED %1|%2").arg(dissolved).arg(groupRow()));
}

TEST_F(PushEndToEndTest, TheTeachersGroupAndPushedNoticesReachTheParentsAppAndNewsOpensItsNextStart)
{
    testsupport::StandinService service;
    QByteArray serviceOutput;
    const QJsonObject addresses = service.start(&serviceOutput);
    ASSERT_FALSE(addresses.isEmpty()) << serviceOutput.constData();
    QTemporaryDir parentHome;
    ASSERT_TRUE(parentHome.isValid());
    QProcessEnvironment environment;
    environment.insert(kAddresses, QJsonDocument(addresses).toJson(QJsonDocument::Compact));
    environment.insert(kParentHome, parentHome.path());
    environment.insert(kPhase, QStringLiteral("first"));
    const auto pushByHand = [&](const QStringList& arguments) {
        return testsupport::runTool(testsupport::pythonExecutable(),
                                    QStringList{testsupport::sourceDir() + "/tools/standin/push.py", "--state-dir",
                                                service.stateFolder()}
                                        + arguments)
            .exitCode;
    };

    testsupport::PeerProcess parent;
    ASSERT_TRUE(parent.start(kParentTest, environment));
    ASSERT_TRUE(parent.waitForText("PEER SUBSCRIBED", 90000))
        << parent.output().constData() << parent.errors().right(6000).constData();
    // Once the parent's channel is uploaded, a push by hand is kept for it.
    ASSERT_TRUE(waitUntil(
        [&] {
            return pushByHand({"--user", "limingjz", "--code", "1002", "--note", "明天交作文"}) == 0;
        },
        30000));
    EXPECT_EQ(parent.waitForReport("PEER TASK "), QStringLiteral("您有新任务|明天交作文|OK"));

    // The teacher's app, signed in through its own login page.
    useService(addresses);
    mainTabbarViewcontroller* tabs = launchAndSignIn(QStringLiteral("wanglaoshi"));
    ASSERT_NE(tabs, nullptr);
    auto* contacts = tabRoot<friendmainViewController>(tabs, 1);
    ASSERT_NE(contacts, nullptr);
    ASSERT_TRUE(testsupport::clickThroughWindow(tabs->tabBar(), tabs->tabBar()->rectForTab(1).center()));
    ASSERT_EQ(tabs->selectedIndex(), 1);
    ASSERT_TRUE(waitUntil([] { return IMServerManager::sharedInstance().isImLogined(); }, 30000));

    // Contacts → create a group.
    contacts->selectRightAction();
    auto* creationStack = qobject_cast<plat::NavigationController*>(contacts->presentedViewController());
    ASSERT_NE(creationStack, nullptr);
    auto* creation = qobject_cast<creatgroupViewcontrollerViewController*>(creationStack->topViewController());
    ASSERT_NE(creation, nullptr);
    creation->nametext->typeText(kGroupName);
    ASSERT_TRUE(creation->createButton->tap());
    ASSERT_TRUE(waitUntil([&] { return contacts->presentedViewController() == nullptr; }, 20000));
    std::optional<ADTIMGroup> group;
    ASSERT_TRUE(waitUntil(
        [&] {
            group = storedGroup();
            return group.has_value();
        },
        10000));

    // Its chat, then its information screen: invite the parent.
    ADTChatMessage chatOf;
    chatOf.m_chatId = group->m_strGroupId;
    chatOf.m_oppositeChaterId = group->m_strGroupId;
    chatOf.m_chatType = ADTChatMessage::kChatGroup;
    chatOf.m_strOppositeSideName = group->m_strGroupName;
    chatOf.m_idInDB = group->m_strId;
    auto* chat = new ChatMainViewController(chatOf);
    contacts->presentViewController(chat, false);
    chat->OnEnterGroupSet(*group);
    auto* infoStack = qobject_cast<plat::NavigationController*>(chat->presentedViewController());
    ASSERT_NE(infoStack, nullptr);
    QPointer<ChatGroupInfoViewController> info =
        qobject_cast<ChatGroupInfoViewController*>(infoStack->topViewController());
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !spinnerOver(info->view()); }, 10000));
    ASSERT_TRUE(info->tableView()->tapRowAtIndexPath({1, 2}));
    auto* invitation = qobject_cast<IniviteMemberTableViewController*>(infoStack->topViewController());
    ASSERT_NE(invitation, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !invitation->memberList.isEmpty(); }, 10000));
    const int count = int(invitation->memberList.size());
    int parentRow = -1;
    for (int row = 0; row < count; ++row)
        if (invitation->memberList.at(row).m_name == QStringLiteral("李明家长"))
            parentRow = row;
    ASSERT_GE(parentRow, 0);
    invitation->iniviteMember(parentRow);
    ASSERT_TRUE(waitUntil([&] { return invitation->memberList.size() == count - 1; }, 10000));
    EXPECT_EQ(parent.waitForReport("PEER JOINED "), QStringLiteral("提示|您已加入群组“春游小组”|确定"));

    // Back in the chat, a text for the group.
    chat->dismissViewControllerAnimated(false);
    ASSERT_TRUE(waitUntil([&] { return chat->presentedViewController() == nullptr; }));
    ASSERT_TRUE(waitUntil([] { return IMServerManager::sharedInstance().isImLogined(); }, 30000));
    ChatMainView* view = chat->m_mainView();
    view->m_input->m_comment->typeText(kGroupText);
    ASSERT_TRUE(view->m_input->send_btn->tap());
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto& rows = view->m_arrMsg();
            return !rows.isEmpty() && rows.last().m_messageStatus == 1;
        },
        20000));
    EXPECT_EQ(parent.waitForReport("PEER ROW "), QStringLiteral("1"));

    // Dissolved from the information screen.
    chat->OnEnterGroupSet(*group);
    infoStack = qobject_cast<plat::NavigationController*>(chat->presentedViewController());
    ASSERT_NE(infoStack, nullptr);
    info = qobject_cast<ChatGroupInfoViewController*>(infoStack->topViewController());
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !spinnerOver(info->view()); }, 10000));
    ASSERT_TRUE(info->footerButton() && info->footerButton()->tap());
    EXPECT_EQ(takeAlert(), QStringLiteral("解散群组|确定解散群组？|确定,取消"));
    ASSERT_TRUE(waitUntil([&] { return contacts->presentedViewController() == nullptr; }, 20000));
    EXPECT_EQ(parent.waitForReport("PEER DISSOLVED "), QStringLiteral("提示|群组“春游小组”已被群主解散|确定|0"));
    ASSERT_TRUE(parent.waitForExit(30000));
    EXPECT_EQ(parent.exitCode(), 0) << parent.output().constData() << parent.errors().right(6000).constData();

    // News pushed while the parent's app is not running opens its next start.
    ASSERT_EQ(pushByHand({"--user", "limingjz", "--code", "1011"}), 0);
    environment.insert(kPhase, QStringLiteral("relaunch"));
    testsupport::PeerProcess relaunched;
    ASSERT_TRUE(relaunched.start(kParentTest, environment));
    EXPECT_EQ(relaunched.waitForReport("PEER LAUNCHED ", 60000), QStringLiteral("1011"));
    EXPECT_EQ(relaunched.waitForReport("PEER NEWS ", 60000), QStringLiteral("新闻资讯|1"))
        << relaunched.errors().right(6000).constData();
    ASSERT_TRUE(relaunched.waitForExit(30000));
    EXPECT_EQ(relaunched.exitCode(), 0) << relaunched.output().constData()
                                        << relaunched.errors().right(6000).constData();
}

// Pushes as they arrive from the local service: the parent's app signs in
// through its login page, binds its push channel and uploads it; a task
// pushed by hand raises its alert, and the teacher's group made with the
// parent is on the phone at once; dissolved, the messages tab says so.
#include "app/base/ServerConstants.h"
#include "app/shell/LoginPageViewController.h"
#include "app/shell/vari_ziduAppDelegate.h"
#include "im/IMServerManager.h"
#include "services/sqliteADO.h"
#include "tests/support/Alerts.h"
#include "tests/support/AppTest.h"
#include "tests/support/StandinService.h"
#include "tests/support/ToolRun.h"

#include "platform/db/Database.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/push/PushChannel.h"
#include "platform/push/PushService.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <QJsonObject>

#include <memory>

namespace {

// The teacher's side, through the service as the teacher's app would call it.
const char* kTeacher = R"(
import json, sys, urllib.parse, urllib.request
sys.path.insert(0, sys.argv[1] + "/tools/standin")
import crypto
terminal = sys.argv[2] + "/classSpace/module/terminal/terminal"
def command(_command, token="", **fields):
    body = urllib.parse.urlencode({"commandtype": _command, "origin": "x", "extend": crypto.make_extend(token), **fields})
    return json.loads(urllib.request.urlopen(terminal, body.encode(), timeout=10).read())
token = command("login_sync", username="wanglaoshi", password=crypto.md5_upper("123456"))["access_token"]
if sys.argv[3] == "make":
    group = command("iclass_group_creatlimit", token, name="春游小组", desc="")["id"]
    assert command("iclass_group_invitelimit", token, groupid=group, userid="5001")["code"] == "0"
    print(group)
else:
    assert command("iclass_group_dissolvelimit", token, id=sys.argv[4])["code"] == "0"
)";

} // namespace

class PushThroughStandinTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        QByteArray output;
        addresses = service.start(&output);
        ASSERT_FALSE(addresses.isEmpty()) << output.constData();
        for (auto it = addresses.begin(); it != addresses.end(); ++it)
            qputenv(QStringLiteral("VARI_ZIDU_%1_URL").arg(it.key().toUpper()).toUtf8(),
                    it.value().toString().toUtf8());
        ServerConstants::reload();
        IMServerManager::sharedInstance().resetForTesting();
        plat::PushService::shared().resetForTesting();
        plat::UserDefaults::standard().setObject(plat::Bundle::infoValue("CFBundleVersion"), "show_guide");
    }
    void TearDown() override
    {
        state.reset();
        plat::PushService::shared().resetForTesting();
        for (auto it = addresses.begin(); it != addresses.end(); ++it)
            qunsetenv(QStringLiteral("VARI_ZIDU_%1_URL").arg(it.key().toUpper()).toUtf8());
        AppTest::TearDown();
    }
    static QString python(const QStringList& arguments, int* exitCode = nullptr)
    {
        // The app's event loop runs meanwhile: a blocking wait would stall
        // the sign-in and the pushes this test waits for.
        const testsupport::ToolRun run = testsupport::runToolWithEventLoop(testsupport::pythonExecutable(), arguments);
        if (exitCode)
            *exitCode = run.exitCode;
        else if (run.exitCode != 0)
            ADD_FAILURE() << run.err.toStdString();
        return QString::fromUtf8(run.out).trimmed();
    }
    int pushByHand(const QStringList& arguments)
    {
        int exitCode = -1;
        python(QStringList{testsupport::sourceDir() + "/tools/standin/push.py", "--state-dir", service.stateFolder()}
                   + arguments,
               &exitCode);
        return exitCode;
    }
    // Whether the service keeps a push channel of the user `login`: the
    // app's channel upload at the end of the sign-in has been stored. Read
    // from the service's state on one connection, opened once.
    bool hasPushChannel(const QString& login)
    {
        if (!state) {
            state = std::make_unique<plat::Database>(service.stateFolder() + QStringLiteral("/state.sqlite"));
            if (!state->open()) {
                state.reset();
                return false;
            }
        }
        const auto rows = state->executeQuery(QStringLiteral("SELECT 1 FROM push_channels c JOIN users u ON "
                                                             "u.id = c.user_id WHERE u.login_name = ?"),
                                              {login});
        return rows && !rows->empty();
    }
    QString teacher(const QStringList& arguments)
    {
        return python(QStringList{"-c", kTeacher, testsupport::sourceDir(), addresses.value("terminal").toString()}
                      + arguments);
    }
    testsupport::StandinService service;
    QJsonObject addresses;
    std::unique_ptr<plat::Database> state;
};

TEST_F(PushThroughStandinTest, ATaskPushedByHandAndTheTeachersGroupReachTheParentsApp)
{
    plat::PushService::shared().setServerAddress(QUrl(addresses.value("push").toString()));
    vari_ziduAppDelegate delegate;
    ASSERT_TRUE(testsupport::freshApplication()->launch(&delegate));
    auto* navigation = qobject_cast<plat::NavigationController*>(delegate.window()->rootViewController());
    ASSERT_NE(navigation, nullptr);
    auto* login = qobject_cast<LoginPageViewController*>(navigation->topViewController());
    ASSERT_NE(login, nullptr);
    login->userName->setText("limingjz");
    login->pwd->setText("123456");
    ASSERT_TRUE(login->loginButton->tap());

    // Bound, subscribed, and the channel uploaded: a push by hand is kept for it.
    // The waits here end on events; their limits leave a loaded machine time
    // to sign in and answer.
    ASSERT_TRUE(testsupport::waitUntil(
        [] {
            plat::PushChannel* channel = plat::PushService::shared().channel();
            return channel && channel->isSubscribed();
        },
        60000));
    // The channel reaches the service at the end of the sign-in, which takes
    // tens of seconds on a busy machine: the bound is for a sign-in that
    // never ends, not for a slow one.
    ASSERT_TRUE(testsupport::waitUntil([&] { return hasPushChannel("limingjz"); }, 60000));
    ASSERT_EQ(pushByHand({"--user", "limingjz", "--code", "1001"}), 0);

    // The messages tab, on screen, raises the task's alert once it holds the
    // pushed notice.
    ASSERT_EQ(pushByHand({"--user", "limingjz", "--code", "1002", "--note", "明天交作文"}), 0);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            plat::snapshot(delegate.window());
            return plat::AlertView::current() != nullptr;
        },
        60000));
    EXPECT_EQ(testsupport::takeAlert(), QStringLiteral("您有新任务|明天交作文|OK"));

    // The teacher makes a group with the parent: the payload's alert, and the
    // group is on the phone at once.
    const QString group = teacher({"make"});
    ASSERT_FALSE(group.isEmpty());
    ASSERT_TRUE(testsupport::waitUntil([] { return plat::AlertView::current() != nullptr; }, 60000));
    EXPECT_EQ(testsupport::takeAlert(), QStringLiteral("提示|您已加入群组“春游小组”|确定"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return sqliteADO::queryGroupWith("1023" + group).has_value(); }, 60000));

    // ... and dissolves it: the messages tab says so with the payload's alert.
    teacher({"dissolve", group});
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            plat::snapshot(delegate.window());
            return plat::AlertView::current() != nullptr;
        },
        60000));
    EXPECT_EQ(testsupport::takeAlert(), QStringLiteral("提示|群组“春游小组”已被群主解散|确定"));
}

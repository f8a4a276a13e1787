// The task list and one task's screen, driven through their controls
// against a loopback terminal server.
#include "RewardsTest.h"

#include "rewards/MyGiftViewController.h"
#include "rewards/MyTaskViewController.h"
#include "rewards/SubMyTaskViewController.h"

#include "app/base/NotificationKeys.h"
#include "app/screens/LoadFailureNotice.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"

using testsupport::StandInReply;
using testsupport::waitUntil;

namespace {

// Counts arrive both as JSON numbers and as strings ("2" next to 5), so the screen has to read
// either form. The second entry has the later beginDate, which lets the stored date show which
// entry was used.
const char kTasks[] = R"({"result":1,"msglist":[
    {"taskid":"2","taskName":"发表3条班级动态😀","awardNum":30,"finishActionNum":"2","totalActionNum":5,
     "describe":"about:blank","beginDate":"2026-12-01"},
    {"taskid":"1","taskName":"每日签到满7天，坚持就是胜利的长长的任务名","awardNum":"50","finishActionNum":0,
     "totalActionNum":"7","describe":"about:blank","beginDate":"2026-12-09"}]})";

// Each finish flag agrees with its counts: 3 of 3 is finished, 1 of 3 and 0 of 7 are not. The
// percent sign in the last name would show up code that took the name for a format string.
const char kActions[] = R"({"result":1,"msglist":[
    {"actionName":"Share","finish":1,"finishTimes":3,"times":3},
    {"actionName":"Share","finish":0,"finishTimes":1,"times":"3"},
    {"actionName":"签到 100%","finish":"0","finishTimes":"0","times":"7"}]})";

class TaskScreensTest : public RewardsTest {
protected:
    // Gives null when the row has no cell or the cell is of another class.
    static MyTaskTableViewCell* taskRow(MyTaskViewController* screen, int row)
    {
        return qobject_cast<MyTaskTableViewCell*>(
            screen->tableView()->cellForRowAtIndexPath(plat::IndexPath::forRow(row, 0)));
    }
    static QString storedDate() { return plat::UserDefaults::standard().stringForKey(KEY_MYTASK_LASTEST_UPDATE_TIME); }
};

TEST_F(TaskScreensTest, TheListShowsProgressAndRewardAndKeepsTheFirstTasksDate)
{
    server.onCommand("get_user_task_list", StandInReply::json(kTasks));
    auto* screen = new MyTaskViewController();
    show(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->tableView() != nullptr; }));
    const auto request = server.requestsOf("get_user_task_list").first();
    EXPECT_EQ(request.field("page_size"), "100");
    EXPECT_EQ(request.field("msgid"), "0");

    ASSERT_EQ(screen->tableView()->numberOfRowsInSection(0), 2);
    MyTaskTableViewCell* first = taskRow(screen, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->titleLable->text(), "发表3条班级动态😀");
    EXPECT_EQ(first->finishLable->text(), "完成进度[2/5]");
    EXPECT_EQ(first->awardLable->text(), "30M");
    EXPECT_EQ(taskRow(screen, 1)->finishLable->text(), "完成进度[0/7]");
    EXPECT_EQ(taskRow(screen, 1)->awardLable->text(), "50M");
    // The first entry decides, although the second began later.
    EXPECT_EQ(storedDate(), "2026-12-01");
    ASSERT_TRUE(savePicture("rewards_task_list"));
}

TEST_F(TaskScreensTest, AnEmptyListRemovesTheDateAndAFailedOneKeepsIt)
{
    struct Case {
        const char* name;
        StandInReply reply;
        bool table;
        QString date;
    };
    // With result 1, a msglist that is empty or absent counts as a successful load of no tasks and
    // clears the date. A refusal by result code and an HTTP 500 count as failures and leave
    // 2026-11-30 in place.
    const QList<Case> cases{
        {"empty list", StandInReply::json(R"({"result":1,"msglist":[]})"), true, QString()},
        {"no list", StandInReply::json(R"({"result":1})"), true, QString()},
        {"refused", StandInReply::json(R"({"result":-10000,"desc":"请重新登录"})"), false, "2026-11-30"},
        {"server error", StandInReply::json("{}", 500), false, "2026-11-30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round starts from a known stored date, so a removal left over from the round before
        // cannot pass for this one's.
        plat::UserDefaults::standard().setObject(QStringLiteral("2026-11-30"), KEY_MYTASK_LASTEST_UPDATE_TIME);
        server.clearRequests();
        server.onCommand("get_user_task_list", c.reply);
        auto* screen = new MyTaskViewController();
        show(screen);
        ASSERT_TRUE(server.waitForReplies(1));
        if (c.table) {
            ASSERT_TRUE(waitUntil([&] { return screen->tableView() != nullptr; }));
            EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 0);
            // The date may be removed after the table appears, hence a wait rather than a direct
            // check.
            EXPECT_TRUE(waitUntil([&] { return storedDate().isNull(); }));
        } else {
            // No tasks: the list says it could not load them.
            ASSERT_TRUE(waitUntil([&] {
                return screen->tableView()
                       && LoadFailureNotice::textIn(screen->tableView()) == "网络连接失败，请稍后重试";
            }));
            EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 0);
            EXPECT_EQ(storedDate(), c.date);
        }
    }
}

TEST_F(TaskScreensTest, WithTheServiceStoppedTheListSaysSo)
{
    // The server goes down before the screen opens, so the request finds nobody listening rather
    // than getting an error reply.
    server.stop();
    auto* screen = new MyTaskViewController();
    show(screen);
    ASSERT_TRUE(waitUntil([&] {
        return screen->tableView() && LoadFailureNotice::textIn(screen->tableView()) == "网络连接失败，请稍后重试";
    }));
    // The progress indicator has to be gone before the picture is taken, or it could end up in it.
    ASSERT_TRUE(waitUntil([&] { return plat::ProgressHUD::allHUDsForView(screen->view()).isEmpty(); }));
    ASSERT_TRUE(savePicture("rewards_task_list_offline"));
}

TEST_F(TaskScreensTest, ARowOpensTheTaskWithItsActionsAndTheGiftBox)
{
    server.onCommand("get_user_task_list", StandInReply::json(kTasks));
    server.onCommand("get_action_list", StandInReply::json(kActions));
    auto* list = new MyTaskViewController();
    plat::NavigationController* stack = show(list);
    ASSERT_TRUE(waitUntil([&] { return list->tableView() != nullptr; }));
    // Row 0 is task 2, so the values checked below come from the first entry of kTasks and show
    // that the row's data was handed to the new screen.
    ASSERT_TRUE(list->tableView()->tapRowAtIndexPath(plat::IndexPath::forRow(0, 0)));

    auto* task = qobject_cast<SubMyTaskViewController*>(stack->topViewController());
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->title(), "发表3条班级动态😀");
    EXPECT_EQ(task->taskid(), "2");
    EXPECT_EQ(task->webUrl(), "about:blank");
    ASSERT_TRUE(waitUntil([&] { return task->tableView() != nullptr; }));
    EXPECT_EQ(server.requestsOf("get_action_list").first().field("taskid"), "2");

    QStringList rows;
    for (int row = 0; row < task->tableView()->numberOfRowsInSection(0); ++row) {
        auto* cell = qobject_cast<detailTaskTableViewCell*>(
            task->tableView()->cellForRowAtIndexPath(plat::IndexPath::forRow(row, 0)));
        ASSERT_NE(cell, nullptr);
        rows << cell->descLabel->text();
    }
    EXPECT_EQ(rows, QStringList({"Share  已完成[3/3]", "Share  未完成[1/3]", "签到 100%  未完成[0/7]"}));
    // Three actions: a table 60 high under the page, the gift button 10 below it.
    const QRect table = plat::View::frameOf(task->tableView());
    EXPECT_EQ(table.height(), 60);
    // QRect::bottom() is top + height - 1, so the + 1 gives the first line below a view. A table
    // at top 100 with height 60 has bottom 159, which puts the button at 170. The table itself
    // starts 5 below the page.
    EXPECT_EQ(table.top(), plat::View::frameOf(task->webView()).bottom() + 1 + 5);
    EXPECT_EQ(plat::View::frameOf(task->giftButton()).top(), table.bottom() + 1 + 10);
    ASSERT_TRUE(savePicture("rewards_task_detail"));

    ASSERT_TRUE(task->giftButton()->tap());
    EXPECT_NE(qobject_cast<MyGiftViewController*>(stack->topViewController()), nullptr);
}

TEST_F(TaskScreensTest, AFailedActionListLeavesThePageOnly)
{
    server.onCommand("get_action_list", StandInReply::json("{}", 500));
    auto* task = new SubMyTaskViewController();
    task->setTaskid("9");
    task->setTitleName("任务");
    show(task);
    ASSERT_TRUE(server.waitForReplies(1));
    // Absence can only be shown by letting time pass: the poll gets a limit of 300 after the reply
    // went out, and is expected to run out.
    EXPECT_FALSE(waitUntil([&] { return task->tableView() != nullptr; }, 300));
    // The gift button comes with the table of actions, so without one there is no button, while
    // the web page stays.
    EXPECT_EQ(task->giftButton(), nullptr);
    EXPECT_NE(task->webView(), nullptr);
}

// Back from the list: how the list was opened decides, not the launch keys.
TEST_F(TaskScreensTest, BackDismissesOnlyAListPresentedForAPush)
{
    server.onCommand("get_user_task_list", StandInReply::json(kTasks));
    plat::UserDefaults& defaults = plat::UserDefaults::standard();
    struct Case {
        const char* name;
        bool presented;
        const char* fromPush;
        const char* notRunning;
    };
    // Both presented rounds and the last pushed one have a launch key at 1, yet only the presented
    // lists are to be dismissed. The last row is the telling one: with both keys at 1, a pushed
    // list must still go back to home by a pop.
    const QList<Case> cases{
        {"presented, app was running", true, "1", "0"},
        {"presented, app was not running", true, "0", "1"},
        {"pushed, keys clear", false, "0", "0"},
        {"pushed, keys left at 1 by an earlier push", false, "1", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults.setObject(QString::fromLatin1(c.fromPush), KEY_LAUNCH_FROM_PUSH);
        defaults.setObject(QString::fromLatin1(c.notRunning), KEY_LAUNCH_FROM_PUSH_APPNOTRUNNING);
        auto* home = new plat::ViewController();
        home->setTitle("我的");
        plat::NavigationController* stack = show(home);
        auto* list = new MyTaskViewController();
        // A presented list gets its own navigation controller, so there it is the root with
        // nothing under it to pop to; a pushed one sits on home's stack.
        if (c.presented)
            stack->presentViewController(new plat::NavigationController(list), false);
        else
            stack->pushViewController(list, false);
        ASSERT_TRUE(waitUntil([&] { return list->tableView() != nullptr; }));

        auto* back = qobject_cast<plat::Button*>(list->navigationItem()->leftBarButtonItem()->customView());
        ASSERT_NE(back, nullptr);
        ASSERT_TRUE(back->tap());
        // For a pushed list this holds from the start; the wait matters for a presented one, whose
        // dismissal may finish later.
        EXPECT_TRUE(waitUntil([&] { return stack->presentedViewController() == nullptr; }));
        EXPECT_EQ(stack->topViewController(), home);
        if (c.presented) {
            // Dismissing sets both keys back to 0, whichever of them was 1 before. For the pushed
            // rounds the keys are not checked.
            EXPECT_EQ(defaults.stringForKey(KEY_LAUNCH_FROM_PUSH), "0");
            EXPECT_EQ(defaults.stringForKey(KEY_LAUNCH_FROM_PUSH_APPNOTRUNNING), "0");
        }
        // The stack under it stays on the window.
        EXPECT_EQ(window->rootViewController(), stack);
    }
}

} // namespace

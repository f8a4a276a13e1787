// The rewards screens on the local stand-in of the service
// (tools/standin/service.py), driven through their controls: the teacher
// signs in for today; a second instance of the app on the same home still
// sees the day marked; then the tasks, a task, the gift box and the
// exchange history show what the service keeps.
#include "RewardsTest.h"

#include "tests/appsupport/LocalService.h"
#include "tests/support/PeerProcess.h"

#include "rewards/ExchangeHistoryViewController.h"
#include "rewards/MyCalendarItem.h"
#include "rewards/MyGiftViewController.h"
#include "rewards/MySignViewController.h"
#include "rewards/MyTaskViewController.h"
#include "rewards/SubMyTaskViewController.h"

#include "platform/foundation/AppFolders.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

using testsupport::waitUntil;

namespace {

constexpr char kPeerTest[] = "RewardsEndToEndTest.SecondInstanceSeesTheSignedDay";
constexpr char kHomeOfFirst[] = "VZ_REWARDS_FIRST_HOME";

class RewardsEndToEndTest : public RewardsTest {
protected:
    static bool todayMarked(MySignViewController* screen)
    {
        MyCalendarItem* calendar = screen->calendarView();
        if (!calendar || calendar->isHidden())
            return false;
        const QDate today = MyCalendarItem::today();
        return calendar->isMarked(MyCalendarItem::firstWeekdayInThisMonth(today) + today.day() - 1);
    }

    template <typename Screen>
    static Screen* topOf(plat::NavigationController* stack)
    {
        Screen* screen = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (screen = qobject_cast<Screen*>(stack->topViewController())); }));
        return screen;
    }
};

} // namespace

// The second instance: the same home, signed in again as the app does on
// start. Runs only inside the process the test below starts.
PEER_TEST_F(RewardsEndToEndTest, SecondInstanceSeesTheSignedDay)
{
    ASSERT_TRUE(appsupport::LocalService::usePeerService()) << "run by RewardsEndToEndTest.ASignedDay...";
    plat::AppFolders::setHome(qEnvironmentVariable(kHomeOfFirst));
    ASSERT_FALSE(appsupport::signIn(QStringLiteral("wanglaoshi")).isEmpty());
    auto* screen = new MySignViewController();
    show(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->sendButton() != nullptr && todayMarked(screen); }, 20000));
    EXPECT_TRUE(screen->showsSignedToday());
    testsupport::tellPeerParent(QStringLiteral("PEER SAW SIGNED DAY"));
}

TEST_F(RewardsEndToEndTest, ASignedDayStaysAndTheTasksGiftsAndHistoryShowTheServicesState)
{
    appsupport::LocalService service;
    ASSERT_TRUE(service.start()) << service.output().constData();
    ASSERT_FALSE(appsupport::signIn(QStringLiteral("wanglaoshi")).isEmpty());

    auto* sign = new MySignViewController();
    show(sign);
    ASSERT_TRUE(waitUntil([&] { return sign->sendButton() != nullptr; }, 20000));
    EXPECT_FALSE(sign->showsSignedToday());
    EXPECT_FALSE(todayMarked(sign));
    ASSERT_TRUE(sign->sendButton()->tap());
    ASSERT_TRUE(waitUntil([&] { return sign->showsSignedToday() && todayMarked(sign); }, 20000));
    ASSERT_TRUE(savePicture("rewards_sign_standin"));

    // The app again, in a process of its own on the same home.
    testsupport::PeerProcess peer;
    QProcessEnvironment environment;
    environment.insert(kHomeOfFirst, plat::AppFolders::home());
    ASSERT_TRUE(service.startPeer(peer, kPeerTest, environment));
    ASSERT_TRUE(peer.waitForExit(90000));
    EXPECT_EQ(peer.exitCode(), 0) << peer.output().constData() << peer.errors().right(6000).constData();
    EXPECT_TRUE(peer.output().contains("PEER SAW SIGNED DAY")) << peer.output().constData();

    // The tasks: today's sign-in counts toward the sign-in task.
    auto* tasks = new MyTaskViewController();
    plat::NavigationController* stack = show(tasks);
    ASSERT_TRUE(waitUntil([&] { return tasks->tableView() != nullptr; }, 20000));
    int signRow = -1;
    for (int row = 0; row < tasks->myTaskArray().size(); ++row) {
        if (tasks->myTaskArray().at(row).taskName == "每日签到满7天")
            signRow = row;
    }
    ASSERT_GE(signRow, 0);
    auto* row = qobject_cast<MyTaskTableViewCell*>(
        tasks->tableView()->cellForRowAtIndexPath(plat::IndexPath::forRow(signRow, 0)));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->finishLable->text(), "完成进度[1/7]");
    EXPECT_EQ(row->awardLable->text(), "30M");
    ASSERT_TRUE(savePicture("rewards_tasks_standin"));

    ASSERT_TRUE(tasks->tableView()->tapRowAtIndexPath(plat::IndexPath::forRow(signRow, 0)));
    auto* task = topOf<SubMyTaskViewController>(stack);
    ASSERT_NE(task, nullptr);
    ASSERT_TRUE(waitUntil([&] { return task->tableView() != nullptr; }, 20000));
    auto* action =
        qobject_cast<detailTaskTableViewCell*>(task->tableView()->cellForRowAtIndexPath(plat::IndexPath::forRow(0, 0)));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->descLabel->text(), "签到  未完成[1/7]");

    // The gift box: 70 MB from two finished tasks, 30 MB exchanged.
    ASSERT_TRUE(task->giftButton()->tap());
    auto* gift = topOf<MyGiftViewController>(stack);
    ASSERT_NE(gift, nullptr);
    ASSERT_TRUE(waitUntil([&] { return gift->canGainLabel()->text() == "40M"; }, 20000));
    EXPECT_EQ(gift->gainLabel()->text(), "70M");
    EXPECT_EQ(gift->hasGaindLabel()->text(), "30M");
    ASSERT_TRUE(waitUntil([&] { return gift->ExChangeButton() != nullptr; }, 20000));
    EXPECT_EQ(gift->taskArray().size(), 3);
    ASSERT_TRUE(savePicture("rewards_gift_standin"));

    ASSERT_TRUE(gift->ExChangeButton()->tap());
    auto* history = topOf<ExchangeHistoryViewController>(stack);
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(waitUntil([&] { return history->exchangeArray().size() == 2; }, 20000));
    auto* newest = qobject_cast<enchangeTableViewCell*>(
        history->exchangeTableView()->cellForRowAtIndexPath(plat::IndexPath::forRow(0, 0)));
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(newest->awardLable->text(), "20M");
    ASSERT_TRUE(savePicture("rewards_history_standin"));
}

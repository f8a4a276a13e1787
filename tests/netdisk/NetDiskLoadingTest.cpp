// The net-disk lists while their answer is awaited: each turns a spinner
// until the answer or the failure, and the cloud disk keeps an answer that
// comes late for the user type the user has left from its rows.
#include "NetDiskTest.h"
#include "tests/support/Waits.h"
#include "tests/support/WindowClicks.h"

#include "netdisk/AppYunTableViewCell.h"
#include "netdisk/MyNetDiskViewController.h"
#include "netdisk/NewNetDiskListViewController.h"
#include "netdisk/appYunPanViewController.h"

#include "app/screens/LoadFailureNotice.h"

#include "platform/foundation/Values.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Label.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/TableViewCell.h"

#include <functional>

using testsupport::HttpStandIn;
using testsupport::StandInReply;
using testsupport::waitUntil;

namespace {

class NetDiskLoadingTest : public NetDiskTest {
protected:
    void TearDown() override
    {
        window.reset(); // before the servers the screens asked
        NetDiskTest::TearDown();
    }

    // A server of its own for one wait, answering `command` with `reply`
    // once the test lets it go; the app's terminal and community server
    // from now on.
    HttpStandIn& slowServer(const QString& command, const StandInReply& reply)
    {
        slow.push_back(std::make_unique<HttpStandIn>());
        HttpStandIn& server = *slow.back();
        server.onCommand(command, reply.heldBack());
        qputenv("VARI_ZIDU_TERMINAL_URL", server.serverAddress().toUtf8());
        qputenv("VARI_ZIDU_COMMUNITY_URL", server.serverAddress().toUtf8());
        ServerConstants::reload();
        return server;
    }

    // The spinners a user sees turning on the screen: shown, animating,
    // inside the window and above every widget beside it.
    static QList<plat::ActivityIndicatorView*> turning(plat::ViewController* screen)
    {
        QList<plat::ActivityIndicatorView*> found;
        for (plat::ActivityIndicatorView* spinner : screen->view()->findChildren<plat::ActivityIndicatorView*>()) {
            if (!spinner->isVisible() || !spinner->isAnimating())
                continue;
            const QRect inWindow(spinner->mapTo(spinner->window(), QPoint(0, 0)), spinner->size());
            if (!spinner->window()->rect().contains(inWindow))
                continue;
            QWidget* parent = spinner->parentWidget();
            const QObjectList siblings = parent->children();
            bool covered = false;
            for (qsizetype i = siblings.indexOf(spinner) + 1; i < siblings.size(); ++i) {
                auto* sibling = qobject_cast<QWidget*>(siblings[i]);
                covered = covered
                          || (sibling && sibling->isVisible() && sibling->geometry().intersects(spinner->geometry())
                              && !qobject_cast<plat::ActivityIndicatorView*>(sibling));
            }
            if (!covered)
                found << spinner;
        }
        return found;
    }

    QString file(const QString& name) const { return server.baseUrl() + "files/" + name; }

    std::vector<std::unique_ptr<HttpStandIn>> slow;
};

void awayAndBack(plat::NavigationController* nav)
{
    nav->pushViewController(new plat::ViewController(), false);
    nav->popViewControllerAnimated(false);
}

} // namespace

// Every list screen of the net disk, opened against a server that answers
// late: the spinner turns while it waits and goes with the list; asked again
// (the screen shown again, or the list pulled down through the window) and
// failing, it turns again and goes with the failure notice. The own lists
// ask once more after a finished download, with the spinner too.
TEST_F(NetDiskLoadingTest, EveryListTurnsASpinnerWhileItWaitsAndNotAfter)
{
    server.onPath("/files/notes.txt", StandInReply::text("复习要点", "text/plain; charset=utf-8"));
    QJsonObject notes = entry(file("notes.txt"), "第三单元复习要点", "120", "0");
    notes.insert("createUserId", "501");
    const StandInReply ownList = listReply({notes});
    const StandInReply broken = StandInReply::text("", "text/plain", 500);
    enum class Again { Reappear, Pull };
    struct Case {
        const char* name;
        QString command;
        std::function<plat::ViewController*()> make;
        std::function<int(plat::ViewController*)> rows;
        QString failureText;
        Again again;
    };
    auto ownRows = [](plat::ViewController* screen) {
        auto* own = qobject_cast<MyNetDiskViewController*>(screen);
        return own->showListTableView ? own->showListTableView->numberOfRowsInSection(0) : 0;
    };
    auto personRows = [](plat::ViewController* screen) {
        return qobject_cast<NewNetDiskListViewController*>(screen)->tableView->numberOfRowsInSection(0);
    };
    const QList<Case> cases{
        {"own", "getNetDiskList", [] { return new MyNetDiskViewController(); }, ownRows,
         LoadFailureNotice::networkFailedText(), Again::Reappear},
        {"cloud", "get_shared_files", [] { return new appYunPanViewController(); }, ownRows,
         LoadFailureNotice::networkFailedText(), Again::Reappear},
        {"person", "getOtherSharedFiles",
         [] {
             auto* screen = new NewNetDiskListViewController();
             screen->setUserid("501");
             return screen;
         },
         personRows, "通讯失败", Again::Pull},
        {"class", "getNetDiskList",
         [] {
             auto* screen = new NewNetDiskListViewController();
             screen->setDiskType(1);
             return screen;
         },
         personRows, "通讯失败", Again::Pull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(downloadFolder()).removeRecursively();

        // Opened: the spinner turns until the list is there.
        HttpStandIn& first = slowServer(c.command, ownList);
        plat::ViewController* screen = c.make();
        show(screen);
        ASSERT_TRUE(waitUntil([&] { return first.heldCount() >= 1; }));
        EXPECT_EQ(turning(screen).size(), 1) << "a spinner while the first list is awaited";
        EXPECT_EQ(c.rows(screen), 0);
        EXPECT_TRUE(savePicture(QStringLiteral("netdisk_%1_list_loading").arg(c.name)));
        first.releaseHeld();
        ASSERT_TRUE(waitUntil([&] { return c.rows(screen) == 1; }, 10000));
        ASSERT_TRUE(first.waitForReplies(first.requestCount()));
        EXPECT_TRUE(turning(screen).isEmpty()) << "no spinner once the list is there";

        // Asked again, failing: the spinner turns, then the notice replaces it.
        HttpStandIn& failing = slowServer(c.command, broken);
        if (c.again == Again::Reappear) {
            awayAndBack(nav);
        } else {
            auto* list = qobject_cast<NewNetDiskListViewController*>(screen)->tableView;
            ASSERT_TRUE(testsupport::dragThroughWindow(list, QPoint(160, 20), QPoint(0, 160), 16));
        }
        ASSERT_TRUE(waitUntil([&] { return failing.heldCount() >= 1; }));
        EXPECT_EQ(turning(screen).size(), 1) << "a spinner while the list is asked again";
        failing.releaseHeld();
        ASSERT_TRUE(failing.waitForReplies(1));
        ASSERT_TRUE(waitUntil([&] { return shortMessages(screen->view()).contains(c.failureText); }));
        EXPECT_TRUE(turning(screen).isEmpty()) << "no spinner once the failure is said";
        EXPECT_EQ(c.rows(screen), 1) << "the rows stay";
        plat::ProgressHUD::hideAllHUDsForView(screen->view(), false);

        // The person's and the class's disk ask again after a download.
        if (c.again == Again::Pull) {
            auto* own = qobject_cast<NewNetDiskListViewController*>(screen);
            HttpStandIn& afterDownload = slowServer(c.command, ownList);
            plat::TableViewCell* row = own->tableView->cellForRowAtIndexPath(plat::IndexPath::forRow(0, 0));
            ASSERT_NE(row, nullptr);
            auto* button = row->findChild<plat::Button*>();
            ASSERT_NE(button, nullptr);
            ASSERT_TRUE(testsupport::clickThroughWindow(button, button->rect().center()));
            ASSERT_TRUE(waitUntil([&] { return afterDownload.heldCount() >= 1; }, 10000));
            EXPECT_EQ(turning(screen).size(), 1) << "a spinner while the list is asked after the download";
            afterDownload.releaseHeld();
            ASSERT_TRUE(afterDownload.waitForReplies(1));
            ASSERT_TRUE(waitUntil([&] { return own->isDownloaded(0); }));
            EXPECT_TRUE(turning(screen).isEmpty());
        }
        EXPECT_TRUE(savePicture(QStringLiteral("netdisk_%1_list_after_loading").arg(c.name)));
    }
}

// The teachers' list answers late, after the user chose "家长" and the
// parents' list came: the parents' rows stay under "家长", and a row offers
// the parent's file.
TEST_F(NetDiskLoadingTest, TheCloudDiskDropsALateListOfTheTypeTheUserLeft)
{
    const StandInReply teachers = listReply({entry(file("lesson.doc"), "老师的教案", "2048", "0")});
    QJsonObject parentsEntry = entry(file("family.png"), "家长分享的照片", "4096", "0");
    parentsEntry.insert("userName", "李明家长");
    const StandInReply parents = listReply({parentsEntry});
    // Having appeared asks for the teachers' list (kept back); the choice
    // of "家长" asks for the parents'.
    server.onCommand("get_shared_files", QList{teachers.heldBack(), parents});
    auto* screen = new appYunPanViewController();
    show(screen);
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));

    ASSERT_TRUE(testsupport::clickThroughWindow(screen->lastButton, screen->lastButton->rect().center()));
    ASSERT_TRUE(waitUntil(
        [&] { return screen->showListTableView && screen->showListTableView->numberOfRowsInSection(0) == 1; }));
    const auto asked = server.requestsOf("get_shared_files");
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[1].field("user_type"), "3");
    EXPECT_TRUE(turning(screen).isEmpty()) << "the chosen list is there: no spinner for the one left";

    server.releaseHeld();
    ASSERT_TRUE(server.waitForReplies(2));
    EXPECT_TRUE(screen->lastButton->isSelected());
    ASSERT_EQ(screen->showListTableView->numberOfRowsInSection(0), 1);
    auto* row = qobject_cast<AppYunTableViewCell*>(
        screen->showListTableView->cellForRowAtIndexPath(plat::IndexPath::forRow(0, 0)));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->titleLable->text(), "家长分享的照片");
    EXPECT_EQ(row->classLabel->text(), "实验小学三年级(2)班   李明家长");
    EXPECT_TRUE(turning(screen).isEmpty());

    // The row offers the parent's file.
    ASSERT_TRUE(screen->showListTableView->tapRowAtIndexPath(plat::IndexPath::forRow(0, 0)));
    EXPECT_EQ(takeAlert(1), "信息提示|是否确认下载该文件|是,否");
    EXPECT_EQ(plat::stringValue(screen->appYunDataArray.value(0).file_url), file("family.png"));
    EXPECT_TRUE(savePicture("netdisk_cloud_parents_after_a_late_teachers_list"));
}

// A switch of 老师/家长 by mouse while the chosen type's answer is kept
// back: the type left leaves the list at once, with the spinner alone (or
// the rows the chosen type showed before), so a tap where its row was
// offers nothing of it. Each of the two screens asks for its list once
// when opened.
TEST_F(NetDiskLoadingTest, ASwitchOfUserTypeListsNothingOfTheTypeLeftWhileItWaits)
{
    const StandInReply teachers = listReply({entry(file("lesson.doc"), "老师的教案", "2048", "0")});
    QJsonObject parentsEntry = entry(file("family.png"), "家长分享的照片", "4096", "0");
    parentsEntry.insert("userName", "李明家长");
    const StandInReply parents = listReply({parentsEntry});
    server.onCommand("get_shared_files", teachers);
    auto* screen = new appYunPanViewController();
    show(screen);
    const auto titles = [&] {
        QStringList shown;
        plat::TableView* list = screen->showListTableView;
        for (int row = 0; list && row < list->numberOfRowsInSection(0); ++row)
            shown << plat::stringValue(screen->appYunDataArray.value(row).file_desc);
        return shown;
    };
    ASSERT_TRUE(waitUntil([&] { return titles() == QStringList{"老师的教案"}; }));
    ASSERT_TRUE(testsupport::waitForIdle());
    EXPECT_EQ(server.requestsOf("get_shared_files").size(), 1) << "opening asks once";
    const QRect firstRow = screen->showListTableView->rectForRowAtIndexPath(plat::IndexPath::forRow(0, 0));

    const struct {
        const char* name;
        plat::Button* button;
        StandInReply reply;
        QString userType;
        QStringList whileWaiting; // what the list shows until the answer
        QStringList answered;
    } steps[] = {
        {"家长", screen->lastButton, parents, "3", {}, {"家长分享的照片"}},
        {"老师", screen->nowButton, teachers, "1", {"老师的教案"}, {"老师的教案"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        HttpStandIn& slowly = slowServer("get_shared_files", step.reply);
        ASSERT_TRUE(testsupport::clickThroughWindow(step.button, step.button->rect().center()));
        ASSERT_TRUE(waitUntil([&] { return slowly.heldCount() == 1; }));
        EXPECT_EQ(slowly.requestsOf("get_shared_files").value(0).field("user_type"), step.userType);
        EXPECT_TRUE(step.button->isSelected());
        EXPECT_EQ(titles(), step.whileWaiting);
        EXPECT_EQ(turning(screen).size(), 1);
        EXPECT_TRUE(savePicture(QStringLiteral("netdisk_cloud_switched_to_%1_waiting").arg(step.userType)));
        // A tap where the first row stood: the row of the chosen type, or nothing.
        ASSERT_TRUE(testsupport::clickThroughWindow(screen->showListTableView, firstRow.center()));
        if (step.whileWaiting.isEmpty()) {
            EXPECT_EQ(takeAlert(), "<none>");
        } else {
            EXPECT_EQ(takeAlert(1), "信息提示|是否确认下载该文件|是,否");
        }
        slowly.releaseHeld();
        ASSERT_TRUE(waitUntil([&] { return titles() == step.answered && turning(screen).isEmpty(); }));
    }
    EXPECT_TRUE(savePicture("netdisk_cloud_switched_back_to_teachers"));

    // The own net disk asks once too.
    HttpStandIn& own = slowServer("getNetDiskList", listReply({entry(file("notes.txt"), "我的笔记", "120", "0")}));
    own.releaseHeld();
    auto* mine = new MyNetDiskViewController();
    show(mine);
    ASSERT_TRUE(waitUntil([&] { return mine->showListTableView->numberOfRowsInSection(0) == 1; }));
    ASSERT_TRUE(testsupport::waitForIdle());
    EXPECT_EQ(own.requestsOf("getNetDiskList").size(), 1) << "opening asks once";
}

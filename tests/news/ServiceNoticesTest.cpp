#include "news/ServiceTableViewCell.h"
#include "news/ServiceWebViewController.h"
#include "news/TServiceViewController.h"
#include "news/appActivityViewController.h"

#include "tests/appsupport/ScreenTest.h"
#include "tests/support/Waits.h"

#include "app/base/ServerConstants.h"
#include "app/screens/LoadFailureNotice.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

using testsupport::StandInReply;

namespace {

const char kPath[] = "/cms/client/getimagelist/";

// The ids run from 1, so row 1 has msg_id 2 and page/2.html. The number fills the %1 places first;
// title and address follow in one call, so a % in a title is not read as a place. The last entry
// is a bare string that gives no row: three titles make four entries and three rows.
QByteArray listReply(const QString& base, const QStringList& titles)
{
    QStringList entries;
    for (int i = 0; i < titles.size(); ++i)
        entries
            << QStringLiteral(
                   R"({"msg_id":%1,"msg_title":"%2","msg_image":"%3p/%1.png","msg_url":"%3page/%1.html","colour":"red"})")
                   .arg(i + 1)
                   .arg(titles[i], base);
    entries << QStringLiteral(R"("not an entry")");
    return QStringLiteral(R"({"result":1,"desc":"","msglist":[%1]})").arg(entries.join(',')).toUtf8();
}

struct Screen {
    const char* name;
    // A factory and not a finished screen, because the tests push a new controller each time they
    // open a list.
    std::function<ServiceListViewController*()> make;
    QString title;
    QString topic;
    bool asksAgainWhenBack;
};

const QList<Screen> kScreens{
    {"notices", [] { return new TServiceViewController(); }, QStringLiteral("服务通知"), "1176862", true},
    {"activities", [] { return new appActivityViewController(); }, QStringLiteral("活动"), "1175534", false},
};

} // namespace

class ServiceNoticesTest : public appsupport::ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        // The base class has to set up the server before its address can be read, and reload() has
        // to follow the variable for the constants to take it up.
        qputenv("VARI_ZIDU_CONTENT_URL", server.serverAddress().toUtf8());
        ServerConstants::reload();
        signInAsParent();
        root = new plat::ViewController();
        root->setTitle(QStringLiteral("消息"));
        show(root);
    }
    void TearDown() override
    {
        ScreenTest::TearDown();
        // The variable belongs to the whole process; left in place it would point later tests at
        // this test's server.
        qunsetenv("VARI_ZIDU_CONTENT_URL");
    }
    int listRequests() const { return int(server.requestsTo(kPath).size()); }

    plat::ViewController* root = nullptr;
};

TEST_F(ServiceNoticesTest, ListsTheTopicsFirstPageAndOpensANoticesPage)
{
    for (const Screen& kind : kScreens) {
        SCOPED_TRACE(kind.name);
        // Both screens use the same path, so the record is cleared to let the counts start from
        // zero again.
        server.clearRequests();
        const QStringList titles{QStringLiteral("期末家长会通知"), QStringLiteral("寒假安全提醒 ⛄"),
                                 QStringLiteral("关于调整冬季作息时间的通知：自下周一起各年级上午八点十分到校")};
        server.onPath(kPath, StandInReply::json(listReply(server.baseUrl(), titles)));
        ServiceListViewController* list = kind.make();
        nav->pushViewController(list, false);
        const int first = kind.asksAgainWhenBack ? 2 : 1; // the notices ask once more as they appear
        ASSERT_TRUE(server.waitForHandled(kPath, {}, first));
        EXPECT_EQ(list->title(), kind.title);
        const auto request = server.requestsTo(kPath).first();
        EXPECT_EQ(request.field("topic_id"), kind.topic);
        EXPECT_EQ(request.field("site_id"), "1000960");
        EXPECT_EQ(request.field("pages"), "1");
        EXPECT_EQ(request.field("page_size"), "25");

        // An entry with a key of its own still makes a row; one that is no object does not.
        ASSERT_EQ(list->myServiceTableView->numberOfRowsInSection(0), 3);
        EXPECT_EQ(list->myServiceArray[0].msg_id, "1");
        EXPECT_EQ(list->myServiceArray[0].msg_image, server.baseUrl() + "p/1.png");
        const plat::IndexPath second = plat::IndexPath::forRow(1, 0);
        EXPECT_EQ(list->myServiceTableView->rectForRowAtIndexPath(second).height(), 60);
        list->myServiceTableView->layoutIfNeeded();
        auto* cell = qobject_cast<ServiceTableViewCell*>(list->myServiceTableView->cellForRowAtIndexPath(second));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->titleLable->text(), titles[1]);
        // The row of 60 holds the 50 of the picture with 5 above and below.
        EXPECT_EQ(cell->BgImage->frame(), QRect(20, 5, 290, 50));
        EXPECT_EQ(cell->titleLable->frame(), QRect(10, 5, 270, 40));
        EXPECT_TRUE(savePicture(QStringLiteral("news_service_list_%1").arg(kind.name)));

        ASSERT_TRUE(list->myServiceTableView->tapRowAtIndexPath(second));
        auto* page = qobject_cast<ServiceWebViewController*>(nav->topViewController());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->webUrl, server.baseUrl() + "page/2.html");
        EXPECT_EQ(page->titlenName, titles[1]);

        // Back from the page: only the notices ask again.
        page->onBack();
        testsupport::drainMainQueue();
        ASSERT_EQ(nav->topViewController(), list);
        if (kind.asksAgainWhenBack) {
            EXPECT_TRUE(server.waitForHandled(kPath, {}, first + 1));
        }
        // Another turn of the queue lets a surplus request show itself before the exact count: 3
        // for the notices, 1 for the activities.
        testsupport::drainMainQueue();
        EXPECT_EQ(listRequests(), kind.asksAgainWhenBack ? first + 1 : first);
        list->onBack();
        testsupport::drainMainQueue();
        EXPECT_EQ(nav->topViewController(), root);
    }
}

TEST_F(ServiceNoticesTest, AFailedRequestKeepsTheRowsAndAnEmptyListEmptiesThem)
{
    const QByteArray two = listReply(server.baseUrl(), {QStringLiteral("通知一"), QStringLiteral("通知二")});
    server.onPath(kPath, StandInReply::json(two));
    auto* list = new TServiceViewController();
    nav->pushViewController(list, false);
    // Opening took two requests, so the first step below is number 3.
    ASSERT_TRUE(server.waitForHandled(kPath, {}, 2));
    EXPECT_EQ(list->myServiceTableView->numberOfRowsInSection(0), 2);

    struct Step {
        StandInReply reply;
        int rows;
    };
    // Each step builds on the rows the one before it left. An error status and a body that is no
    // JSON keep the two rows; a valid reply without entries removes them. The fourth step fills
    // the list again, or the last one could not show that a missing msglist empties it.
    const QList<Step> steps{
        {StandInReply::json(R"({"result":0,"desc":"服务器错误"})", 500), 2},
        {StandInReply::text("<html>维护中</html>", "text/html"), 2},
        {StandInReply::json(R"({"result":1,"msglist":[]})"), 0},
        {StandInReply::json(two), 2},
        {StandInReply::json(R"({"result":1})"), 0},
    };
    for (int n = 0; n < steps.size(); ++n) {
        server.onPath(kPath, steps[n].reply);
        list->HttpRequest();
        ASSERT_TRUE(server.waitForHandled(kPath, {}, 3 + n));
        EXPECT_EQ(list->myServiceTableView->numberOfRowsInSection(0), steps[n].rows) << n;
    }
}

TEST_F(ServiceNoticesTest, WithTheServiceStoppedEachListSaysSoAndKeepsItsRows)
{
    const QByteArray two = listReply(server.baseUrl(), {QStringLiteral("通知一"), QStringLiteral("通知二")});
    server.onPath(kPath, StandInReply::json(two));
    QList<ServiceListViewController*> lists;
    for (const Screen& screen : kScreens) {
        lists << screen.make();
        nav->pushViewController(lists.last(), false);
        // Rows are waited for because the two screens make different numbers of requests.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return lists.last()->myServiceTableView->numberOfRowsInSection(0) == 2;
        })) << screen.name;
    }
    server.stop();
    for (int i = 0; i < kScreens.size(); ++i) {
        SCOPED_TRACE(kScreens[i].name);
        ServiceListViewController* list = lists[i];
        // The screen lies below another on the stack and does not appear again, so its request is
        // started by hand.
        list->HttpRequest();
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return shortMessages(list->view()).contains("网络连接失败，请稍后重试"); }));
        EXPECT_EQ(list->myServiceTableView->numberOfRowsInSection(0), 2);
        // With rows to show, the failure is told by the short message and the table has no notice
        // of its own.
        EXPECT_EQ(LoadFailureNotice::textIn(list->myServiceTableView), "");

        // Opened while the service is away.
        ServiceListViewController* empty = kScreens[i].make();
        nav->pushViewController(empty, false);
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return LoadFailureNotice::textIn(empty->myServiceTableView) == "网络连接失败，请稍后重试"; }));
        ASSERT_TRUE(testsupport::waitUntil([&] { return shortMessages(empty->view()).isEmpty(); }));
        EXPECT_TRUE(savePicture(QStringLiteral("news_%1_offline").arg(kScreens[i].name)));
    }
}

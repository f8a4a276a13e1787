// News on the local stand-in of the service (tools/standin): the pushed-news
// history in its four layouts, a news push by hand landing on top of it and
// its article opening; the notices and activities with a notice's page; a
// school news item's page; the learning resources of the community API.
#include "news/ReporterStationDetailViewController.h"
#include "news/SchoolNewsClinet.h"
#include "news/ServiceWebViewController.h"
#include "news/TNewsViewController.h"
#include "news/TServiceViewController.h"
#include "news/appActivityViewController.h"
#include "news/newWebViewController.h"

#include "tests/appsupport/LocalService.h"
#include "tests/appsupport/ScreenTest.h"
#include "tests/support/ToolRun.h"
#include "tests/support/Waits.h"
#include "tests/support/WebPages.h"

#include "app/screens/SpeCommonTableView.h"
#include "services/CommunityClient.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/RemoteImageView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/WebView.h"

using testsupport::waitUntil;

// Each test gets its own fixture object and so starts its own service, signs in as the same parent
// and begins on a plain `root`. Screens are then pushed on `nav` or presented over `root`.
// `service` is a member, so it outlives TearDown() and is still there while the window and its
// pages go.
class NewsEndToEndTest : public appsupport::ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        // The service has to run before the sign-in, which talks to it. A failed ASSERT in SetUp()
        // skips the test body, but TearDown() still runs.
        ASSERT_TRUE(service.start()) << service.output().constData();
        ASSERT_FALSE(appsupport::signIn(QStringLiteral("limingjz")).isEmpty());
        root = new plat::ViewController();
        root->setTitle(QStringLiteral("消息"));
        show(root);
    }
    void TearDown() override
    {
        // The window goes first, then the drained queue lets screens that were waiting to be
        // deleted go, all before the base class tears down.
        window.reset();
        testsupport::drainMainQueue();
        ScreenTest::TearDown();
    }

    appsupport::LocalService service;
    plat::ViewController* root = nullptr;
};

TEST_F(NewsEndToEndTest, PushedNewsListsItsLayoutsTakesANewPushAndOpensItsArticle)
{
    auto* news =
        SpeRefreshAndLoadViewController::create<TNewsViewController>(plat::TableViewStyle::Plain, true, true, false);
    nav->pushViewController(news, false);
    // The list arrives asynchronously; the checks below index rows 0 to 3 and need all four items.
    ASSERT_TRUE(waitUntil([&] { return news->dataArray.size() == 4; }, 10000));
    QStringList types;
    for (const nswItem& item : news->dataArray)
        types << item.msgtype;
    EXPECT_EQ(types, (QStringList{"4", "3", "2", "1"})); // newest first
    // The four items have four different message types, so this checks that each layout works out
    // a height of its own.
    for (int row = 0; row < 4; ++row)
        EXPECT_GT(news->cellAt(row)->cellheight, 0) << row;

    // The service pushes news: after a pull-down it is on top, and opens.
    const testsupport::ToolRun push = testsupport::runTool(
        QStringLiteral("python3"), {testsupport::sourceDir() + "/tools/standin/push.py", "--state-dir",
                                    service.stateFolder(), "--user", "limingjz", "--code", "1011"});
    ASSERT_TRUE(push.finished);
    // The script is given this service's state folder and the signed-in account, so the push lands
    // in the list being shown. Its exit code is checked here so that a failed push is not mistaken
    // for a list that did not refresh.
    ASSERT_EQ(push.exitCode, 0) << push.err.toStdString();
    news->tableView->_header->beginRefreshing();
    // Four items plus the pushed one make five.
    ASSERT_TRUE(waitUntil([&] { return news->dataArray.size() == 5; }, 10000));
    // Taken by value, as is the article below, so the later checks do not depend on the screen's
    // list staying unchanged.
    const nswItem pushed = news->dataArray.first();
    ASSERT_EQ(pushed.msgtype, "1");
    const MessageItem article = pushed.messageItems().first();
    ASSERT_TRUE(news->tableView->tapRowAtIndexPath(plat::IndexPath::forRow(0, 0)));
    // The article is presented over the list, not pushed on `nav`, so it is looked up through the
    // list. The cast gives null if another kind of screen came up.
    auto* page = qobject_cast<newWebViewController*>(news->presentedViewController());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->subTitle, article.title);
    ASSERT_TRUE(testsupport::waitForPage(page->webView(), QUrl(article.weburl).path()));
    EXPECT_TRUE(testsupport::pageText(page->webView()).contains(article.title));
    // The text can be in the document before it has been painted; the pause gives the web view
    // time to draw before the picture is taken.
    testsupport::spinFor(300);
    EXPECT_TRUE(savePicture(QStringLiteral("news_pushed_article")));
}

TEST_F(NewsEndToEndTest, NoticesAndActivitiesListTheirTopicsAndANoticeOpensItsPage)
{
    auto* notices = new TServiceViewController();
    nav->pushViewController(notices, false);
    ASSERT_TRUE(waitUntil([&] { return notices->myServiceArray.size() == 3; }, 10000));
    EXPECT_EQ(notices->myServiceArray.first().msg_title, QStringLiteral("寒假放假安排通知"));
    ASSERT_TRUE(notices->myServiceTableView->tapRowAtIndexPath(plat::IndexPath::forRow(0, 0)));
    // Unlike a pushed article, a notice opens on the navigation stack, so it is found as the top
    // screen.
    auto* page = qobject_cast<ServiceWebViewController*>(nav->topViewController());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(testsupport::waitForPage(page->webView(), QUrl(page->webUrl).path()));
    EXPECT_TRUE(testsupport::pageText(page->webView()).contains(QStringLiteral("2月18日开学报到")));
    testsupport::spinFor(300);
    EXPECT_TRUE(savePicture(QStringLiteral("news_service_notice_page")));
    page->onBack();
    // Each screen is left and the queue drained before the next step, so the notice page is gone
    // before its list is left, and the list before the activities are pushed.
    testsupport::drainMainQueue();
    notices->onBack();
    testsupport::drainMainQueue();

    auto* activities = new appActivityViewController();
    nav->pushViewController(activities, false);
    ASSERT_TRUE(waitUntil([&] { return activities->myServiceArray.size() == 2; }, 10000));
    EXPECT_EQ(activities->myServiceArray.first().msg_title, QStringLiteral("亲子阅读打卡活动"));
}

TEST_F(NewsEndToEndTest, SchoolNewsListsTheClassesItemsAndItsPageShowsOneOnce)
{
    plat::UserDefaults& defaults = plat::UserDefaults::standard();
    // The list call below takes neither a user nor a class, so both are put into the user defaults
    // beforehand.
    defaults.setObject(QStringLiteral("5001"), QStringLiteral("id"));
    defaults.setObject(QStringLiteral("3301"), QStringLiteral("classid"));
    std::optional<SchoolNewsList> list;
    // The last callback is left empty, so a failed request shows only as `list` staying unset
    // until the wait runs out.
    SchoolNewsClinet::sharedClient().getSchoolNewsList(QStringLiteral("0"), QStringLiteral("10"),
                                                       [&](const SchoolNewsList& l) { list = l; }, {});
    ASSERT_TRUE(waitUntil([&] { return list.has_value(); }, 10000));
    ASSERT_EQ(list->list.size(), 3);
    const SchoolNewsInfo newest = list->list.first();
    EXPECT_EQ(newest.news_name.toString(), QStringLiteral("冬季长跑比赛圆满结束"));

    // The detail screen is constructed without arguments; the chosen item is handed over through
    // these defaults, which therefore have to be written before the screen is made.
    defaults.setObject(newest.news_id, QStringLiteral("news_id"));
    defaults.setObject(newest.news_name, QStringLiteral("news_name"));
    defaults.setObject(newest.Insert_time, QStringLiteral("Insert_time"));
    auto* page = new ReporterStationDetailViewController();
    root->presentViewController(new plat::NavigationController(page), false);
    // The author's name starts out empty, so its text appearing is the sign that the item has
    // arrived and the other fields can be read.
    ASSERT_TRUE(waitUntil([&] { return !page->news_user->text().isEmpty(); }, 10000));
    EXPECT_EQ(page->news_user->text(), QStringLiteral("李明家长"));
    EXPECT_EQ(page->news_title->text(), QStringLiteral("冬季长跑比赛圆满结束"));
    EXPECT_EQ(page->news_content->text(),
              QStringLiteral("全校一千余名同学参加了冬季长跑比赛，三年级(2)班获得团体第二名。"));
    EXPECT_FALSE(page->news_pic->isHidden());
    // The picture loads separately from the text, so the screenshot waits for it too.
    ASSERT_TRUE(waitUntil([&] { return !page->news_pic->isLoading(); }, 10000));
    EXPECT_TRUE(savePicture(QStringLiteral("news_reporter_station")));
}

TEST_F(NewsEndToEndTest, LearningResourcesAreListedAndDetailedThroughTheSignedApi)
{
    CommunityClient& client = CommunityClient::sharedClient();
    bool signedIn = false;
    // The community client signs in for itself, besides the fixture's sign-in, before it asks for
    // resources. `signedIn` turns true only when a user comes back, so a refusal ends in the wait
    // timing out.
    client.signIn("limingjz", "123456", "3", [&](const auto& user, const auto&) { signedIn = user.has_value(); });
    ASSERT_TRUE(waitUntil([&] { return signedIn; }, 10000));

    std::optional<QList<LearnResourceItem>> items;
    // `listed` says that an answer came and `items` whether it held a list. Kept apart, they let a
    // failed request be told at once from a slow one.
    bool listed = false;
    client.getResourceList(QStringLiteral("语文"), "1", "1", QStringLiteral("三年级"), 0,
                           [&](const auto& list, const auto&) {
                               items = list;
                               listed = true;
                           });
    ASSERT_TRUE(waitUntil([&] { return listed; }, 10000));
    ASSERT_TRUE(items.has_value());
    ASSERT_EQ(items->size(), 1);
    EXPECT_EQ(items->first().res_name, QStringLiteral("三年级语文上册第一单元课件"));

    std::optional<ResourceObj> detail;
    bool detailed = false;
    // The id comes from the list just received, so the two calls are checked against each other.
    // As above, the flag marks the answer and the optional its success.
    client.getResourceDetail(items->first().res_id, [&](const auto& obj, const auto&) {
        detail = obj;
        detailed = true;
    });
    ASSERT_TRUE(waitUntil([&] { return detailed; }, 10000));
    ASSERT_TRUE(detail.has_value());
    EXPECT_EQ(detail->res_id, items->first().res_id);
    EXPECT_EQ(detail->subject, QStringLiteral("语文"));
    // The detail is requested once in this test, and the record that comes back shows a count of
    // 1.
    EXPECT_EQ(detail->view_count, 1);
}

#include "app/screens/LoadFailureNotice.h"
#include "app/shell/AboutTableViewCell.h"
#include "app/shell/AbouttViewController.h"
#include "app/shell/AdviceerViewController.h"
#include "app/shell/SaoMaViewController.h"
#include "app/shell/gengxinViewController.h"
#include "news/ServiceTableViewCell.h"
#include "news/ServiceWebViewController.h"
#include "tests/app_shell/PersonalCentreTest.h"
#include "tests/app_shell/Screenshots.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Label.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WebView.h"
#include "tests/support/Waits.h"

using testsupport::StandInReply;

namespace {
const char kTopicPath[] = "/cms/client/getimagelist/";
}

class AboutScreensTest : public PersonalCentreTest {
protected:
    // Filters by path because the server's record also holds other traffic, such as the web page a
    // row opens. The order of arrival is kept.
    QList<testsupport::StandInRequest> topicRequests() const
    {
        QList<testsupport::StandInRequest> found;
        for (const auto& request : server.requests())
            if (request.path == kTopicPath)
                found << request;
        return found;
    }
    // A missing row, or a cell of another class, gives a marker text, so the comparison fails with
    // a readable message instead of dereferencing null.
    static QString rowTitle(plat::TableView* table, int row)
    {
        auto* cell = qobject_cast<ServiceTableViewCell*>(table->cellForRowAtIndexPath({0, row}));
        return cell ? cell->titleLable->text() : QStringLiteral("<no row>");
    }
};

TEST_F(AboutScreensTest, ShowsTheBundlesNameAndVersionAndKeepsTheLastPublishedVersion)
{
    // Two results with different versions: versionNum has to end as 2.6.1, so code that took the
    // first entry would fail.
    server.onPath("/cn/lookup", StandInReply::json(R"({"resultCount":2,"results":[{"version":"2.4.0","trackName":"x"},)"
                                                   R"({"version":"2.6.1","releaseNotes":"y"}]})"));
    AbouttViewController* about = show(new AbouttViewController());
    EXPECT_EQ(about->title(), QStringLiteral("关于"));
    ASSERT_EQ(about->listTableView->numberOfRowsInSection(0), 5);
    const QStringList titles{"应用名称", "版本号", "更新日志", "扫码下载", "意见反馈"};
    // Expected values come from the bundle, so a new version number needs no change here. Only the
    // first two rows carry a value, and the version has a "V" in front.
    const QStringList values{plat::Bundle::infoValue("CFBundleDisplayName").toString(),
                             "V" + plat::Bundle::infoValue("CFBundleShortVersionString").toString(), "", "", ""};
    for (int row = 0; row < 5; ++row) {
        auto* cell = qobject_cast<AboutTableViewCell*>(about->listTableView->cellForRowAtIndexPath({0, row}));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->titleLable->text(), titles[row]);
        EXPECT_EQ(cell->finalLable->text(), values[row]);
    }
    // The loop compares the screen with the bundle; this pins the bundle's name itself.
    EXPECT_EQ(values[0], QStringLiteral("家校互动"));
    // versionNum stays null until the lookup reply has been handled, so it serves as the signal
    // that the reply is in.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !about->versionNum.isNull(); }));
    EXPECT_EQ(about->versionNum, "2.6.1");
    const testsupport::StandInRequest lookup = server.requests().value(0);
    EXPECT_EQ(lookup.method, "GET");
    EXPECT_FALSE(lookup.queryItems.value(0).second.isEmpty());
    EXPECT_EQ(lookup.queryItems.value(0).first, "id");
    const QImage picture = plat::snapshot(window.get());
    EXPECT_TRUE(picture.save(screenshotFolder() + "/about.png"));
    for (int row = 0; row < 5; ++row) {
        auto* cell = qobject_cast<AboutTableViewCell*>(about->listTableView->cellForRowAtIndexPath({0, row}));
        // A label can hold the right text and still not be drawn, so every title must leave
        // visible ink in the saved picture.
        EXPECT_GT(inkOf(picture, cell->titleLable), 20) << row;
    }
}

TEST_F(AboutScreensTest, ABadOrMissingLookupReplyLeavesTheVersionAndTheRows)
{
    // The first body does not parse at all; the second is valid JSON, but its results are a text
    // where a list is expected.
    for (const QByteArray& body : {QByteArray("not json"), QByteArray(R"({"results":"none"})")}) {
        server.onPath("/cn/lookup", StandInReply::json(body));
        // The record is emptied in each round, so that the wait below is meant for this body's
        // reply and not for the one before.
        server.clearRequests();
        AbouttViewController* about = show(new AbouttViewController());
        ASSERT_TRUE(server.waitForReplies(1));
        EXPECT_TRUE(about->versionNum.isNull()) << body.constData();
        EXPECT_EQ(about->listTableView->numberOfRowsInSection(0), 5);
    }
    server.onPath("/cn/lookup", StandInReply::closeWithoutAnswer());
    AbouttViewController* about = show(new AbouttViewController());
    ASSERT_TRUE(server.waitForReplies(1));
    EXPECT_TRUE(about->versionNum.isNull());
}

TEST_F(AboutScreensTest, RowsOpenTheUpdateLogTheDownloadPageAndHelp)
{
    AbouttViewController* about = show(new AbouttViewController());
    about->listTableView->tapRowAtIndexPath({0, 0});
    about->listTableView->tapRowAtIndexPath({0, 1});
    // The name and version rows only show a value: tapping them must leave the about page on top.
    EXPECT_EQ(nav->topViewController(), about);

    ASSERT_TRUE(about->listTableView->tapRowAtIndexPath({0, 2}));
    EXPECT_EQ(nav->topViewController()->title(), QStringLiteral("更新日志"));
    ASSERT_NE(top<gengxinViewController>(), nullptr);
    // Popping without animation brings the about page back at once, ready for the next tap.
    nav->popViewControllerAnimated(false);

    ASSERT_TRUE(about->listTableView->tapRowAtIndexPath({0, 3}));
    auto* download = top<SaoMaViewController>();
    ASSERT_NE(download, nullptr);
    EXPECT_EQ(download->title(), QStringLiteral("扫码下载"));
    EXPECT_EQ(download->webView()->url().toString(), ServerConstants::downloadPageURL());
    EXPECT_EQ(download->webView()->geometry(), download->view()->rect());
    // Goes back through the page's own bar button, so the button is tested along with the return.
    ASSERT_TRUE(download->navigationItem()->leftBarButtonItem()->tap());
    EXPECT_EQ(nav->topViewController(), about);

    ASSERT_TRUE(about->listTableView->tapRowAtIndexPath({0, 4}));
    EXPECT_EQ(nav->topViewController()->title(), QStringLiteral("帮助反馈"));
    ASSERT_NE(top<AdviceerViewController>(), nullptr);
}

TEST_F(AboutScreensTest, TopicListsAskTheContentServerOnLoadAndEachAppearanceAndKeepRowsOnFailure)
{
    // The first two requests run at the same time: they get the same answer.
    const QString pageB = server.serverAddress() + "/notes/b.html";
    // One arg() call fills both %1 marks, as it replaces every occurrence of the lowest-numbered
    // one. The second entry has no id and must still be listed and open its page.
    const StandInReply twoPages =
        StandInReply::json(QStringLiteral(R"({"msglist":[{"msg_title":"2.5 版","msg_url":"%1/notes/a.html","id":1},)"
                                          R"({"msg_title":"2.4 版","msg_url":"%1/notes/b.html"}]})")
                               .arg(server.serverAddress())
                               .toUtf8());
    server.on("GET", "/notes/b.html",
              StandInReply::text("<html><body>2.4 版更新</body></html>", "text/html; charset=utf-8"));
    // The answers are used up in order: the list for loading, the same list for appearing, a 500
    // for coming back, and an empty list for the direct call further down.
    server.onPath(kTopicPath, QList{twoPages, twoPages, StandInReply::text("", "text/plain", 500),
                                    StandInReply::json(R"({"msglist":[]})")});
    gengxinViewController* log = show(new gengxinViewController());
    ASSERT_TRUE(server.waitForRequests(2));
    // Having received the requests is not enough; the array fills only once an answer has been
    // handled.
    ASSERT_TRUE(testsupport::waitUntil([&] { return log->myServiceArray.size() == 2; }));
    const QList<testsupport::StandInRequest> asked = topicRequests();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0].method, "POST");
    // The names are compared as a list, so their order in the form counts too.
    EXPECT_EQ(asked[0].fieldNames(), (QStringList{"topic_id", "site_id", "pages", "page_size"}));
    EXPECT_EQ(asked[0].field("topic_id"), "1386209");
    EXPECT_EQ(asked[0].field("site_id"), "1000960");
    EXPECT_EQ(asked[0].field("pages"), "1");
    EXPECT_EQ(asked[0].field("page_size"), "25");
    EXPECT_EQ(rowTitle(log->myServiceTableView, 1), QStringLiteral("2.4 版"));
    EXPECT_TRUE(plat::snapshot(window.get()).save(screenshotFolder() + "/settings_update_log.png"));

    // A row opens its page under its title; coming back asks again, and a
    // failed request keeps the rows while an empty list empties them.
    ASSERT_TRUE(log->myServiceTableView->tapRowAtIndexPath({0, 1}));
    auto* page = top<ServiceWebViewController>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title(), QStringLiteral("2.4 版"));
    EXPECT_EQ(page->webUrl, pageB);
    EXPECT_EQ(page->webView()->url(), QUrl(pageB));
    ASSERT_TRUE(server.waitForRequests(3)); // the page itself
    EXPECT_EQ(server.lastRequest().path, "/notes/b.html");
    ASSERT_TRUE(page->navigationItem()->leftBarButtonItem()->tap());
    ASSERT_EQ(nav->topViewController(), log);
    // Two list requests and the page make three; the fourth is the list asking again as it
    // reappears, and it gets the 500.
    ASSERT_TRUE(server.waitForRequests(4));
    // A failure is expected to change nothing, so there is no state to wait for. Waiting for idle
    // gives the failed reply time to do damage before the rows are counted.
    ASSERT_TRUE(testsupport::waitForIdle());
    EXPECT_EQ(log->myServiceTableView->numberOfRowsInSection(0), 2);
    // The list is already on top and will not appear again by itself, so the fifth request is made
    // by hand.
    log->requestTopicList();
    ASSERT_TRUE(server.waitForRequests(5));
    ASSERT_TRUE(testsupport::waitUntil([&] { return log->myServiceArray.isEmpty(); }));
    EXPECT_EQ(log->myServiceTableView->numberOfRowsInSection(0), 0);

    AdviceerViewController* help = show(new AdviceerViewController());
    // Loading and appearing add two requests to the five so far, which makes seven.
    ASSERT_TRUE(server.waitForRequests(7));
    EXPECT_EQ(topicRequests().last().field("topic_id"), "1386210");
    EXPECT_EQ(topicRequests().last().field("site_id"), "1000960");
    EXPECT_EQ(help->title(), QStringLiteral("帮助反馈"));
}

TEST_F(AboutScreensTest, WithTheServiceStoppedTopicListsSaySo)
{
    // Stopped before any screen exists, so even the request made on loading fails.
    server.stop();
    // Holds makers instead of finished screens, so each controller is created only when its turn
    // in the loop comes.
    const std::function<TopicPageListViewController*()> screens[] = {[] { return new gengxinViewController(); },
                                                                     [] { return new AdviceerViewController(); }};
    for (const auto& make : screens) {
        TopicPageListViewController* list = show(make());
        SCOPED_TRACE(list->title().toStdString());
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return LoadFailureNotice::textIn(list->myServiceTableView) == "网络连接失败，请稍后重试"; }));
        // The failure also has to take down the progress display; one left over would stay on top
        // of the notice.
        ASSERT_TRUE(testsupport::waitUntil([&] { return plat::ProgressHUD::HUDForView(list->view()) == nullptr; }));
    }
    EXPECT_TRUE(plat::snapshot(window.get()).save(screenshotFolder() + "/settings_help_offline.png"));
}

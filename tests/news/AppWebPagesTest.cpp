// The app web page (back walks the page's history, 关闭 leaves) and the
// puzzle-games page.
#include "AppCentreTest.h"

#include "news/WebViewController.h"
#include "news/gameWebViewController.h"

#include "tests/support/DesktopBoxes.h"
#include "tests/support/WebPages.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"

using testsupport::StandInReply;
using testsupport::waitUntil;

namespace {

// Makes a small HTML page whose title serves as both document title and heading, since %1 stands
// twice. The link keeps the fixed id `next`, which followLink() and the alert test look up.
// Nothing is escaped: a quote in `next` would end the href, and markup in `title` would become
// part of the page. A relative `next` resolves against the page's own folder, so "b.html" on
// /a.html leads to /b.html.
QByteArray pageWithLink(const QString& title, const QString& next)
{
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset='utf-8'><title>%1</title></head>"
                          "<body><h2>%1</h2><p><a id='next' href='%2'>下一页</a></p></body></html>")
        .arg(title, next)
        .toUtf8();
}

} // namespace

// Pages are pushed above a plain `root`, so "the page has left" is checked as `root` being on top
// of `nav` again. showTab() is not called here, so `tab` and `tabs` stay null and row() cannot be
// used.
class AppWebPagesTest : public AppCentreTest {
protected:
    void SetUp() override
    {
        // Must come first: it points the server settings at the loopback servers and creates the
        // window that is dereferenced below.
        AppCentreTest::SetUp();
        root = new plat::ViewController();
        root->setTitle(QStringLiteral("学习"));
        nav = appsupport::showInNavigation(*window, root);
    }

    plat::ViewController* root = nullptr;
};

TEST_F(AppWebPagesTest, BackWalksThePagesHistoryAndCloseLeavesAtOnce)
{
    // The three pages link in a ring, a to b to c to a, so there is a link to follow wherever the
    // test stands.
    terminal.on("GET", "/a.html", StandInReply::text(pageWithLink("第一页", "b.html"), "text/html; charset=utf-8"));
    terminal.on("GET", "/b.html", StandInReply::text(pageWithLink("第二页", "c.html"), "text/html; charset=utf-8"));
    terminal.on("GET", "/c.html", StandInReply::text(pageWithLink("第三页", "a.html"), "text/html; charset=utf-8"));

    auto* page = new WebViewController();
    page->appName = QStringLiteral("作业助手");
    page->actionUrl = terminal.serverAddress() + "/a.html?userid=4711&usertype=1";
    nav->pushViewController(page, true);
    EXPECT_EQ(page->title(), "作业助手");
    EXPECT_EQ(page->view()->backgroundColor(), QColor(255, 255, 255));
    const QList<plat::BarButtonItem*> left = page->navigationItem()->leftBarButtonItems();
    // Three items sit on the left: the back button comes first, then a view 1 wide and 30 high.
    ASSERT_EQ(left.size(), 3);
    EXPECT_EQ(left[0]->customView(), page->backButton());
    EXPECT_EQ(page->backButton()->frame().size(), QSize(25, 25));
    EXPECT_EQ(left[1]->customView()->size(), QSize(1, 30));
    EXPECT_EQ(page->closeButton()->currentTitle(), "关闭");
    EXPECT_EQ(page->currentWebView(), page->currentWebView()) << "made once";
    EXPECT_EQ(page->currentWebView()->frame(), page->view()->rect());

    plat::WebView* web = page->currentWebView();
    ASSERT_TRUE(testsupport::waitForPage(web, "/a.html"));
    const auto first = terminal.requestsTo("/a.html");
    // Counted before any link is followed, so it covers the opening load alone: one GET, with the
    // query passed on unchanged.
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first.first().method, "GET");
    EXPECT_EQ(first.first().query, "userid=4711&usertype=1");
    ASSERT_TRUE(followLink(web, "next", "/b.html"));
    ASSERT_TRUE(followLink(web, "next", "/c.html"));

    // Back twice walks the history; the page stays.
    ASSERT_TRUE(page->backButton()->tap());
    // Each step back is waited for before the next tap; otherwise the second tap could meet a
    // navigation still under way.
    ASSERT_TRUE(testsupport::waitForPage(web, "/b.html"));
    ASSERT_TRUE(page->backButton()->tap());
    ASSERT_TRUE(testsupport::waitForPage(web, "/a.html"));
    EXPECT_EQ(nav->topViewController(), page);
    // After a, b, c and two steps back the page stands on its first entry, with nothing left to go
    // back to.
    EXPECT_FALSE(web->canGoBack());

    // Forward again, then 关闭 leaves whatever the history.
    ASSERT_TRUE(followLink(web, "next", "/b.html"));
    ASSERT_TRUE(page->closeButton()->tap());
    EXPECT_EQ(nav->topViewController(), root);
}

// The looping page never returns from its script, so back and close have to work without any
// answer from the page.
TEST_F(AppWebPagesTest, APageRaisingAlertsInALoopLeavesBackAndCloseWorking)
{
    testsupport::DesktopBoxes boxes;
    terminal.on("GET", "/a.html", StandInReply::text(pageWithLink("第一页", "loop.html"), "text/html; charset=utf-8"));
    // The timeout starts the loop in a task of its own after the load event. alert() blocks the
    // script until it is dismissed, and the loop then raises the next one.
    terminal.on("GET", "/loop.html",
                StandInReply::text(R"(<!DOCTYPE html><html><head><meta charset="utf-8"></head><body><script>
addEventListener('load', () => setTimeout(() => { while (true) alert('恭喜你获得了一份礼物！'); }, 0));
</script></body></html>)",
                                   "text/html; charset=utf-8"));
    auto* page = new WebViewController(terminal.serverAddress() + "/a.html?userid=4711&usertype=1");
    page->appName = QStringLiteral("作业助手");
    nav->pushViewController(page, true);
    plat::WebView* web = page->currentWebView();
    // Goes from /a.html to the first alert, so the caller must already be on that page or on its
    // way there. followLink() does not fit, because it ends by waiting for the target page; here
    // the script dialog is the sign of arrival. A failed ASSERT leaves only the lambda, not the
    // test.
    auto toLoop = [&] {
        ASSERT_TRUE(testsupport::waitForPage(web, "/a.html"));
        // A finger on the link (the page that loads never answers a script).
        ASSERT_TRUE(waitUntilDrawn(web));
        const QVariantList box = testsupport::evaluate(web, "(() => { const r = document.getElementById('next')"
                                                            ".getBoundingClientRect(); return [r.x + 5, r.y + 5]; })()")
                                     .toList();
        ASSERT_EQ(box.size(), 2);
        ASSERT_TRUE(web->tapAt(QPoint(box[0].toInt(), box[1].toInt())));
        ASSERT_TRUE(waitUntil([&] { return web->scriptDialog() != nullptr; }, 10000))
            << boxes.shown.join("\n").toStdString();
        EXPECT_EQ(web->scriptDialog()->message(), "恭喜你获得了一份礼物！");
    };

    // Back goes back to the page before while the alerts keep coming.
    toLoop();
    const QImage picture = plat::snapshot(window.get());
    EXPECT_TRUE(picture.save(testsupport::screenshotFolder() + "/app_web_page_script_dialog.png"));
    ASSERT_TRUE(page->backButton()->tap());
    ASSERT_TRUE(testsupport::waitForPage(web, "/a.html"));
    // The dialog must go with the page that raised it, not stay over /a.html.
    EXPECT_EQ(web->scriptDialog(), nullptr);
    EXPECT_EQ(nav->topViewController(), page);

    // 关闭 leaves.
    toLoop();
    ASSERT_TRUE(page->closeButton()->tap());
    EXPECT_EQ(nav->topViewController(), root);
    // Lets the closed page finish going away first, so a box raised during that time would still
    // be seen by the check below. The alerts belong in scriptDialog(), never in `boxes.shown`.
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_TRUE(boxes.shown.isEmpty()) << boxes.shown.join("\n").toStdString();
}

TEST_F(AppWebPagesTest, APageWithoutAddressIsEmptyAndATokenIsPosted)
{
    // No address: an empty page whose back and close still leave.
    auto* empty = new WebViewController();
    nav->pushViewController(empty, false);
    // Waiting for idle gives the zero below its meaning: a request sent late would have been
    // counted.
    ASSERT_TRUE(testsupport::waitForHttpIdle());
    EXPECT_TRUE(empty->currentWebView()->url().isEmpty());
    EXPECT_EQ(terminal.requestCount(), 0);
    // With no history behind it, back leaves the page instead of walking back.
    ASSERT_TRUE(empty->backButton()->tap());
    EXPECT_EQ(nav->topViewController(), root);
    auto* closing = new WebViewController(QStringLiteral("不是地址"));
    nav->pushViewController(closing, false);
    ASSERT_TRUE(closing->closeButton()->tap());
    EXPECT_EQ(nav->topViewController(), root);

    // A token goes as a form post, escaped throughout.
    terminal.on("POST", "/open.html",
                StandInReply::text(pageWithLink("已登录", "open.html"), "text/html; charset=utf-8"));
    auto* withToken = new WebViewController(terminal.serverAddress() + "/open.html");
    // Set before the push, so it is there when the page loads; with a token the address is
    // requested by POST instead of GET. The value mixes characters that matter in a form body,
    // such as + and =, with text outside ASCII.
    withToken->appToken = QStringLiteral("a+b/c=~!令牌");
    nav->pushViewController(withToken, false);
    const std::optional<testsupport::StandInRequest> post = terminal.waitForRequest("/open.html");
    ASSERT_TRUE(post.has_value());
    EXPECT_EQ(post->method, "POST");
    // Traced: + gives %2B, / gives %2F, = gives %3D, ~ gives %7E and ! gives %21, while 令 and 牌
    // become their three UTF-8 bytes each. The letters stay as they are. Left bare, the + would be
    // read back as a space.
    EXPECT_EQ(post->body, "appToken=a%2Bb%2Fc%3D%7E%21%E4%BB%A4%E7%89%8C");
    EXPECT_EQ(post->field("appToken"), "a+b/c=~!令牌");
    ASSERT_TRUE(testsupport::waitForPage(withToken->currentWebView(), "/open.html"));
}

TEST_F(AppWebPagesTest, GamesPageLoadsFromTheTerminalServerAndBackLeaves)
{
    terminal.on("GET", "/classSpace/game/index.jsp",
                StandInReply::text(pageWithLink("益智游戏", "index.jsp"), "text/html; charset=utf-8"));
    // The page takes no address: it builds its own from the server settings that the base SetUp()
    // pointed at `terminal`.
    auto* games = new gameWebViewController();
    nav->pushViewController(games, true);
    EXPECT_EQ(games->title(), "益智游戏");
    EXPECT_EQ(games->view()->backgroundColor(), QColor(231, 231, 231));
    EXPECT_EQ(games->webView()->frame(), games->view()->rect());
    ASSERT_TRUE(testsupport::waitForPage(games->webView(), "/classSpace/game/index.jsp"));
    // first() needs at least one recorded request, which the wait for the page above ensures.
    EXPECT_EQ(terminal.requestsTo("/classSpace/game/index.jsp").first().method, "GET");
    ASSERT_TRUE(games->navigationItem()->leftBarButtonItem()->tap());
    EXPECT_EQ(nav->topViewController(), root);
}

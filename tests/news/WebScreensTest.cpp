#include "NewsScreenTest.h"
#include "news/ServiceWebViewController.h"
#include "news/inwebViewController.h"
#include "news/newWebViewController.h"
#include "tests/support/WebPages.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WebView.h"
#include "tests/support/Waits.h"

using testsupport::StandInReply;

namespace {

// A Chinese notice whose script rewrites its title and a paragraph.
const QByteArray kNotice = R"(<!DOCTYPE html><html><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width"><title>原来的标题</title>
<style>body{margin:12px;font:16px sans-serif;color:#222;background:#fff} h1{font-size:20px;margin:0 0 8px}</style></head>
<body><h1>家长会通知</h1><p id="p">脚本没有运行</p>
<p>本周五下午三点在三年级二班教室召开家长会，请各位家长准时参加。</p>
<script>document.title = '学校通知'; document.getElementById('p').textContent = '脚本已运行：欢迎阅读 😀';</script>
</body></html>)";

const char kScriptParagraph[] = "document.getElementById('p').textContent";

} // namespace

class WebScreensTest : public NewsScreenTest {
protected:
    void SetUp() override
    {
        NewsScreenTest::SetUp();
        server.on("GET", "/notice.html", StandInReply::text(kNotice, "text/html; charset=utf-8"));
    }
    // The page is the notice, its script has run, and it is drawn.
    void expectNotice(plat::WebView* web)
    {
        ASSERT_TRUE(testsupport::waitForPage(web, "/notice.html"));
        EXPECT_EQ(web->pageTitle(), QStringLiteral("学校通知"));
        EXPECT_EQ(testsupport::evaluate(web, kScriptParagraph).toString(), QStringLiteral("脚本已运行：欢迎阅读 😀"));
        // The engine draws a while after the script ran, later on a busy
        // machine: the heading on the window tells that it has.
        EXPECT_TRUE(testsupport::waitUntil(
            [&] { return testsupport::darkPixels(plat::snapshot(window.get()), QRect(12, 64, 200, 40)) > 50; }, 15000));
    }
};

TEST_F(WebScreensTest, NewWebPageShowsThePageUnderItsBarAndClosesTheWayItWasOpened)
{
    // Presented (as the pushed-news history does): the page under the app's
    // bar; back dismisses it.
    auto* page = new newWebViewController();
    page->webUrl = address("/notice.html");
    page->subTitle = QStringLiteral("通知");
    page->setModalTransitionStyle(plat::ViewController::ModalTransitionStyle::CrossDissolve);
    root->presentViewController(page, true);
    EXPECT_EQ(page->topBar()->frame(), QRect(0, 0, 320, 64));
    EXPECT_EQ(page->topBar()->backgroundColor(), QColor(96, 205, 246));
    EXPECT_EQ(page->backButton()->frame(), QRect(12, 22, 40, 40));
    EXPECT_EQ(page->titleLabel()->frame(), QRect(50, 35, 220, 20));
    EXPECT_EQ(page->titleLabel()->text(), QStringLiteral("通知"));
    EXPECT_EQ(page->view()->backgroundColor(), QColor(231, 231, 231));
    EXPECT_EQ(page->webView()->frame(), QRect(0, 64, 320, 504));
    expectNotice(page->webView());
    const QImage picture = savePicture("news_new_web_view.png");
    EXPECT_GT(testsupport::darkPixels(picture, QRect(12, 64, 200, 40)), 50); // the page's heading

    // The address is read once: changing it afterwards loads nothing.
    page->webUrl = address("/other.html");
    ASSERT_TRUE(page->backButton()->tap());
    EXPECT_EQ(root->presentedViewController(), nullptr);

    // Pushed (as the chat screen does): the platform bar hides while it
    // shows and comes back when it goes; back pops it. A text that is no
    // address leaves the page blank.
    auto* pushed = new newWebViewController();
    pushed->webUrl = address("/新闻 页.html");
    pushed->subTitle = QStringLiteral("超长的标题超长的标题超长的标题超长的标题 😀");
    nav->pushViewController(pushed, true);
    EXPECT_TRUE(nav->isNavigationBarHidden());
    ASSERT_TRUE(testsupport::waitForIdle());
    EXPECT_TRUE(pushed->webView()->url().isEmpty());
    EXPECT_TRUE(testsupport::pageText(pushed->webView()).isEmpty());
    savePicture("news_new_web_view_blank.png");
    ASSERT_TRUE(pushed->backButton()->tap());
    EXPECT_EQ(nav->topViewController(), root);
    EXPECT_FALSE(nav->isNavigationBarHidden());

    // Pushed onto a stack that was itself presented: back takes the whole
    // stack away.
    auto* presentedStack = new basenavigationViewController(new plat::ViewController());
    root->presentViewController(presentedStack, false);
    auto* inStack = new newWebViewController();
    presentedStack->pushViewController(inStack, false);
    ASSERT_TRUE(inStack->backButton()->tap());
    EXPECT_EQ(root->presentedViewController(), nullptr);

    for (const auto& request : server.requests())
        EXPECT_EQ(request.path, "/notice.html");
}

TEST_F(WebScreensTest, NoticePageLoadsUnderThePlatformBarAndPops)
{
    auto* page = new ServiceWebViewController();
    page->webUrl = address("/notice.html");
    page->titlenName = QStringLiteral("寒假安全须知");
    nav->pushViewController(page, true);
    EXPECT_EQ(page->title(), QStringLiteral("寒假安全须知"));
    EXPECT_EQ(page->navigationItem()->title(), QStringLiteral("寒假安全须知"));
    EXPECT_FALSE(nav->isNavigationBarHidden());
    EXPECT_EQ(page->view()->backgroundColor(), QColor(231, 231, 231));
    auto* back = qobject_cast<plat::Button*>(page->navigationItem()->leftBarButtonItem()->customView());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->frame().size(), QSize(25, 25));
    EXPECT_EQ(page->webView()->frame(), page->view()->rect());
    EXPECT_EQ(page->view()->height(), 568 - 64);
    expectNotice(page->webView());
    const QImage picture = savePicture("news_service_web_view.png");
    EXPECT_GT(testsupport::darkPixels(picture, QRect(12, 64, 200, 40)), 50);
    ASSERT_TRUE(page->navigationItem()->leftBarButtonItem()->tap());
    EXPECT_EQ(nav->topViewController(), root);

    // An empty title shows an empty title; a page that cannot load shows
    // the web view's own notice, once.
    auto* failing = new ServiceWebViewController();
    failing->webUrl = QStringLiteral("http://127.0.0.1:%1/notice.html").arg(closedPort());
    nav->pushViewController(failing, false);
    EXPECT_EQ(failing->navigationItem()->title(), QString());
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return testsupport::shownNotices(failing->webView()).contains(QStringLiteral("网页无法打开")); }, 10000));
    EXPECT_EQ(
        testsupport::shownNotices(failing->webView()),
        (QStringList{QStringLiteral("网页无法打开"), QStringLiteral("无法连接到服务器"), QStringLiteral("重试")}));
    savePicture("news_service_web_view_failed.png");
}

TEST_F(WebScreensTest, BannerPageIsTheRootOfAPresentedStackAndBackDismissesIt)
{
    // As the conversation list opens a banner's link.
    auto* page = new inwebViewController();
    page->url = address("/notice.html");
    auto* stack = new basenavigationViewController(page);
    root->presentViewController(stack, true);
    EXPECT_EQ(page->title(), QStringLiteral("资讯"));
    ASSERT_NE(page->inweb(), nullptr);
    // Laid out for the 568-point screen, then kept to the screen's own area
    // below the bar, so the page's foot stays within reach.
    EXPECT_EQ(page->inweb()->frame(), page->view()->rect());
    EXPECT_EQ(page->inweb()->width(), 320);
    auto* back = qobject_cast<plat::Button*>(page->navigationItem()->leftBarButtonItem()->customView());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->frame().size(), QSize(25, 25));
    expectNotice(page->inweb());
    const QImage picture = savePicture("news_inweb_view.png");
    EXPECT_GT(testsupport::darkPixels(picture, QRect(12, 64, 200, 40)), 50);
    ASSERT_TRUE(page->navigationItem()->leftBarButtonItem()->tap());
    EXPECT_EQ(root->presentedViewController(), nullptr);

    // Without an address the page stays empty and asks for nothing.
    server.clearRequests();
    auto* empty = new inwebViewController();
    root->presentViewController(new basenavigationViewController(empty), false);
    ASSERT_TRUE(testsupport::waitForIdle());
    EXPECT_TRUE(empty->inweb()->url().isEmpty());
    EXPECT_EQ(server.requestCount(), 0);
}

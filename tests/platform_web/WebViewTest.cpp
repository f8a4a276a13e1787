#include "platform/ui/WebView.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/AppTest.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/Screenshots.h"
#include "tests/support/Waits.h"
#include "tests/support/WebPages.h"

#include <memory>

using plat::WebView;
using plat::WebViewDelegate;
using testsupport::HttpStandIn;
using testsupport::StandInReply;

namespace {

using Nav = WebViewDelegate::NavigationType;

// Notes every delegate call; refuses addresses whose path it is told to.
struct Recorder : WebViewDelegate {
    // Start, finish and fail share one list, so a test can compare their order as well as their
    // counts.
    QStringList calls;
    // Holds the path without host or query, in order and with repeats: /page appears first as
    // Other and later as BackForward.
    QList<QPair<QString, Nav>> asked;
    QString refusedPath;
    QString lastError;
    bool shouldStartLoadWithRequest(WebView*, const QUrl& url, Nav type) override
    {
        // Logged before the answer is given, so a refused address is in the list too; the wait for
        // /blocked relies on that.
        asked << qMakePair(url.path(), type);
        return url.path() != refusedPath;
    }
    void webViewDidStartLoad(WebView*) override { calls << "start"; }
    void webViewDidFinishLoad(WebView*) override { calls << "finish"; }
    void didFailLoadWithError(WebView*, const QString& error) override
    {
        calls << "fail";
        lastError = error;
    }
    // Path and type must match in the same entry. The log is searched from its start, so a true
    // answer does not tell a second visit from the first.
    bool askedFor(const QString& path, Nav type) const { return asked.contains(qMakePair(path, type)); }
};

// A page whose script writes its title and a paragraph, with links.
const QByteArray kScriptedPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>原来的标题</title>
<style>body{margin:0;font:16px sans-serif} a{display:block;height:40px;line-height:40px}</style></head>
<body><p id="p">脚本还没运行</p>
<a id="next" href="/next">下一页</a><a id="blocked" href="/blocked">不许去</a><a id="blank" href="/blank" target="_blank">新窗口</a>
<script>document.title = '脚本写的标题'; document.getElementById('p').textContent = '脚本写的段落 😀';</script>
</body></html>)";

// Where an element of the page lies, in the web view's coordinates.
QRect elementRect(WebView* web, const QString& id)
{
    // The script's array of four numbers arrives as a list. Anything else, as when no element has
    // the id and the script throws, gives an empty rectangle, which the caller checks before
    // tapping.
    const QVariantList r = testsupport::evaluate(web, QStringLiteral("(() => { const r = document.getElementById('%1')"
                                                                     ".getBoundingClientRect();"
                                                                     " return [r.x, r.y, r.width, r.height]; })()")
                                                          .arg(id))
                               .toList();
    return r.size() == 4 ? QRect(r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt()) : QRect();
}

// A script's click on a link, once the script that asks for it has answered
// (the page it runs in may go away with the click).
void clickLater(WebView* web, const QString& id)
{
    // A timer's callback runs after the current script has ended, even with a delay of 0; the
    // trailing true is the value evaluate gets back.
    testsupport::evaluate(web,
                          QStringLiteral("setTimeout(() => document.getElementById('%1').click(), 0); true").arg(id));
}

} // namespace

class WebViewTest : public testsupport::AppTest {};

// One view goes through the whole sequence, so the order matters: the history steps need /page and
// /next loaded in that order, and the tallies at the end cover the loads before them.
TEST_F(WebViewTest, RunsScriptsLoadsTappedLinksInPlaceWalksTheHistoryAndPostsForms)
{
    HttpStandIn server;
    server.on("GET", "/page", StandInReply::text(kScriptedPage, "text/html; charset=utf-8"));
    server.on("GET", "/next",
              StandInReply::text("<html><head><title>第二页</title></head><body>第二页</body></html>",
                                 "text/html; charset=utf-8"));
    server.on("GET", "/blank", StandInReply::text("<html><body>同一个视图</body></html>", "text/html; charset=utf-8"));
    server.on("POST", "/form", StandInReply::text("<html><body>收到了</body></html>", "text/html; charset=utf-8"));
    const QString base = server.serverAddress();

    // Declared before the window and so destroyed after it: the delegate is still alive while the
    // window is torn down.
    Recorder recorder;
    plat::Window window;
    auto* root = new plat::ViewController();
    window.setRootViewController(root);
    window.makeKeyAndVisible();
    auto* web = new WebView(root->view()->rect(), root->view());
    web->setDelegate(&recorder);

    // An address that is not one loads nothing and asks nobody.
    web->loadRequest(QUrl());
    EXPECT_TRUE(recorder.asked.isEmpty());
    EXPECT_FALSE(web->isLoading());

    web->loadRequest(QUrl(base + "/page"));
    ASSERT_TRUE(testsupport::waitForPage(web, "/page"));
    EXPECT_EQ(web->pageTitle(), QStringLiteral("脚本写的标题"));
    EXPECT_EQ(testsupport::evaluate(web, "document.getElementById('p').textContent").toString(),
              QStringLiteral("脚本写的段落 😀"));
    EXPECT_TRUE(recorder.askedFor("/page", Nav::Other));
    // The exact list also shows that the empty address above started nothing.
    EXPECT_EQ(recorder.calls, (QStringList{"start", "finish"}));
    EXPECT_FALSE(web->canGoBack());

    // The page as it is drawn: the script's paragraph is there in ink.
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return testsupport::darkPixels(plat::snapshot(&window), QRect(0, 0, 200, 40)) > 50; }));
    // The body has no margin and the paragraph has the default one of 16 pixels, so its line of
    // text falls within the top 40 pixels that are counted.
    const QImage picture = plat::snapshot(&window);
    EXPECT_TRUE(picture.save(testsupport::screenshotFolder() + "/web_view_page.png"));
    EXPECT_GT(testsupport::darkPixels(picture, QRect(0, 0, 200, 40)), 50);

    // A finger on a link: the next page loads in the same view.
    const QRect link = elementRect(web, "next");
    ASSERT_FALSE(link.isEmpty());
    // The page's style makes a link a block 40 pixels high across the full width, so its centre
    // hits the link even where there is no text.
    ASSERT_TRUE(web->tapAt(link.center()));
    ASSERT_TRUE(testsupport::waitForPage(web, "/next"));
    EXPECT_EQ(web->pageTitle(), QStringLiteral("第二页"));
    EXPECT_TRUE(recorder.askedFor("/next", Nav::LinkClicked));

    // Back walks the history (the script runs again), forward comes back.
    ASSERT_TRUE(web->canGoBack());
    // The history is now /page, /next with the second one current: there is a page behind and none
    // ahead. Going back turns this round.
    EXPECT_FALSE(web->canGoForward());
    web->goBack();
    ASSERT_TRUE(testsupport::waitForPage(web, "/page"));
    EXPECT_EQ(web->pageTitle(), QStringLiteral("脚本写的标题"));
    // The first visit to /page was logged as Other, so this entry can only come from the step
    // back.
    EXPECT_TRUE(recorder.askedFor("/page", Nav::BackForward));
    ASSERT_TRUE(web->canGoForward());
    web->goForward();
    ASSERT_TRUE(testsupport::waitForPage(web, "/next"));
    // The links clicked next are on /page, so the view has to return there first.
    web->goBack();
    ASSERT_TRUE(testsupport::waitForPage(web, "/page"));

    // A link the delegate refuses leaves the page as it is; one that wants a
    // new window loads here.
    recorder.refusedPath = "/blocked";
    clickLater(web, "blocked");
    // A refused link brings no new page to wait for, so the wait is for the delegate's question.
    // Draining the queue then lets pending work run before the address is checked; otherwise a
    // wrongly started load could be missed.
    ASSERT_TRUE(testsupport::waitUntil([&] { return recorder.askedFor("/blocked", Nav::LinkClicked); }));
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_EQ(web->url().path(), "/page");
    EXPECT_TRUE(recorder.askedFor("/blocked", Nav::LinkClicked));
    clickLater(web, "blank");
    // The refused path is still /blocked, so the delegate lets /blank through.
    ASSERT_TRUE(testsupport::waitForPage(web, "/blank"));
    EXPECT_EQ(testsupport::pageText(web), QStringLiteral("同一个视图"));

    // A form's POST: the body and its type reach the server as given.
    const QByteArray body = "appToken=%E4%BB%A4%E7%89%8C%2B1&x=1";
    web->loadRequest(
        plat::WebRequest{QUrl(base + "/form"), "POST", body, {{"Content-Type", "application/x-www-form-urlencoded"}}});
    ASSERT_TRUE(testsupport::waitForPage(web, "/form"));
    EXPECT_EQ(testsupport::pageText(web), QStringLiteral("收到了"));
    QList<testsupport::StandInRequest> posts;
    for (const auto& request : server.requests())
        if (request.path == "/form")
            posts << request;
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].method, "POST");
    EXPECT_EQ(posts[0].body, body);
    // The escapes are the UTF-8 bytes of 令牌, and %2B is a plus sign. In a form a bare + means a
    // space, so getting "令牌+1" shows that the escapes were not undone on the way.
    EXPECT_EQ(posts[0].field("appToken"), QStringLiteral("令牌+1"));
    for (const auto& request : server.requests())
        EXPECT_NE(request.path, "/blocked");
    // Every load that started ended once, the refused one as a failure.
    EXPECT_EQ(recorder.calls.count("start"), recorder.calls.count("finish") + recorder.calls.count("fail"));
    // The loads are /page, /next, back, forward, back, /blocked, /blank and /form: with seven
    // finishes and this one failure, the starts must come to eight.
    EXPECT_EQ(recorder.calls.count("fail"), 1);
}

TEST_F(WebViewTest, APageThatCannotLoadShowsOurChineseNoticeAndRetryLoadsItAgain)
{
    quint16 closedPort = 0;
    {
        HttpStandIn gone;
        closedPort = gone.port();
    }
    Recorder recorder;
    WebView web(QRect(0, 0, 320, 480));
    web.setDelegate(&recorder);
    web.show();
    web.loadRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/page").arg(closedPort)));
    ASSERT_TRUE(testsupport::waitUntil([&] { return recorder.calls.contains("fail"); }, 10000));
    EXPECT_EQ(recorder.calls, (QStringList{"start", "fail"}));
    EXPECT_FALSE(recorder.lastError.isEmpty());
    EXPECT_FALSE(web.isLoading());
    // Our notice, not the engine's English page.
    ASSERT_TRUE(testsupport::drainMainQueue());
    // The middle line depends on how the load failed: a refused connection here, a server that
    // hung up further down.
    EXPECT_EQ(testsupport::shownNotices(&web), (QStringList{"网页无法打开", "无法连接到服务器", "重试"}));
    ASSERT_NE(testsupport::shownButton(&web, "重试"), nullptr);
    // Reads the document beneath the notice, since the engine's own error page could still be
    // there, hidden from view.
    const QString engineText = testsupport::pageText(&web);
    EXPECT_FALSE(engineText.contains("127.0.0.1") || engineText.contains("refused")) << engineText.toStdString();
    const QImage picture = web.grab().toImage();
    EXPECT_TRUE(picture.save(testsupport::screenshotFolder() + "/web_view_load_failed.png"));
    EXPECT_GT(testsupport::darkPixels(picture, picture.rect()), 100);
    // The point is the centre of the 320 by 480 view.
    EXPECT_FALSE(web.tapAt(QPoint(160, 240))) << "the notice covers the page";

    // An app page's form: the server hangs up once, then answers. "重试"
    // sends the same form again and the page replaces the notice.
    HttpStandIn server;
    // The replies are used up in order. If the form were sent again without the tap, it would take
    // the second reply and the wait for a failure would not be met.
    server.on("POST", "/app",
              QList{StandInReply::closeWithoutAnswer(),
                    StandInReply::text("<html><body>应用首页</body></html>", "text/html; charset=utf-8")});
    const QByteArray body = "appToken=%E4%BB%A4%E7%89%8C";
    // The list still holds the first load's "fail"; without clearing it, the next wait would end
    // at once.
    recorder.calls.clear();
    web.loadRequest(plat::WebRequest{
        QUrl(server.serverAddress() + "/app"), "POST", body, {{"Content-Type", "application/x-www-form-urlencoded"}}});
    ASSERT_TRUE(testsupport::waitUntil([&] { return recorder.calls.contains("fail"); }, 10000));
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_EQ(testsupport::shownNotices(&web), (QStringList{"网页无法打开", "服务器出错，未能返回网页", "重试"}));
    plat::Button* retry = testsupport::shownButton(&web, "重试");
    ASSERT_NE(retry, nullptr);
    ASSERT_TRUE(retry->tap());
    ASSERT_TRUE(testsupport::waitForPage(&web, "/app"));
    EXPECT_EQ(testsupport::pageText(&web), "应用首页");
    EXPECT_TRUE(testsupport::shownNotices(&web).isEmpty());
    const auto posts = server.requestsTo("/app");
    // The request that got no answer counts as well, so index 1 is the one sent by the retry
    // button. Its method and body show that the form was repeated, not just its address fetched.
    ASSERT_EQ(posts.size(), 2);
    EXPECT_EQ(posts[1].method, "POST");
    EXPECT_EQ(posts[1].body, body);
}

TEST_F(WebViewTest, APageWiderAndTallerThanThePhoneShowsNoScrollBars)
{
    HttpStandIn server;
    // 900 by 3000 pixels overflows the 320 by 480 view in both directions, so either bar would
    // have a reason to appear.
    server.on("GET", "/article",
              StandInReply::text(
                  R"(<!DOCTYPE html><html><body style="margin:0"><div style="width:900px;height:3000px;background:#ddd">
推送的文章</div></body></html>)",
                  "text/html; charset=utf-8"));
    WebView web(QRect(0, 0, 320, 480));
    web.show();
    web.loadRequest(QUrl(server.serverAddress() + "/article"));
    ASSERT_TRUE(testsupport::waitForPage(&web, "/article"));
    // A scroll bar takes its width from the page's room: the room left is
    // the whole view.
    const QVariantList room = testsupport::evaluate(&web, "[window.innerWidth, document.documentElement.clientWidth,"
                                                          " window.innerHeight, document.documentElement.clientHeight]")
                                  .toList();
    ASSERT_EQ(room.size(), 4);
    // innerWidth includes a scroll bar and clientWidth leaves it out: a bar 15 pixels wide would
    // give 320 against 305. A vertical bar costs width and a horizontal one height, hence the
    // crosswise messages.
    EXPECT_EQ(room[1].toInt(), room[0].toInt()) << "a vertical scroll bar";
    EXPECT_EQ(room[3].toInt(), room[2].toInt()) << "a horizontal scroll bar";
    // A finished load may not be painted yet, so the picture is saved only once there is ink in
    // it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return testsupport::darkPixels(web.grab().toImage(), web.rect()) > 20; }));
    EXPECT_TRUE(web.grab().toImage().save(testsupport::screenshotFolder() + "/web_view_wide_article.png"));
}

TEST_F(WebViewTest, APageThatNamesNoCharsetIsReadAsUtf8)
{
    HttpStandIn server;
    // Neither the content type nor the page names a charset. Read as a single-byte charset, the
    // three bytes of 第 would come out as three characters and the text would differ.
    server.on("GET", "/bare", StandInReply::text("<html><body>第5页 😀</body></html>", "text/html"));
    WebView web(QRect(0, 0, 320, 480));
    web.show();
    web.loadRequest(QUrl(server.serverAddress() + "/bare"));
    ASSERT_TRUE(testsupport::waitForPage(&web, "/bare"));
    EXPECT_EQ(testsupport::pageText(&web), QStringLiteral("第5页 😀"));
}

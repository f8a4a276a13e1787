// A page's script dialogs (alert, confirm, prompt, the question before a
// page is left), raised by pages that mean well and by one that raises them
// in a loop.
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "tests/support/AppTest.h"
#include "tests/support/DesktopBoxes.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/Screenshots.h"
#include "tests/support/Waits.h"
#include "tests/support/WebPages.h"

#include <QPointer>

using plat::WebView;
using testsupport::DesktopBoxes;
using testsupport::HttpStandIn;
using testsupport::StandInReply;

namespace {

// A page that raises alerts in a loop once it has loaded, writing how far it
// got into its title.
const QByteArray kLoopingPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>0</title></head>
<body><p>作业提醒</p><script>
addEventListener('load', () => setTimeout(() => {
  let n = 0;
  while (true) { n++; document.title = String(n); alert('第' + n + '次提醒：请按时交作业'); }
}, 0));
</script></body></html>)";

const QByteArray kQuietPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>安静</title></head>
<body style="margin:0"><div id="area" style="height:300px">填写表格</div></body></html>)";

// How many alerts the looping page has raised (its title).
int raised(WebView* web)
{
    return web->pageTitle().toInt();
}

// The page's dialog on screen as "message|buttons".
QString shownDialog(WebView* web)
{
    plat::AlertView* dialog = web->scriptDialog();
    if (!dialog || !dialog->isVisible())
        return QStringLiteral("<none>");
    QStringList buttons;
    for (int i = 0; i < dialog->numberOfButtons(); ++i)
        buttons << dialog->buttonTitleAtIndex(i);
    return dialog->title() + dialog->message() + "|" + buttons.join(",");
}

// The screen of an app page: a bar with "关闭" over the web view; 关闭 lets
// the web view go, as leaving the screen does.
struct WebScreen {
    plat::Window window;
    plat::ViewController* root = new plat::ViewController();
    plat::Button* close = nullptr;
    QPointer<WebView> web;

    WebScreen()
    {
        window.setRootViewController(root);
        window.makeKeyAndVisible();
        close = new plat::Button(plat::Button::Type::System, root->view());
        close->setFrame(QRect(0, 0, 60, 44));
        close->setTitle(QStringLiteral("关闭"));
        close->addTarget([this] {
            if (web)
                web->deleteLater();
        });
        const QRect below = root->view()->rect().adjusted(0, 44, 0, 0);
        web = new WebView(below, root->view());
        web->show();
    }
};

} // namespace

class WebViewDialogsTest : public testsupport::AppTest {};

TEST_F(WebViewDialogsTest, APageLoopingAlertsShowsAFewInTheAppAndTheScreenClosesWhileTheyKeepComing)
{
    DesktopBoxes boxes;
    HttpStandIn server;
    server.on("GET", "/loop", StandInReply::text(kLoopingPage, "text/html; charset=utf-8"));
    WebScreen screen;
    WebView* web = screen.web;
    web->loadRequest(QUrl(server.serverAddress() + "/loop?userid=4711"));

    // The first alert shows over the page, in the app's style, without the
    // page's address or the user in it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return web->scriptDialog() != nullptr; }, 10000))
        << boxes.shown.join("\n").toStdString();
    EXPECT_EQ(shownDialog(web), QStringLiteral("第1次提醒：请按时交作业|确定"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return raised(web) >= 10; }, 10000))
        << "the page goes on without waiting for the user";
    const QImage picture = plat::snapshot(&screen.window);
    EXPECT_TRUE(picture.save(testsupport::screenshotFolder() + "/web_view_script_dialog.png"));
    const QRect panel = web->scriptDialog()->geometry().translated(web->pos());
    EXPECT_TRUE(screen.window.rect().contains(panel));

    // A few are shown in turn; then the page raises no more, while its loop
    // goes on.
    EXPECT_TRUE(web->scriptDialog()->clickButtonAtIndex(0));
    EXPECT_EQ(shownDialog(web), QStringLiteral("第2次提醒：请按时交作业|确定"));
    EXPECT_TRUE(web->scriptDialog()->clickButtonAtIndex(0));
    EXPECT_EQ(shownDialog(web), QStringLiteral("第3次提醒：请按时交作业|确定"));
    EXPECT_TRUE(web->scriptDialog()->clickButtonAtIndex(0));
    const int afterThird = raised(web);
    ASSERT_TRUE(testsupport::waitUntil([&] { return raised(web) >= afterThird + 10; }, 10000));
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_EQ(shownDialog(web), "<none>");

    // Loaded again by the user, the page may raise dialogs again; 关闭 works
    // while one is up and the page keeps raising them.
    web->reload();
    ASSERT_TRUE(testsupport::waitUntil([&] { return shownDialog(web).startsWith("第1次"); }, 10000));
    ASSERT_TRUE(screen.close->tap());
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen.web.isNull(); }));
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_TRUE(boxes.shown.isEmpty()) << boxes.shown.join("\n").toStdString();
}

TEST_F(WebViewDialogsTest, QuestionsAreShownAndTakenAsDeclinedAndAPageIsLeftWhateverItAsks)
{
    DesktopBoxes boxes;
    HttpStandIn server;
    server.on("GET", "/form", StandInReply::text(kQuietPage, "text/html; charset=utf-8"));
    server.on("GET", "/next", StandInReply::text(kQuietPage, "text/html; charset=utf-8"));
    WebScreen screen;
    WebView* web = screen.web;
    web->loadRequest(QUrl(server.serverAddress() + "/form"));
    ASSERT_TRUE(testsupport::waitForPage(web, "/form"));

    // What the script gets at once, and what the user sees.
    const struct {
        QString script;
        QVariant answer;
        QString shown;
    } cases[] = {
        {"alert('已保存') === undefined", true, "已保存|确定"},
        {"confirm('确定删除这条通知吗？')", false, "确定删除这条通知吗？|确定"},
        {"prompt('请输入孩子的姓名', '小明') === null", true, "请输入孩子的姓名|确定"},
        {"alert('很长的通知'.repeat(100)) === undefined", true, QString("很长的通知").repeated(40) + "…|确定"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script.toStdString());
        EXPECT_EQ(testsupport::evaluate(web, c.script), c.answer);
        ASSERT_TRUE(testsupport::drainMainQueue());
        EXPECT_EQ(shownDialog(web), c.shown);
        ASSERT_NE(web->scriptDialog(), nullptr);
        EXPECT_TRUE(web->scriptDialog()->clickButtonAtIndex(0));
        EXPECT_EQ(shownDialog(web), "<none>");
    }

    // A page that asks before it is left, once the user has touched it: the
    // user's next page loads and nothing asks.
    ASSERT_TRUE(
        testsupport::evaluate(
            web, "addEventListener('beforeunload', e => { e.preventDefault(); e.returnValue = '还没保存'; }); true")
            .toBool());
    ASSERT_TRUE(web->tapAt(QPoint(100, 100)));
    web->loadRequest(QUrl(server.serverAddress() + "/next"));
    ASSERT_TRUE(testsupport::waitForPage(web, "/next"));
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_EQ(shownDialog(web), "<none>");
    EXPECT_TRUE(boxes.shown.isEmpty()) << boxes.shown.join("\n").toStdString();
}

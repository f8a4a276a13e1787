// The app centre on the local stand-in of the service (tools/standin): a
// parent opens the homework web app from the 学习 tab, follows two links,
// goes back twice and closes it, and the service has counted the launch.
// The puzzle-games page loads from the service's terminal server.
#include "AppCentreTest.h"

#include "news/WebViewController.h"
#include "news/gameWebViewController.h"

#include "tests/appsupport/LocalService.h"
#include "tests/support/OpensslTool.h"
#include "tests/support/WebPages.h"

#include <QUrlQuery>

#include "app/base/ZELKEncrypt.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/RemoteImageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Snapshot.h"

using testsupport::waitUntil;

class AppCentreThroughStandinTest : public AppCentreTest {
protected:
    void SetUp() override
    {
        AppCentreTest::SetUp();
        ASSERT_TRUE(service.start()) << service.output().constData();
    }

    plat::Button* tile(int tag) const
    {
        for (plat::Button* button : tab->topScrollView->findChildren<plat::Button*>(Qt::FindDirectChildrenOnly))
            if (button->tag() == tag)
                return button;
        return nullptr;
    }
    // Waits until every icon of the tab has arrived.
    bool iconsLoaded() const
    {
        return waitUntil(
            [&] {
                for (auto* icon : tab->view()->findChildren<plat::RemoteImageView*>())
                    if (icon->isLoading())
                        return false;
                return true;
            },
            10000);
    }

    appsupport::LocalService service;
};

TEST_F(AppCentreThroughStandinTest, AParentOpensAWebAppFollowsTwoLinksGoesBackTwiceAndClosesIt)
{
    // The login page keeps the typed account, a parent's chat id.
    vari_ziduSettingInfo::getInstance().setUsername("limingjz");
    ASSERT_FALSE(appsupport::signIn("limingjz").isEmpty());
    showTab();
    ASSERT_EQ(tab->recommendAppArray.size(), 3);
    QStringList names;
    for (const appItem& item : tab->appDataArray)
        names << item.appname;
    EXPECT_EQ(names, (QStringList{"成长档案", "阅读打卡", "课程表", "家长课堂"}));
    EXPECT_EQ(row(1)->downloadBtn->currentTitle(), "下载") << "no program claims the reading app's scheme";
    ASSERT_TRUE(iconsLoaded());
    savePicture("app_centre_tab_standin.png");

    // The homework app, the first recommended tile.
    const appItem homework = tab->recommendAppArray.first();
    ASSERT_EQ(homework.appname, "作业助手");
    ASSERT_TRUE(tile(1)->tap());
    auto* page = qobject_cast<WebViewController*>(nav->topViewController());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(tabs->isTabBarHidden());
    plat::WebView* web = page->currentWebView();
    ASSERT_TRUE(testsupport::waitForPage(web, "/apps/homework/index.html"));
    // The parent's id, enciphered as openssl does it, reached the app whole:
    // it greets the parent by name.
    const QByteArray cipher = testsupport::opensslEnc("aes-128-cbc", true, kTelAESKey, kTelAESVector, true, "limingjz");
    EXPECT_EQ(QUrlQuery(web->url()).queryItemValue("userid", QUrl::FullyDecoded),
              QString::fromLatin1(testsupport::opensslBase64(cipher)));
    EXPECT_EQ(QUrlQuery(web->url()).queryItemValue("usertype"), "3");
    ASSERT_TRUE(waitUntil([&] {
        return testsupport::evaluate(web, "document.getElementById('hello').textContent")
               == QStringLiteral("欢迎，李明家长！");
    }));
    ASSERT_TRUE(waitUntilDrawn(web));
    savePicture("app_centre_web_app.png");

    // Two links on, two steps back.
    ASSERT_TRUE(followLink(web, "today", "/apps/homework/today.html"));
    EXPECT_EQ(web->pageTitle(), "今日作业");
    ASSERT_TRUE(followLink(web, "mistakes", "/apps/homework/mistakes.html"));
    EXPECT_EQ(web->pageTitle(), "错题本");
    ASSERT_TRUE(page->backButton()->tap());
    ASSERT_TRUE(testsupport::waitForPage(web, "/apps/homework/today.html"));
    ASSERT_TRUE(page->backButton()->tap());
    ASSERT_TRUE(testsupport::waitForPage(web, "/apps/homework/index.html"));
    EXPECT_EQ(nav->topViewController(), page);

    // 关闭: the tab again, which asks for the list anew; the launch counted.
    ASSERT_TRUE(page->closeButton()->tap());
    ASSERT_TRUE(waitUntil([&] { return nav->topViewController() == tab; }));
    EXPECT_FALSE(tabs->isTabBarHidden());
    ASSERT_TRUE(testsupport::waitForHttpIdle());
    ASSERT_FALSE(tab->recommendAppArray.isEmpty());
    EXPECT_EQ(tab->recommendAppArray.first().hit, homework.hit + 1);
}

TEST_F(AppCentreThroughStandinTest, ThePuzzleGamesPageComesFromTheTerminalServer)
{
    ASSERT_FALSE(appsupport::signIn("wanglaoshi").isEmpty());
    auto* root = new plat::ViewController();
    root->setTitle(QStringLiteral("学习"));
    nav = appsupport::showInNavigation(*window, root);
    auto* games = new gameWebViewController();
    nav->pushViewController(games, true);
    plat::WebView* web = games->webView();
    ASSERT_TRUE(testsupport::waitForPage(web, "/classSpace/game/index.jsp"));
    EXPECT_EQ(web->pageTitle(), "益智游戏");
    ASSERT_TRUE(waitUntilDrawn(web));
    const QImage unguessed = plat::snapshot(window.get());
    testsupport::evaluate(web, "document.getElementById('guess').value = 50; check(); true");
    const QString answer = testsupport::evaluate(web, "document.getElementById('answer').textContent").toString();
    EXPECT_TRUE(QStringList({"再大一点", "再小一点", "猜对了 🎉"}).contains(answer)) << answer.toStdString();
    // The web engine hands its frames over on its own time: wait until the
    // answer line on screen shows the guess.
    const QRect line(0, 195, 320, 40);
    ASSERT_TRUE(waitUntil([&] { return plat::snapshot(window.get()).copy(line) != unguessed.copy(line); }, 10000));
    savePicture("app_centre_game_page.png");
    ASSERT_TRUE(games->navigationItem()->leftBarButtonItem()->tap());
    EXPECT_EQ(nav->topViewController(), root);
}

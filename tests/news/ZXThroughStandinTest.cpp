// The news reader on the local stand-in of the service (tools/standin),
// opened as the login page opens it, before any sign-in: a reader opens a
// topic and an article with its picture; with the service stopped, the
// same topic and article open again from the disk cache.
#include "NewsScreenTest.h"

#include "news/ZXContentViewController.h"
#include "news/ZXListViewController.h"
#include "news/ZXMainViewController.h"

#include "tests/appsupport/LocalService.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"

using testsupport::waitForIdle;

class ZXThroughStandinTest : public NewsScreenTest {
protected:
    void SetUp() override
    {
        NewsScreenTest::SetUp();
        ASSERT_TRUE(service.start()) << service.output().constData();
    }

    // Opens the first tile's list, then its first article; answers what the
    // article page showed.
    struct Read {
        int rows = 0;
        QString firstTitle;
        QString articleTitle;
        QString text;
        bool picture = false;
    };
    Read readFirstArticle(plat::NavigationController* stack, ZXMainViewController* home)
    {
        Read read;
        EXPECT_TRUE(home->gridView()->tapItemAtIndexPath({0, 0}));
        EXPECT_TRUE(waitForIdle());
        auto* list = qobject_cast<ZXListViewController*>(stack->topViewController());
        if (!list)
            return read;
        read.rows = list->tableView()->numberOfRowsInSection(0);
        if (read.rows == 0)
            return read;
        read.firstTitle = list->tableView()->cellForRowAtIndexPath({0, 0})->textLabel()->text();
        EXPECT_TRUE(list->tableView()->tapRowAtIndexPath({0, 0}));
        EXPECT_TRUE(waitForIdle());
        auto* article = qobject_cast<ZXContentViewController*>(stack->topViewController());
        if (!article)
            return read;
        read.articleTitle = article->titleLabel()->text();
        read.text = article->textView()->text();
        read.picture = !article->imageViews().isEmpty() && !article->imageViews().first()->image().isNull();
        return read;
    }
    void backToHome(plat::NavigationController* stack)
    {
        stack->popToRootViewControllerAnimated(false);
        EXPECT_TRUE(waitForIdle());
    }

    appsupport::LocalService service;
};

TEST_F(ZXThroughStandinTest, AnArticleReadOnlineOpensAgainFromTheCacheWithTheServiceStopped)
{
    auto* home = new ZXMainViewController();
    auto* stack = new plat::NavigationController(home);
    stack->setNavigationBarHidden(true);
    root->presentViewController(stack, false);
    ASSERT_TRUE(waitForIdle());
    ASSERT_TRUE(home->topicModel()) << "the service's topic list arrived";
    EXPECT_EQ(home->topicModel()->msglist.size(), 8);

    const Read online = readFirstArticle(stack, home);
    EXPECT_EQ(online.rows, 5) << "父母课堂 holds five articles";
    EXPECT_EQ(online.firstTitle, "如何培养孩子的阅读习惯");
    EXPECT_EQ(online.articleTitle, online.firstTitle);
    EXPECT_TRUE(online.text.contains("本报讯"));
    EXPECT_FALSE(online.text.contains("&nbsp;"));
    EXPECT_TRUE(online.picture);
    savePicture("news_article_standin.png");
    backToHome(stack);

    ASSERT_TRUE(service.stop());
    const Read offline = readFirstArticle(stack, home);
    EXPECT_EQ(offline.rows, 5);
    EXPECT_EQ(offline.firstTitle, online.firstTitle);
    EXPECT_EQ(offline.articleTitle, online.articleTitle);
    EXPECT_EQ(offline.text, online.text);
    savePicture("news_article_offline.png");

    // An article never read has only its row's title offline.
    stack->popViewControllerAnimated(false);
    ASSERT_TRUE(waitForIdle());
    auto* list = qobject_cast<ZXListViewController*>(stack->topViewController());
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->tableView()->tapRowAtIndexPath({0, 1}));
    ASSERT_TRUE(waitForIdle());
    auto* unread = qobject_cast<ZXContentViewController*>(stack->topViewController());
    ASSERT_NE(unread, nullptr);
    EXPECT_EQ(unread->titleLabel()->text(), "孩子沉迷手机怎么办");
    EXPECT_TRUE(unread->textView()->text().isEmpty());

    // Back on the home, its back button closes the presented stack.
    backToHome(stack);
    home->backPage();
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

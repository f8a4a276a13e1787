#include "news/PhotoBrowserController.h"
#include "news/TNewsViewController.h"
#include "news/newWebViewController.h"

#include "tests/appsupport/ScreenTest.h"
#include "tests/support/Waits.h"

#include "app/base/NotificationKeys.h"
#include "app/screens/LoadFailureNotice.h"
#include "app/screens/SpeCommonTableView.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshFooter.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/RemoteImageView.h"

#include <QBuffer>
#include <QImage>
#include <QJsonDocument>
#include <QPainter>

using testsupport::StandInReply;
using testsupport::waitUntil;

namespace {

QByteArray png(QColor color)
{
    QImage image(160, 90, QImage::Format_RGB32);
    image.fill(color);
    QPainter(&image).fillRect(QRect(40, 20, 80, 50), color.darker(150));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The picture address cycles through the three pictures that SetUp serves, while the page address
// keeps n itself: entry 7 has p/1.png and page/7.html.
QVariantMap entry(const QString& base, int n, const QString& title, const QString& summary = QString())
{
    return {{"fileurl", base + QStringLiteral("p/%1.png").arg(n % 3)},
            {"title", title},
            {"weburl", base + QStringLiteral("page/%1.html").arg(n)},
            {"summary", summary},
            {"extra", "ignored"}};
}

// Id and type are variants so that a record can carry them as JSON numbers or as texts; the
// history below mixes both.
QVariantMap record(const QVariant& id, const QVariant& type, const QVariantList& entries)
{
    return {{"id", id}, {"msgtype", type}, {"create_date", "2026-12-12 08:30"}, {"messageList", entries}};
}

QByteArray reply(const QVariantList& list)
{
    return QJsonDocument::fromVariant(QVariantMap{{"result", 1}, {"desc", ""}, {"list", list}}).toJson();
}

} // namespace

class PushedNewsTest : public appsupport::ScreenTest {
protected:
    // The base class goes first because the server is used right after it. The pictures are
    // registered under 0, 1 and 2, the remainders that entry() can give, with the hues 60, 150 and
    // 240.
    void SetUp() override
    {
        ScreenTest::SetUp();
        signInAsParent();
        for (int i = 0; i < 3; ++i)
            server.on("GET", QStringLiteral("/p/%1.png").arg(i),
                      StandInReply::text(png(QColor::fromHsv(60 + i * 90, 120, 220)), "image/png"));
        root = new plat::ViewController();
        root->setTitle(QStringLiteral("消息"));
        show(root);
    }

    // Every layout, with the cases that draw nothing mixed in.
    QVariantList mixedHistory() const
    {
        // The tests address these records by row: 0 is the article, 1 and 2 are groups, 3 is the
        // text notice, 4 the picture, and 5 to 7 draw nothing. Moving or adding a record means
        // changing the rows and the counts of 8 in the tests.
        const QString base = server.baseUrl();
        return {
            record(11, 1,
                   {entry(base, 1, "寒假安全教育告家长书",
                          "寒假将至，请家长做好孩子的安全教育，注意防火、防溺水、交通安全。")}),
            record("12", "2",
                   {entry(base, 2, "期末考试安排公布"), entry(base, 3, "各年级期末复习建议 📚"),
                    entry(base, 4, "寒假作业布置说明：语文、数学、英语三科作业清单与完成要求")}),
            record(13, "2", {entry(base, 5, "只有一篇的组图")}),
            record(14, 3, {entry(base, 6, "", "明天停课一天。")}),
            record(15, "4", {entry(base, 7, "校园雪景")}),
            record(16, "5", {entry(base, 8, "五")}),
            record(17, "9", {entry(base, 9, "未知")}),
            record(18, "1", {}),
        };
    }

    TNewsViewController* open()
    {
        news = SpeRefreshAndLoadViewController::create<TNewsViewController>(plat::TableViewStyle::Plain, true, true,
                                                                            false);
        nav->pushViewController(news, false);
        return news;
    }
    // Waits until the n-th history request was answered and shown.
    testsupport::StandInRequest handled(int n)
    {
        // n counts from 1 and runs through the whole test. A fatal assertion is not possible in a
        // function that returns a value, so a missing request is reported here and value() then
        // yields an empty one.
        EXPECT_TRUE(server.waitForCommandHandled("iclass_push_history", n)) << n;
        return server.requestsOf("iclass_push_history").value(n - 1);
    }
    TNewsViewCell* cell(int row) { return qobject_cast<TNewsViewCell*>(news->cellAt(row)); }
    void pullUp() { news->tableView->_footer->beginRefreshing(); }
    void pullDown() { news->tableView->_header->beginRefreshing(); }

    plat::ViewController* root = nullptr;
    TNewsViewController* news = nullptr;
};

TEST_F(PushedNewsTest, PullUpsAskFromTheNewestForOnePageMoreEachTime)
{
    server.onCommand("iclass_push_history", StandInReply::json(reply(mixedHistory())));
    open();
    EXPECT_EQ(news->title(), QStringLiteral("新闻资讯"));
    struct Step {
        bool up;
        QString pageSize;
    };
    // A pull-down does not take the pull-ups back to the first page.
    const QList<Step> steps{{false, "10"}, {true, "20"}, {true, "30"}, {false, "10"}, {true, "40"}};
    // Step 0 is the request that opening the screen makes, so no pull starts there. The last step
    // asks for 40, one page over the 30 of step 2, though step 3 asked for 10 in between.
    for (int i = 0; i < steps.size(); ++i) {
        if (i > 0)
            steps[i].up ? pullUp() : pullDown();
        const auto request = handled(i + 1);
        // A msgId of 0 goes with every step: a pull-up does not continue from the last record but
        // fetches a longer list from the top.
        EXPECT_EQ(request.field("msgId"), "0") << i;
        EXPECT_EQ(request.field("page_size"), steps[i].pageSize) << i;
        EXPECT_EQ(request.field("sub_id"), "1");
        EXPECT_FALSE(request.field("origin").isEmpty());
        EXPECT_FALSE(news->tableView->_footer->isRefreshing());
        EXPECT_FALSE(news->tableView->_header->isRefreshing());
        // The server gives the same eight records each time. Appending them would make 16 rows
        // after the second reply, so the 8 shows that a reply replaces the list.
        EXPECT_EQ(news->tableView->numberOfRowsInSection(0), 8);
    }
    // A failed pull-up keeps the list and stops its footer.
    server.onCommand("iclass_push_history", StandInReply::closeWithoutAnswer());
    pullUp();
    // Five steps have been answered, so the dropped one is request 6.
    handled(6);
    EXPECT_EQ(news->dataArray.size(), 8);
    EXPECT_FALSE(news->tableView->_footer->isRefreshing());
}

TEST_F(PushedNewsTest, EachTypeDrawsItsCardAndRecordsWithoutACardTakeNoRoom)
{
    server.onCommand("iclass_push_history", StandInReply::json(reply(mixedHistory())));
    open();
    handled(1);
    // Records without a card are kept in the array, so row numbers and array indexes agree.
    ASSERT_EQ(news->dataArray.size(), 8);
    EXPECT_EQ(news->dataArray[0].msgtype, "1"); // a number reads as its text
    EXPECT_EQ(news->dataArray[0].newsId, "11");

    // One article: title, picture, summary, "查看全部"; 8 below the card.
    TNewsViewCell* article = cell(0);
    EXPECT_EQ(article->dateLabel()->frame(), QRect(100, 20, 120, 24));
    EXPECT_EQ(article->dateLabel()->text(), "2026-12-12 08:30");
    EXPECT_EQ(article->card()->frame().topLeft(), QPoint(15, 54));
    EXPECT_EQ(article->card()->width(), 290);
    EXPECT_EQ(article->titleLabel()->frame(), QRect(10, 10, 270, 30));
    EXPECT_EQ(article->picture()->frame(), QRect(10, 48, 270, 150));
    // The title ends at 40 and the picture starts 8 lower; it ends at 198, and another 8 give 206.
    EXPECT_EQ(article->summaryLabel()->frame().top(), 206);
    EXPECT_GE(article->summaryLabel()->height(), 30);
    // QRect::bottom() is top + height - 1, hence the 1; the 8 is the gap under the card.
    EXPECT_EQ(article->cellheight, article->card()->frame().bottom() + 1 + 8);

    // A group: the big picture, then one 45-high row per further entry.
    TNewsViewCell* group = cell(1);
    ASSERT_EQ(group->buttons().size(), 3);
    EXPECT_EQ(group->buttons()[1]->frame(), QRect(0, 168, 290, 45));
    // The rows start at 168 and 213 and end at 258; with the 8 below them the card is 266 high and
    // the cell 54 + 266 + 8 = 328.
    EXPECT_EQ(group->card()->height(), 168 + 2 * 45 + 8);
    EXPECT_EQ(group->cellheight, 54 + group->card()->height() + 8);
    // With one entry the card ends 8 below the picture.
    EXPECT_EQ(cell(2)->card()->height(), 168);

    // A short text notice is 40 high, and its row ends at the card.
    TNewsViewCell* text = cell(3);
    EXPECT_EQ(text->summaryLabel()->frame().topLeft(), QPoint(10, 10));
    EXPECT_EQ(text->summaryLabel()->height(), 40);
    // The card is 10 + 40 + 8 = 58 high and starts at 54. The 8 that follows the article and the
    // group is not added here.
    EXPECT_EQ(text->cellheight, 54 + 58);
    // A picture: 10 below it the card ends.
    EXPECT_EQ(cell(4)->card()->height(), 170);

    // Types 5 and unknown, and a record without entries, take no height.
    for (int row : {5, 6, 7}) {
        // The cell's own figure and the table's row are both checked, since a cell of no height
        // would still leave a gap if the table used another height.
        EXPECT_EQ(cell(row)->cellheight, 0) << row;
        EXPECT_EQ(news->tableView->rectForRowAtIndexPath(plat::IndexPath::forRow(row, 0)).height(), 0) << row;
    }
    EXPECT_EQ(news->tableView->rectForRowAtIndexPath(plat::IndexPath::forRow(0, 0)).height(), int(article->cellheight));

    ASSERT_TRUE(waitUntil([&] { return !article->picture()->isLoading() && !group->picture()->isLoading(); }));
    news->tableView->setContentOffset(QPoint(0, 0));
    testsupport::drainMainQueue();
    EXPECT_TRUE(savePicture("news_pushed_history"));
    news->tableView->scrollToRowAtIndexPath(plat::IndexPath::forRow(1, 0), plat::TableViewScrollPosition::Top, false);
    news->tableView->layoutIfNeeded();
    // Cells are fetched by row again after the scroll, not taken from the pointers above, which
    // may no longer stand for the rows in view.
    ASSERT_TRUE(waitUntil([&] { return !cell(1)->picture()->isLoading() && !cell(2)->picture()->isLoading(); }));
    EXPECT_TRUE(savePicture("news_pushed_history_group"));
    news->tableView->scrollToRowAtIndexPath(plat::IndexPath::forRow(3, 0), plat::TableViewScrollPosition::Top, false);
    news->tableView->layoutIfNeeded();
    ASSERT_TRUE(waitUntil([&] { return !cell(4)->picture()->isLoading(); }));
    EXPECT_TRUE(savePicture("news_pushed_history_text"));
}

TEST_F(PushedNewsTest, TapsOpenTheArticleOrThePictureAndCardsWithoutEntriesOpenNothing)
{
    server.onCommand("iclass_push_history", StandInReply::json(reply(mixedHistory())));
    open();
    handled(1);
    const QString base = server.baseUrl();
    auto presentedPage = [&]() { return qobject_cast<newWebViewController*>(news->presentedViewController()); };
    auto close = [&] {
        // The next step starts from a bare list, so the page is dismissed without animation and
        // the queue emptied.
        news->dismissViewControllerAnimated(false);
        testsupport::drainMainQueue();
    };

    ASSERT_TRUE(news->tableView->tapRowAtIndexPath(plat::IndexPath::forRow(0, 0)));
    ASSERT_NE(presentedPage(), nullptr);
    EXPECT_EQ(presentedPage()->webUrl, base + "page/1.html");
    EXPECT_EQ(presentedPage()->subTitle, QStringLiteral("寒假安全教育告家长书"));
    EXPECT_EQ(presentedPage()->modalTransitionStyle(), plat::ViewController::ModalTransitionStyle::CrossDissolve);
    close();

    // A group opens through its buttons: the second line opens entry 1.
    ASSERT_TRUE(news->tableView->tapRowAtIndexPath(plat::IndexPath::forRow(1, 0)));
    EXPECT_EQ(news->presentedViewController(), nullptr);
    ASSERT_TRUE(cell(1)->buttons()[1]->tap());
    ASSERT_NE(presentedPage(), nullptr);
    // Button 1 belongs to the second entry of the group, which was made with n = 3.
    EXPECT_EQ(presentedPage()->webUrl, base + "page/3.html");
    EXPECT_EQ(presentedPage()->subTitle, QStringLiteral("各年级期末复习建议 📚"));
    close();

    news->tableView->scrollToRowAtIndexPath(plat::IndexPath::forRow(4, 0), plat::TableViewScrollPosition::Top, false);
    ASSERT_TRUE(news->tableView->tapRowAtIndexPath(plat::IndexPath::forRow(4, 0)));
    auto* browser = qobject_cast<PhotoBrowserController*>(news->presentedViewController());
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->urlString, base + "p/1.png");
    EXPECT_EQ(browser->subTitle, QStringLiteral("图片信息"));
    close();

    // A text notice, and rows that drew nothing, open nothing.
    for (int row : {3, 7}) {
        // The handler is called directly because row 7 has no height to tap. That record also has
        // no entries, so taking its first one without a check would read outside the list.
        news->didSelectRowAtIndexPath(news->tableView, plat::IndexPath::forRow(row, 0));
        EXPECT_EQ(news->presentedViewController(), nullptr) << row;
    }
}

TEST_F(PushedNewsTest, AnEmptyHistoryShowsItsTextAndAFailureKeepsTheList)
{
    // The replies are used up in order: the opening gets the empty list, the two pull-downs the
    // other two.
    server.onCommand("iclass_push_history",
                     QList{StandInReply::json(R"({"result":1,"list":[]})"), StandInReply::json(reply(mixedHistory())),
                           StandInReply::json(R"({"result":0})")});
    open();
    handled(1);
    ASSERT_NE(news->remindLabel(), nullptr);
    EXPECT_EQ(news->tableView->backgroundView(), news->remindLabel());
    EXPECT_TRUE(news->remindLabel()->isVisible());
    EXPECT_EQ(news->remindLabel()->text(), QStringLiteral("亲！什么新闻资讯都没有哦！"));
    EXPECT_TRUE(news->remindLabel()->textAlignment() & Qt::AlignHCenter);
    EXPECT_TRUE(savePicture("news_pushed_history_empty"));

    pullDown();
    handled(2);
    EXPECT_EQ(news->tableView->backgroundView(), nullptr);
    EXPECT_FALSE(news->remindLabel()->isVisible());
    EXPECT_EQ(news->tableView->numberOfRowsInSection(0), 8);

    // A reply without `list` empties it; after a pull-down the text is back.
    pullDown();
    // Here a reply did arrive, so the eight rows go; with the connection closed and no answer, as
    // in the pull-up test, they stay.
    handled(3);
    EXPECT_EQ(news->tableView->numberOfRowsInSection(0), 0);
    EXPECT_EQ(news->tableView->backgroundView(), news->remindLabel());
}

TEST_F(PushedNewsTest, WithTheServiceStoppedTheHistorySaysSoAndKeepsItsCards)
{
    server.onCommand("iclass_push_history", StandInReply::json(reply(mixedHistory())));
    open();
    handled(1);
    ASSERT_EQ(news->tableView->numberOfRowsInSection(0), 8);
    server.stop();
    pullDown();
    // A stopped server handles no request, so the wait is on the message shown and not on a
    // request number.
    ASSERT_TRUE(waitUntil([&] { return shortMessages(news->view()).contains("网络连接失败，请稍后重试"); }));
    EXPECT_FALSE(news->tableView->_header->isRefreshing());
    EXPECT_EQ(news->tableView->numberOfRowsInSection(0), 8);
    EXPECT_NE(cell(0), nullptr);
    // The notice inside the table is for a list with no rows; with cards on view the short message
    // has to do.
    EXPECT_EQ(LoadFailureNotice::textIn(news->tableView), "");

    // Opened while the service is away.
    TNewsViewController* shown = news;
    open();
    ASSERT_NE(news, shown);
    ASSERT_TRUE(waitUntil([&] { return LoadFailureNotice::textIn(news->tableView) == "网络连接失败，请稍后重试"; }));
    EXPECT_FALSE(news->tableView->_header->isRefreshing());
    ASSERT_TRUE(waitUntil([&] { return shortMessages(news->view()).isEmpty(); }));
    EXPECT_TRUE(savePicture("news_pushed_history_offline"));
}

TEST_F(PushedNewsTest, BackClosesTheWayTheScreenWasOpened)
{
    server.onCommand("iclass_push_history", StandInReply::json(reply({})));
    // Pushed from the conversation list: back returns to its root.
    open();
    handled(1);
    EXPECT_FALSE(nav->isNavigationBarHidden());
    ASSERT_NE(news->navigationItem()->leftBarButtonItem(), nullptr);
    news->onBack();
    testsupport::drainMainQueue();
    EXPECT_EQ(nav->topViewController(), root);

    // Presented by the launch-from-push routing: back takes the presented
    // stack away and clears both flags.
    plat::UserDefaults& defaults = plat::UserDefaults::standard();
    // The launch flag is stored as "1" so that the "0" read after going back must have been
    // written in between.
    defaults.setObject(QStringLiteral("1"), QString::fromLatin1(KEY_LAUNCH_FROM_PUSH));
    defaults.setObject(QStringLiteral("0"), QString::fromLatin1(KEY_LAUNCH_FROM_PUSH_APPNOTRUNNING));
    // open() would push onto the shared stack; here the screen is the root of a stack of its own,
    // and that stack is presented.
    news = SpeRefreshAndLoadViewController::create<TNewsViewController>(plat::TableViewStyle::Plain, true, true, false);
    auto* stack = new plat::NavigationController(news);
    root->presentViewController(stack, false);
    handled(2);
    news->onBack();
    testsupport::drainMainQueue();
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(defaults.stringForKey(QString::fromLatin1(KEY_LAUNCH_FROM_PUSH)), "0");
    EXPECT_EQ(defaults.stringForKey(QString::fromLatin1(KEY_LAUNCH_FROM_PUSH_APPNOTRUNNING)), "0");
}

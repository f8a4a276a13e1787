// The news reader on a loopback content server: the home's tiles and
// subscriptions, a topic's pages with the city choice and the disk cache,
// and the article page.
#include "NewsScreenTest.h"

#include "news/FADiskCache.h"
#include "news/FALoadMoreTableViewFooter.h"
#include "news/ZXContentViewController.h"
#include "news/ZXListViewController.h"
#include "news/ZXMainViewController.h"
#include "news/ZXTile.h"
#include "news/ZXTileAddViewController.h"

#include "app/base/ServerConstants.h"
#include "app/screens/FAUtil.h"
#include "app/screens/LoadFailureNotice.h"
#include "tests/support/Alerts.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TableAlertView.h"
#include "platform/ui/TableViewCell.h"

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using testsupport::StandInReply;
using testsupport::waitForIdle;
using testsupport::waitUntil;

namespace {

const QString kList = QStringLiteral("/cms/client/gettopicinfolist");
const QString kDetail = QStringLiteral("/cms/client/getinfodetail");

// A page of `count` articles whose ids start at `first`.
StandInReply page(int count, int first = 1)
{
    // The ids run on from `first`: page(25, 26) gives 26 to 50 and page(4, 51) gives 51 to 54. The
    // reply carries no total, so a list can tell the last page only by its length.
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(QJsonObject{{"msg_id", QString::number(first + i)},
                                {"msg_title", QStringLiteral("第%1篇：家长会通知 📚").arg(first + i)},
                                {"msg_time", "2026-12-01 08:00"}});
    // `desc` is sent even though it is empty, because a reply without it is not accepted as a
    // list.
    return StandInReply::json(QJsonDocument(QJsonObject{{"result", 1}, {"desc", ""}, {"msglist", list}}).toJson());
}

// Reduces tiles to their titles. The add tile is stored without a `topic_title`, so it shows up as
// "+" and its position can be checked with the rest.
QStringList tileTitles(const QVariantList& tiles)
{
    QStringList titles;
    for (const QVariant& tile : tiles)
        titles << tile.toMap().value("topic_title", "+").toString();
    return titles;
}

} // namespace

class ZXScreensTest : public NewsScreenTest {
protected:
    void SetUp() override
    {
        NewsScreenTest::SetUp();
        qputenv("VARI_ZIDU_CONTENT_URL", server.serverAddress().toUtf8());
        ServerConstants::reload();
        // The home asks for the topics when it opens. This gives it a valid, empty answer, so the
        // built-in topics are what the tests see.
        server.onPath("/cms/client/gettopiclist/", StandInReply::json(R"({"result":1,"desc":"","msglist":[]})"));
    }
    void TearDown() override
    {
        qunsetenv("VARI_ZIDU_CONTENT_URL");
        NewsScreenTest::TearDown();
    }

    // The topic must be set before the push, since showing the list sends its first request.
    // Register the replies before calling this. The wait uses EXPECT because ASSERT cannot be used
    // in a function that returns a value.
    ZXListViewController* openList(int cid)
    {
        auto* list = new ZXListViewController();
        list->setCid(cid);
        list->setTitle(QStringLiteral("父母课堂"));
        nav->pushViewController(list, false);
        EXPECT_TRUE(waitForIdle());
        return list;
    }
    int rows(ZXListViewController* list) { return list->tableView()->numberOfRowsInSection(0); }
    // Collects the text of every HUD on the view, as more than one may be up at a time.
    static QStringList shortMessages(QWidget* view)
    {
        QStringList texts;
        for (plat::ProgressHUD* hud : plat::ProgressHUD::allHUDsForView(view))
            texts << hud->labelText();
        return texts;
    }
    // Scrolls the list to within the footer's reach of its bottom.
    void scrollNearBottom(ZXListViewController* list)
    {
        plat::TableView* table = list->tableView();
        // The true bottom is content height minus table height; this stops 100 points short of it.
        // With 1,100 points of content in a 504-point table the offset is 496.
        table->setContentOffset(QPoint(0, table->contentSize().height() - table->height() - 100));
    }
};

TEST_F(ZXScreensTest, TheHomeKeepsEachSubscriptionChangeUnderTheUsersKey)
{
    auto* home = new ZXMainViewController();
    nav->pushViewController(home, false);
    ASSERT_TRUE(waitForIdle());
    const QStringList defaults{"父母课堂", "健康顾问", "子女心声", "学子风采", "家长风采", "+"};
    EXPECT_EQ(tileTitles(home->tileInfoes()), defaults);
    // The key is the user's id followed by "subscribe_zixun". The defaults are written as soon as
    // the home has opened, without any change by the user.
    EXPECT_EQ(tileTitles(plat::UserDefaults::standard().objectForKey("(null)subscribe_zixun").toList()), defaults)
        << "before any sign-in the list is kept under (null)";
    const auto topics = server.waitForRequest("/cms/client/gettopiclist/", {{"keystring", ""}, {"site_id", "1000960"}});
    ASSERT_TRUE(topics);
    // The whole list of names is compared, so an extra field on the wire fails the test as surely
    // as a lost one.
    EXPECT_EQ(topics->fieldNames(), (QStringList{"keystring", "page_size", "pages", "site_id"})) << "no origin";
    savePicture("news_home.png");

    // The add tile opens the chooser: subscribed topics are ticked.
    plat::CollectionView* grid = home->gridView();
    // Five topics fill positions 0 to 4, which puts the add tile at 5.
    ASSERT_TRUE(grid->tapItemAtIndexPath({0, 5}));
    auto* add = qobject_cast<ZXTileAddViewController*>(nav->topViewController());
    ASSERT_NE(add, nullptr);
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(add->title(), "栏目选择");
    ASSERT_NE(add->subscribeButton(0), nullptr) << "新闻综合 is not subscribed";
    EXPECT_EQ(add->subscribeButton(5)->isHidden(), true) << "父母课堂 is";
    EXPECT_EQ(add->tableView()->cellForRowAtIndexPath({0, 5})->accessoryType(),
              plat::TableViewCellAccessoryType::Checkmark);
    savePicture("news_add_topics.png");
    ASSERT_TRUE(add->subscribeButton(0)->tap());
    EXPECT_TRUE(add->subscribeButton(0)->isHidden());
    EXPECT_EQ(add->tableView()->cellForRowAtIndexPath({0, 0})->accessoryType(),
              plat::TableViewCellAccessoryType::Checkmark);
    nav->popViewControllerAnimated(false);
    ASSERT_TRUE(waitForIdle());
    // Five defaults, the new topic and the add tile make seven. The grid must pick up the change
    // when the chooser is popped, without the home being rebuilt.
    EXPECT_EQ(grid->numberOfItemsInSection(0), 7);
    auto* newest = grid->cellForItemAtIndexPath({0, 5})->findChild<ZXTile*>();
    EXPECT_EQ(newest->titleLabel->text(), "新闻综合") << "just before the add tile";
    EXPECT_EQ(tileTitles(plat::UserDefaults::standard().objectForKey("(null)subscribe_zixun").toList()).value(5),
              "新闻综合");

    // A long press asks; "取消" keeps the tile, "确认" removes it.
    auto longPress = [&](int position) {
        // Looks the tile up on every call, because removing a topic shifts the others and cells
        // can be reused.
        auto* tile = grid->cellForItemAtIndexPath({0, position})->findChild<ZXTile*>();
        plat::LongPressGestureRecognizer* gesture = tile->longPressGesture;
        if (!gesture)
            return false;
        EXPECT_TRUE(gesture->touchDown());
        // The finger has to stay down until the recognizer fires; lifting it earlier would end the
        // press as a short touch.
        const bool began = waitUntil([&] { return gesture->recognized(); }, 5000);
        gesture->touchUp();
        return began;
    };
    ASSERT_TRUE(longPress(0));
    // The argument is the index of the button to press, 0 for "取消" and 1 for "确认". The text reads
    // title, message and buttons, and starts with a bar because the title is empty.
    EXPECT_EQ(testsupport::takeAlert(0), "|是否取消订阅父母课堂|取消,确认");
    EXPECT_EQ(grid->numberOfItemsInSection(0), 7);
    ASSERT_TRUE(longPress(0));
    EXPECT_EQ(testsupport::takeAlert(1), "|是否取消订阅父母课堂|取消,确认");
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(tileTitles(home->tileInfoes()).first(), "健康顾问");
    EXPECT_EQ(grid->numberOfItemsInSection(0), 6);

    // A long press on the add tile (its cell may have been a topic's) asks
    // nothing; cancelling everything leaves the add tile alone.
    if (grid->cellForItemAtIndexPath({0, 5})->findChild<ZXTile*>()->longPressGesture) {
        ASSERT_TRUE(longPress(5));
        EXPECT_EQ(testsupport::takeAlert(0), "<none>");
    }
    // Removing position 0 moves the next topic into its place, so the same position is pressed
    // until just the add tile is left. A press that is not recognized ends the test, so the loop
    // cannot spin on it.
    while (home->tileInfoes().size() > 1) {
        ASSERT_TRUE(longPress(0));
        EXPECT_TRUE(testsupport::takeAlert(1).startsWith("|是否取消订阅"));
        ASSERT_TRUE(waitForIdle());
    }
    // The add tile is stored along with the topics, so an emptied subscription is a list of one
    // and not a missing key. That is what keeps the defaults from coming back in the next home.
    EXPECT_EQ(plat::UserDefaults::standard().objectForKey("(null)subscribe_zixun"),
              (QVariantList{QVariantMap{{"Image", "topicgrid_add_n"}}}));

    // A new home reads the stored list; a tap on a topic opens its list.
    nav->popViewControllerAnimated(false);
    ASSERT_TRUE(waitForIdle());
    auto* again = new ZXMainViewController();
    // Checked before the push: the stored list is read on construction, not when the view appears.
    EXPECT_EQ(again->tileInfoes().size(), 1);
    EXPECT_TRUE(again->addTile(ZXMainViewController::allTableList().at(6).toMap()));
    // A topic without an id is refused, since there would be nothing to open or to look up by.
    EXPECT_FALSE(again->addTile({{"topic_title", "无编号"}}));
    EXPECT_TRUE(again->checkState(1000969));
    server.onPath(kList, page(3));
    nav->pushViewController(again, false);
    ASSERT_TRUE(waitForIdle());
    // The topic was added in front of the add tile, so it now has position 0.
    ASSERT_TRUE(again->gridView()->tapItemAtIndexPath({0, 0}));
    auto* list = qobject_cast<ZXListViewController*>(nav->topViewController());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->cid(), 1000969);
    EXPECT_EQ(list->title(), "健康顾问");
}

TEST_F(ZXScreensTest, AListPagesUntilAShortPageAndIsCachedPerTopicAndCity)
{
    // Two full pages of 25 and a short one of 4. A page shorter than the requested size is what
    // ends the paging.
    server.onPath(kList, QList{page(25), page(25, 26), page(4, 51)});
    ZXListViewController* list = openList(1000990);
    ASSERT_EQ(rows(list), 25);
    EXPECT_EQ(list->cityButton()->currentTitle(), "全省");
    const auto first = server.requestsTo(kList);
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first[0].fieldNames(), (QStringList{"page_size", "pages", "site_id", "topic_id"}))
        << "no city and no origin on the wire";
    EXPECT_EQ(first[0].field("pages"), "1");
    EXPECT_EQ(first[0].field("page_size"), "25");
    // The key is made of topic, city and page. 10 stands for "全省", so this entry is page 1 of
    // topic 1000990 for the whole province.
    EXPECT_TRUE(
        QFile::exists(FADiskCache::defaultCachePath() + "/" + FAUtil::md5ForString("gettopicinfolist_1000990_10_1")));
    EXPECT_EQ(list->tableView()->cellForRowAtIndexPath({0, 0})->textLabel()->text(), "第1篇：家长会通知 📚");
    savePicture("news_topic_list.png");

    // Near the bottom the footer shows it is loading and page 2 is asked for.
    list->tableView()->setContentOffset(QPoint(0, 100));
    // An offset of 100 is still far from the end of 25 rows, so scrolling alone must not start a
    // load.
    EXPECT_FALSE(list->footer()->isAnimating());
    scrollNearBottom(list);
    EXPECT_TRUE(list->footer()->isAnimating());
    EXPECT_FALSE(list->footer()->messageLabel()->isHidden());
    EXPECT_EQ(list->footer()->messageLabel()->text(), "正在加载");
    ASSERT_TRUE(server.waitForHandled(kList, {{"pages", "2"}}));
    EXPECT_EQ(rows(list), 50);
    scrollNearBottom(list);
    ASSERT_TRUE(server.waitForHandled(kList, {{"pages", "3"}}));
    // 25 + 25 + 4 rows: later pages are appended, not put in place of the earlier ones.
    EXPECT_EQ(rows(list), 54);
    EXPECT_EQ(list->currentPage(), 3);
    // The short page was the last: scrolling asks for nothing more.
    scrollNearBottom(list);
    // Going to the top and back approaches the bottom afresh, so the count below does not pass
    // merely because the offset stayed the same.
    list->tableView()->setContentOffset(QPoint(0, 0));
    scrollNearBottom(list);
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(server.requestsTo(kList).size(), 3);

    // A refresh that fails keeps what was shown.
    server.onPath(kList, StandInReply::text("", "text/plain", 502));
    list->refreshHeader()->beginRefreshing();
    // The count covers all requests to the path so far: three pages and this refresh.
    ASSERT_TRUE(server.waitForHandled(kList, {}, 4));
    // The rows drop from 54 to 25 because a refresh starts over at page 1, even when the cache
    // supplies it.
    EXPECT_EQ(rows(list), 25) << "the cached first page answers for the failed refresh";
    // Without this the cached page would answer again and the failure would not reach the list.
    FADiskCache::removeForKey("gettopicinfolist_1000990_10_1");
    list->refreshHeader()->beginRefreshing();
    ASSERT_TRUE(server.waitForHandled(kList, {}, 5));
    EXPECT_EQ(rows(list), 25) << "no cache: the list and its rows stay";
    EXPECT_FALSE(list->isLoading());
}

TEST_F(ZXScreensTest, WithTheServiceStoppedAListSaysSoAndKeepsItsRows)
{
    server.onPath(kList, page(25));
    ZXListViewController* list = openList(1000990);
    ASSERT_EQ(rows(list), 25);
    // The entry has to go before the refresh, or the cache would answer and no message would
    // appear.
    FADiskCache::removeForKey("gettopicinfolist_1000990_10_1");
    server.stop();
    list->refreshHeader()->beginRefreshing();
    ASSERT_TRUE(waitUntil([&] { return shortMessages(list->view()).contains("网络连接失败，请稍后重试"); }));
    EXPECT_EQ(rows(list), 25);
    EXPECT_FALSE(list->isLoading());
    // With rows on screen the failure is told in a passing HUD; the notice inside the table is for
    // a list with nothing to show, as in the next step.
    EXPECT_EQ(LoadFailureNotice::textIn(list->tableView()), "");

    // A topic never read, opened while the service is away.
    ZXListViewController* empty = openList(1000991);
    ASSERT_TRUE(waitUntil([&] { return LoadFailureNotice::textIn(empty->tableView()) == "网络连接失败，请稍后重试"; }));
    // Waits for the HUD to go, so the saved picture shows the lasting notice alone.
    ASSERT_TRUE(waitUntil([&] { return shortMessages(empty->view()).isEmpty(); }));
    savePicture("news_topic_list_offline.png");
}

TEST_F(ZXScreensTest, TheChosenCityIsKeptAndSelectsTheCachedCopy)
{
    // The replies differ in length, so the row count tells which copy is shown: 3 for the whole
    // province, 2 for the city.
    server.onPath(kList, QList{page(3), page(2, 10)});
    ZXListViewController* list = openList(1000967);
    ASSERT_EQ(rows(list), 3);

    list->tapCityButton();
    plat::TableAlertView* chooser = plat::TableAlertView::current();
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->title(), "选择城市");
    EXPECT_EQ(chooser->tableView()->numberOfRowsInSection(0), 17);
    savePicture("news_city_chooser.png");
    ASSERT_TRUE(chooser->tapRowAtIndexPath({0, 1}));
    ASSERT_TRUE(server.waitForHandled(kList, {}, 2));
    EXPECT_EQ(list->cityButton()->currentTitle(), "合肥");
    // The id and the name are stored together, so the next list can label its button and build its
    // cache key without asking the server.
    EXPECT_EQ(plat::UserDefaults::standard().objectForKey("zx_city"), (QVariantMap{{"ID", 11}, {"Name", "合肥"}}));
    // The city is not sent. It decides which cached copy is written and read, not what the server
    // is asked for.
    EXPECT_EQ(server.requestsTo(kList).last().fieldNames().contains("ID"), false);
    EXPECT_EQ(rows(list), 2);
    // Same topic and page as before, but with the city's id 11 where the whole province has 10.
    EXPECT_TRUE(QFile::exists(FADiskCache::pathForKey("gettopicinfolist_1000967_11_1")));

    // The same city again changes nothing.
    list->tapCityButton();
    ASSERT_TRUE(plat::TableAlertView::current()->tapRowAtIndexPath({0, 1}));
    ASSERT_TRUE(waitForIdle());
    // Choosing the city that was already chosen in this list sends no third request.
    EXPECT_EQ(server.requestsTo(kList).size(), 2);

    // The next list starts with 合肥, and offline shows that city's copy.
    server.onPath(kList, StandInReply::closeWithoutAnswer());
    ZXListViewController* next = openList(1000967);
    EXPECT_EQ(next->cityButton()->currentTitle(), "合肥");
    // Two rows prove the city's copy was used; the province's copy, also in the cache, would give
    // three.
    EXPECT_EQ(rows(next), 2);
    // A city restored from the defaults is chosen again once.
    next->tapCityButton();
    ASSERT_TRUE(plat::TableAlertView::current()->tapRowAtIndexPath({0, 1}));
    // The third request was the failed one made on opening. The fourth comes from the tap, because
    // a restored city does not yet count as chosen in this list.
    ASSERT_TRUE(server.waitForHandled(kList, {}, 4));
}

TEST_F(ZXScreensTest, AnArticleShowsItsTextAndPictureUnderTheTitle)
{
    struct Case {
        const char* name;
        QVariant image;
        bool picture;
    };
    // A path starting with "null" is completed from the server: "null/upload/a.jpg" is fetched as
    // "/cms/upload/a.jpg". A JSON null and an empty string both mean no picture.
    const QList<Case> cases{{"server path", "null/upload/a.jpg", true},
                            {"null", QVariant::fromValue(nullptr), false},
                            {"empty", "", false}};
    // Draws the PNG in memory at 300 by 200, the size the picture's frame is checked against
    // further down.
    const QByteArray photo = [] {
        QImage image(300, 200, QImage::Format_RGB32);
        image.fill(QColor(90, 160, 220));
        QByteArray data;
        QBuffer buffer(&data);
        image.save(&buffer, "PNG");
        return data;
    }();
    server.onPath("/cms/upload/a.jpg", StandInReply::text(photo, "image/png"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVariantMap reply{{"result", 1},
                          {"desc", ""},
                          {"info_title", "期末考试安排"},
                          {"info_time", "2026-12-10"},
                          {"info_content", "第一段&nbsp;&nbsp;两个空格。\n第二段。"},
                          {"info_image", c.image}};
        server.onPath(kDetail, StandInReply::json(QJsonDocument::fromVariant(reply).toJson()));
        // Each case opens the same article id, so without clearing, the wait below could be met by
        // the previous round's request.
        server.clearRequests();
        auto* article = new ZXContentViewController();
        // The row's title is deliberately long and differs from the one in the reply, so the label
        // shows which of the two is in use.
        article->setDict(ZXItem{QStringLiteral("1234"),
                                QStringLiteral("一个非常非常长的标题，需要两行才能放下，家长们请注意查看"),
                                QStringLiteral("2026-12-10")});
        nav->pushViewController(article, false);
        ASSERT_TRUE(server.waitForHandled(kDetail, {{"msg_id", "1234"}, {"site_id", "1000960"}}));
        ASSERT_TRUE(waitForIdle());
        EXPECT_EQ(article->title(), "详情");
        EXPECT_EQ(article->titleLabel()->text(), "期末考试安排");
        // The entities are decoded and the line break is kept, so the content is handled as text
        // and not shown as markup.
        EXPECT_EQ(article->textView()->text(), "第一段  两个空格。\n第二段。");
        EXPECT_TRUE(QFile::exists(FADiskCache::pathForKey("getinfodetail_1234")));
        const int line = article->sep1()->y();
        EXPECT_GT(article->titleLabel()->height(), 30) << "a two-line title grows its label";
        EXPECT_GT(line, article->titleLabel()->geometry().bottom());
        if (c.picture) {
            ASSERT_EQ(article->imageViews().size(), 1);
            plat::RemoteImageView* picture = article->imageViews().first();
            EXPECT_EQ(picture->imageURL().toString(), server.serverAddress() + "/cms/upload/a.jpg");
            EXPECT_EQ(picture->geometry(), QRect(10, line + 10, 300, 200));
            EXPECT_FALSE(picture->image().isNull());
            // 10 points of gap, 200 of picture and another 10 put the text 220 below the line.
            // Without a picture it starts 9 below.
            EXPECT_EQ(article->textView()->y(), line + 220);
            savePicture("news_article.png");
        } else {
            EXPECT_TRUE(article->imageViews().isEmpty());
            EXPECT_EQ(article->textView()->y(), line + 9);
        }
        // QRect::bottom() is top + height - 1, so the 1 is added to get the real lower edge. The
        // scroll area ends exactly where the text does.
        EXPECT_EQ(article->scrollView()->contentSize().height(), article->textView()->geometry().bottom() + 1);
        nav->popViewControllerAnimated(false);
        ASSERT_TRUE(waitForIdle());
    }

    // No id: nothing to ask for; the row's title stays.
    server.clearRequests();
    auto* bare = new ZXContentViewController();
    bare->setDict(ZXItem{std::nullopt, QStringLiteral("没有编号的文章"), std::nullopt});
    nav->pushViewController(bare, false);
    ASSERT_TRUE(waitForIdle());
    // An article without an id sends no detail request, so the title handed over by the list is
    // all the page has to show.
    EXPECT_EQ(server.requestsTo(kDetail).size(), 0);
    EXPECT_EQ(bare->titleLabel()->text(), "没有编号的文章");
}

TEST(ZXItemModelTest, ARepliesFieldsDecideWhetherItIsAList)
{
    // The count tells an accepted but empty list (0) from a reply that is refused altogether (-1).
    struct Case {
        const char* json;
        int items; // -1: no model
    };
    // An item may be an empty object and `result` may be a string. A missing `desc`, a `msglist`
    // that is not an array, one element that is not an object, or an array at the top refuses the
    // whole reply.
    const QList<Case> cases{
        {R"({"result":1,"desc":"","msglist":[{"msg_id":"7","msg_title":"标题"},{}]})", 2},
        {R"({"result":"1","desc":"ok","msglist":[]})", 0},
        {R"({"result":1,"msglist":[]})", -1},
        {R"({"result":1,"desc":"","msglist":{}})", -1},
        {R"({"result":1,"desc":"","msglist":[3]})", -1},
        {R"([{"result":1}])", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const std::optional<ZXItemModel> model = ZXItemModel::fromJSON(QJsonDocument::fromJson(c.json).toVariant());
        EXPECT_EQ(model ? int(model->msglist.size()) : -1, c.items);
    }
    // Single fields are treated more gently than the reply: the number 7 becomes the text "7", and
    // a title of the wrong type is left unset while the item itself survives.
    const std::optional<ZXItem> item = ZXItem::fromJSON(QVariantMap{{"msg_id", 7}, {"msg_title", QVariantList{}}});
    ASSERT_TRUE(item);
    EXPECT_EQ(item->msg_id, "7");
    EXPECT_FALSE(item->msg_title);
}

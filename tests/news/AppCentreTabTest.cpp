// The app centre: its three commands, the 学习 tab's lists, and the ways a
// tap opens an app (web page, native app with a token, download address).
#include "AppCentreTest.h"

#include "news/MyAppTableViewCell.h"
#include "news/WebViewController.h"

#include "services/CommunityClient.h"

#include "tests/support/OpensslTool.h"
#include "tests/support/VoiceFixtures.h"

#include "app/base/ZELKEncrypt.h"
#include "app/screens/LoadFailureNotice.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarItem.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QUrlQuery>

#include <algorithm>

using testsupport::StandInReply;
using testsupport::waitUntil;

namespace {

// Draws an app icon in memory: a rounded square in the given colour with a white disc of radius 16
// at its centre (36, 36), encoded as PNG. Nothing is read from disk, so the icons need no fixture
// files.
QByteArray iconPng(const QColor& colour)
{
    // A new QImage holds undefined pixels and this format has no alpha, so the white fill decides
    // how the corners outside the rounded square look.
    QImage image(72, 72, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(0, 0, 72, 72), 16, 16);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(36, 36), 16, 16);
    // The painter has to finish with the image before it is encoded; it would otherwise still be
    // active on it during the save.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Builds one list entry with the keys the service uses. `recommend` and `hit` are raw JSON values
// because the service may send them as numbers, strings or null, and the tests mix these forms.
// `sortNo` simply repeats the id, and the icon address is left to withIcon().
QJsonObject app(const QString& id, const QString& name, const QString& package, const QString& scheme,
                const QJsonValue& recommend, const QJsonValue& hit, const QString& url)
{
    return QJsonObject{{"appid", id},        {"appname", name},        {"apppackagename", package},
                       {"urlcheme", scheme}, {"recommend", recommend}, {"hit", hit},
                       {"appurl", url},      {"sortNo", id},           {"openCity", ""}};
}

// Wraps the entries in a successful reply and keeps their order, which the tests rely on when they
// address rows and tiles by index.
QByteArray listReply(const QList<QJsonObject>& apps)
{
    QJsonArray list;
    for (const QJsonObject& entry : apps)
        list.append(entry);
    return QJsonDocument(QJsonObject{{"result", 1}, {"desc", ""}, {"applist", list}}).toJson();
}

// Compares pixels, since two pixmaps loaded separately are different objects even when they show
// the same picture. A null first picture counts as a mismatch, so a view without an image can't
// pass by equalling a named image that failed to load.
bool samePicture(const QPixmap& a, const QPixmap& b)
{
    return !a.isNull() && a.toImage() == b.toImage();
}

} // namespace

class AppCentreTabTest : public AppCentreTest {
protected:
    // The base set-up runs first because the icon routes are registered on `terminal`. Eight icons
    // share three colours by index modulo 3, so /icon/1.png, /icon/4.png and /icon/7.png look
    // alike.
    void SetUp() override
    {
        AppCentreTest::SetUp();
        const QList<QColor> colours{QColor(0x2f, 0xb6, 0xff), QColor(0xff, 0x8a, 0x3d), QColor(0x4c, 0xc2, 0x6a)};
        for (int i = 0; i < 8; ++i)
            terminal.onPath(QStringLiteral("/icon/%1.png").arg(i + 1),
                            StandInReply::text(iconPng(colours.at(i % 3)), "image/png"));
    }

    QString at(const QString& path) const { return terminal.serverAddress() + path; }
    // Works on its own copy of the entry, so the caller's object stays without an icon. The id
    // must be a JSON string, as toString() gives an empty string for a number, and only ids 1 to 8
    // have an icon route.
    QJsonObject withIcon(QJsonObject entry) const
    {
        entry.insert("appicon", at(QStringLiteral("/icon/%1.png").arg(entry.value("appid").toString())));
        return entry;
    }

    // Two recommended apps, then five ordinary ones at the edges of the
    // star ratings; 阅读打卡 is installed, 口算练习 is not.
    QList<QJsonObject> standardApps() const
    {
        // The launch counts sit on the upper edges of the ratings: 1000 is still star1, 5000
        // star2, 20000 star3 and 50000 star4, while 50001 is the first to reach star5. Numbers and
        // strings are mixed on purpose, and the null `recommend` of 课程表 must count as not
        // recommended. Ids 1 and 2 become tiles, so row 0 is id 3 and row 4 is id 7; changing the
        // order shifts the indexes used in the tests.
        return {
            withIcon(app("1", "作业助手", "html", "", 1, "860", at("/apps/homework.html"))),
            withIcon(app("2", "英语听读", "com.example.tingdu", "zytingdu://open", "1", 12000, at("/dl/tingdu.html"))),
            withIcon(app("3", "成长档案：记录孩子的每一步 🌱", "html", "", 0, 1000, at("/apps/growth.html?term=2026"))),
            withIcon(app("4", "阅读打卡", "com.example.reading", "zyreading://open", 0, 5000, at("/dl/reading.html"))),
            withIcon(
                app("5", "口算练习", "com.example.math", "zymath://open", 0, "20000", at("/dl/math.html?from=list"))),
            withIcon(app("6", "家长课堂", "html", "", "0", 50000, at("/apps/school.html"))),
            withIcon(app("7", "课程表", "html", "", QJsonValue(), "50001", at("/apps/timetable.html"))),
        };
    }

    // Collects the buttons of the recommended strip from left to right. The result is empty when
    // there is no strip, so callers check the size before indexing. Only direct children are
    // taken, which keeps buttons nested inside a tile out.
    QList<plat::Button*> tiles() const
    {
        QList<plat::Button*> found;
        if (tab->topScrollView) {
            for (plat::Button* button : tab->topScrollView->findChildren<plat::Button*>(Qt::FindDirectChildrenOnly))
                found << button;
        }
        // findChildren() gives the order in which children were added, which need not be the order
        // on screen once tiles are made during scrolling. The tag gives the position in the list.
        std::sort(found.begin(), found.end(), [](auto* a, auto* b) { return a->tag() < b->tag(); });
        return found;
    }

    // The name under a tile's icon.
    static QString tileName(plat::Button* tile)
    {
        // A button's own title label is among its child labels too, so it is skipped; the first
        // other label carries the name.
        for (plat::Label* label : tile->findChildren<plat::Label*>(Qt::FindDirectChildrenOnly))
            if (label != tile->titleLabel())
                return label->text();
        return {};
    }

    // Null unless the top controller is a web page, so a test's null check also proves that the
    // tap pushed a page.
    WebViewController* pushedPage() const { return qobject_cast<WebViewController*>(nav->topViewController()); }
};

TEST_F(AppCentreTabTest, CommandsGoToTheirServersWithTheirFields)
{
    terminal.onCommand("getspecialapp", StandInReply::json(R"({"result":1,"applist":[]})"));
    community.onCommand("app_hit", StandInReply::json(R"({"result":1})"));
    community.onCommand("and_get_token", StandInReply::json(R"({"result":1,"token":"t"})"));
    CommunityClient& client = CommunityClient::sharedClient();
    int answered = 0;
    // The callbacks of the three commands take different arguments; a generic variadic lambda fits
    // them all and only counts the answers.
    auto count = [&answered](auto&&...) { ++answered; };
    // The list's argument never reaches the request.
    client.getappBoxList("ignored", count);
    client.getappBoxList("", count);
    client.addAppHitWithAppId("42", count);
    client.getAppTokenCompletion(count);
    // The calls are asynchronous, so the recorded requests are complete only after all four have
    // answered.
    ASSERT_TRUE(waitUntil([&] { return answered == 4; }));

    const QList<testsupport::StandInRequest> lists = terminal.requestsOf("getspecialapp");
    // Two calls, one with "ignored" and one with an empty argument, must leave two requests that
    // look the same.
    ASSERT_EQ(lists.size(), 2);
    for (const auto& request : lists) {
        EXPECT_EQ(request.path, "/classSpace/module/terminal/terminal");
        QStringList names = request.fieldNames();
        names.sort();
        // The whole sorted list is compared, so an added field fails the test just as a missing
        // one does, while the order of sending doesn't matter.
        EXPECT_EQ(names, (QStringList{"advice", "commandtype", "extend", "origin", "province"}));
        EXPECT_EQ(request.field("advice"), "I");
        EXPECT_EQ(request.field("province"), "");
    }
    // Both servers use the same path, so the `commandtype` field is what tells a launch count from
    // a token request.
    const auto hit = community.requestsTo("/classSpace/module/terminal/terminal", {{"commandtype", "app_hit"}});
    ASSERT_EQ(hit.size(), 1);
    EXPECT_EQ(hit.first().field("appId"), "42");
    EXPECT_FALSE(hit.first().field("extend").isEmpty());
    const auto token = community.requestsTo("/classSpace/module/terminal/terminal", {{"commandtype", "and_get_token"}});
    ASSERT_EQ(token.size(), 1);
    QStringList names = token.first().fieldNames();
    names.sort();
    EXPECT_EQ(names, (QStringList{"commandtype", "extend", "origin"}));
    // The launch count must reach the community server alone; a copy sent to the terminal server
    // would show up here.
    EXPECT_TRUE(terminal.requestsOf("app_hit").isEmpty());
}

// Three calls get the three queued replies in turn: a refusal that still carries a list, a success
// without a list, and a connection closed without an answer. They pin down the difference between
// "no apps" and "failed".
TEST_F(AppCentreTabTest, ListRepliesBecomeAppsInReplyOrder)
{
    CommunityClient& client = CommunityClient::sharedClient();
    // The first reply is deliberately untidy. A numeric id 9 must come out as "9", "1x" as 1,
    // "12abc" as 12, 7.9 as 7 and null as 0, and the bare string at the end has to be left out.
    terminal.onCommand("getspecialapp",
                       QList{StandInReply::json(R"({"result":0,"desc":"无","applist":[
                  {"appid":9,"appname":"乙","sortNo":"1","recommend":"1x","hit":"12abc","colour":"red"},
                  {"appid":"3","appname":"甲","sortNo":"0","recommend":null,"hit":7.9,"apppackagename":"html"},
                  "not an app"]})"),
                             StandInReply::json(R"({"result":1})"), StandInReply::closeWithoutAnswer()});
    std::optional<QList<appItem>> apps;
    std::optional<plat::HttpError> error;
    bool done = false;
    // Both results are overwritten on every answer, so a list or an error from an earlier call
    // can't linger into the next check.
    auto take = [&](const auto& list, const auto& failure) {
        apps = list;
        error = failure;
        done = true;
    };

    client.getappBoxList("", take);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_TRUE(apps.has_value());
    EXPECT_FALSE(error.has_value()) << "a refusal with a list is still a list";
    ASSERT_EQ(apps->size(), 2) << "extra keys are dropped, entries that are no apps left out";
    EXPECT_EQ((*apps)[0].appid, "9");
    EXPECT_EQ((*apps)[0].recommend, 1);
    EXPECT_EQ((*apps)[0].hit, 12);
    // 乙 has sortNo 1 and 甲 has sortNo 0, so sorting by that key would have swapped them.
    EXPECT_EQ((*apps)[1].appname, "甲") << "sortNo does not reorder";
    EXPECT_EQ((*apps)[1].recommend, 0);
    EXPECT_EQ((*apps)[1].hit, 7);
    // The package name "html" is what marks an entry as a web app.
    EXPECT_TRUE((*apps)[1].isWebApp());
    EXPECT_TRUE((*apps)[0].appurl.isEmpty());

    // Without this reset the wait below would end at once, and the checks would read the previous
    // answer.
    done = false;
    client.getappBoxList("", take);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_TRUE(apps.has_value());
    EXPECT_TRUE(apps->isEmpty()) << "no applist: no apps, no error";
    EXPECT_FALSE(error.has_value());

    done = false;
    client.getappBoxList("", take);
    ASSERT_TRUE(waitUntil([&] { return done; }, 10000));
    // A failed call gives no list at all, unlike the empty list of the reply before it. The tab
    // needs this difference to choose between keeping its apps and showing "暂无数据".
    EXPECT_FALSE(apps.has_value());
    EXPECT_TRUE(error.has_value());
}

// Walks through one full list from top to bottom: the state of the tab, the banner in section 0,
// the strip of tiles, then the rows in section 1, each with its name, stars and button.
TEST_F(AppCentreTabTest, TabShowsBannerRecommendedStripAndRowsWithStarsAndButtons)
{
    signInAs("1", "4711", "wanglaoshi");
    // Claiming the scheme makes 阅读打卡 count as installed. zymath stays unclaimed, which is why 口算练习
    // offers "下载" further down.
    plat::Application::sharedApplication()->setURLSchemeClaimed("zyreading", true);
    terminal.onCommand("getspecialapp", StandInReply::json(listReply(standardApps())));
    showTab();

    EXPECT_FALSE(terminal.requestsOf("getspecialapp").isEmpty());
    EXPECT_EQ(community.requestCount(), 0) << "showing the list counts no launch";
    EXPECT_EQ(tab->title(), "学习");
    EXPECT_EQ(tab->tabBarItem()->title(), "学习");
    EXPECT_FALSE(nav->isNavigationBarHidden());
    EXPECT_EQ(tab->navigationItem()->leftBarButtonItem(), nullptr) << "the tab's root has no back arrow";
    EXPECT_TRUE(tab->noView->isHidden());
    EXPECT_FALSE(tab->tableView->isHidden());
    EXPECT_EQ(tab->tableView->_header->isRefreshing(), false) << "the reply ends the pull-down";

    // The banner, then the strip of the two recommended apps under it.
    auto* banner =
        qobject_cast<MyAppTableViewCell*>(tab->tableView->cellForRowAtIndexPath(plat::IndexPath::forRow(0, 0)));
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->topViewBtn->frame(), QRect(0, 0, 320, 100));
    const QList<plat::Button*> strip = tiles();
    ASSERT_EQ(strip.size(), 2);
    EXPECT_EQ(strip[0]->frame(), QRect(0, 0, 80, 90));
    EXPECT_EQ(strip[1]->frame(), QRect(80, 0, 80, 90));
    EXPECT_EQ(tileName(strip[1]), "英语听读");
    // Two tiles of 80 fill only 160, yet the content is 320 wide: it never gets narrower than the
    // strip itself.
    EXPECT_EQ(tab->topScrollView->contentSize(), QSize(320, 90));

    // The ordinary apps in reply order, with stars by their launches and
    // a button by what a tap does.
    struct Row {
        const char* name;
        const char* stars;
        const char* button;
    };
    const QList<Row> rows{
        {"成长档案：记录孩子的每一步 🌱", "star1", "打开"}, // a web app; 1000 launches
        {"阅读打卡", "star2", "打开"},                     // installed
        {"口算练习", "star3", "下载"},                     // not installed
        {"家长课堂", "star4", "打开"},
        {"课程表", "star5", "打开"},
    };
    // A hard stop, because the loop below uses the index of `rows` on the cells.
    ASSERT_EQ(tab->appDataArray.size(), rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        AppTableViewCell* cell = row(i);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->titleLable->text(), QString::fromUtf8(rows[i].name));
        // The image view doesn't tell which named image it holds, so the stars are compared by
        // their pixels.
        EXPECT_TRUE(samePicture(cell->starView->image(), plat::Image::named(rows[i].stars)));
        EXPECT_EQ(cell->downloadBtn->currentTitle(), QString::fromUtf8(rows[i].button));
        EXPECT_EQ(cell->downloadBtn->frame(), QRect(260, 15, 50, 30));
    }
    EXPECT_EQ(row(2)->downloadBtn->backgroundColor(), QColor(0x00, 0xab, 0xff));

    // The rectangle checked below is in picture coordinates and finds the first row's name only
    // while the table is at its top.
    tab->tableView->setContentOffset(QPoint(0, 0));
    // Icons arrive over HTTP after the rows are shown; waiting here puts them into the saved
    // picture.
    ASSERT_TRUE(testsupport::waitForHttpIdle());
    const QImage picture = savePicture("app_centre_tab.png");
    EXPECT_GT(testsupport::darkPixels(picture, QRect(75, 64 + 200 + 10, 150, 20)), 30); // the first row's name
}

// Takes one tab through a full list, a failed request, an empty list and a list of recommended
// apps only, so each step also checks that the state before it is left properly.
TEST_F(AppCentreTabTest, ListsKeepEveryAppAndSurviveAFailedRequest)
{
    signInAs("1", "4711", "wanglaoshi");
    QList<QJsonObject> many;
    for (int i = 1; i <= 6; ++i)
        many << withIcon(app(QString::number(i), QStringLiteral("推荐%1").arg(i), "html", "", 1, i * 10,
                             at(QStringLiteral("/apps/%1.html").arg(i))));
    many << withIcon(app("7", "普通应用", "html", "", 0, 1, at("/apps/7.html")));
    // The first two of the six recommended entries, kept for the last step, where no ordinary app
    // may remain.
    const QList<QJsonObject> allRecommended{many[0], many[1]};
    terminal.onCommand("getspecialapp", StandInReply::json(listReply(many)));
    // A pull-down answered with `reply`.
    auto pullDown = [&](const StandInReply& reply) {
        terminal.onCommand("getspecialapp", reply);
        // Requests made while the tab was shown are already recorded, so the wait is for one more
        // than the present count and not for the first.
        const int before = terminal.requestsOf("getspecialapp").size();
        tab->tableView->_header->beginRefreshing();
        EXPECT_TRUE(terminal.waitForCommandHandled("getspecialapp", before + 1));
        EXPECT_TRUE(testsupport::waitForHttpIdle());
    };
    showTab();

    // Six recommended apps: all six tiles, the strip scrolls to the last.
    QList<plat::Button*> strip = tiles();
    ASSERT_EQ(strip.size(), 6);
    // Six tiles of 80 make 480, which is wider than the 320 in view, so the strip can scroll.
    EXPECT_EQ(tab->topScrollView->contentSize(), QSize(480, 90));
    ASSERT_TRUE(tab->topScrollView->drag(QPoint(-200, 0)));
    // The drag asks for 200 but is held at 480 - 320 = 160, where the sixth tile ends at the right
    // edge.
    EXPECT_EQ(tab->topScrollView->contentOffset(), QPoint(160, 0));
    ASSERT_TRUE(strip[5]->tap());
    ASSERT_NE(pushedPage(), nullptr);
    EXPECT_EQ(pushedPage()->appName, "推荐6");
    ASSERT_TRUE(pushedPage()->closeButton()->tap());
    // Closing isn't complete when the tap returns, so the next step waits until the tab is on top
    // again.
    ASSERT_TRUE(waitUntil([&] { return nav->topViewController() == tab; }));
    ASSERT_TRUE(testsupport::waitForHttpIdle());

    // A request that fails: what was shown stays.
    pullDown(StandInReply::closeWithoutAnswer());
    // One ordinary and six recommended apps are the counts from before the failure.
    EXPECT_EQ(tab->appDataArray.size(), 1);
    EXPECT_EQ(tab->recommendAppArray.size(), 6);
    ASSERT_NE(row(0), nullptr);
    EXPECT_EQ(row(0)->titleLable->text(), "普通应用");
    EXPECT_TRUE(tab->noView->isHidden());
    EXPECT_FALSE(tab->tableView->_header->isRefreshing());

    // An empty list: "暂无数据" over the whole tab.
    pullDown(StandInReply::json(R"({"result":1,"applist":[]})"));
    EXPECT_FALSE(tab->noView->isHidden());
    EXPECT_TRUE(tab->tableView->isHidden());
    EXPECT_EQ(tab->noView->findChild<plat::Label*>()->text(), "暂无数据");
    savePicture("app_centre_empty.png");

    // Only recommended apps: the banner and their strip, no rows.
    pullDown(StandInReply::json(listReply(allRecommended)));
    // The empty notice must go again once a list arrives, even if that list fills no rows.
    EXPECT_TRUE(tab->noView->isHidden());
    EXPECT_FALSE(tab->tableView->isHidden());
    EXPECT_EQ(tiles().size(), 2);
    EXPECT_EQ(tab->tableView->numberOfRowsInSection(1), 0);
}

// Covers the two cases of an unreachable service: a tab that already shows apps keeps them and
// only reports the failure for a while, and a tab opened with nothing to show explains why it is
// empty.
TEST_F(AppCentreTabTest, WithTheServiceStoppedTheTabSaysSoAndKeepsItsApps)
{
    signInAs("1", "4711", "wanglaoshi");
    terminal.onCommand("getspecialapp", StandInReply::json(listReply(standardApps())));
    showTab();
    ASSERT_NE(row(0), nullptr);
    const int rows = tab->tableView->numberOfRowsInSection(1);
    // With no rows at the start, the later check that the number is unchanged would prove nothing.
    ASSERT_GT(rows, 0);
    terminal.stop();
    community.stop();
    tab->tableView->_header->beginRefreshing();
    // A view can hold several HUDs at a time, so all of them are searched for the message.
    auto says = [](QWidget* view) {
        for (plat::ProgressHUD* hud : plat::ProgressHUD::allHUDsForView(view))
            if (hud->labelText() == "网络连接失败，请稍后重试")
                return true;
        return false;
    };
    ASSERT_TRUE(waitUntil([&] { return says(tab->view()); }));
    EXPECT_FALSE(tab->tableView->_header->isRefreshing());
    EXPECT_EQ(tab->tableView->numberOfRowsInSection(1), rows);
    EXPECT_EQ(tiles().size(), 2);
    // The notice inside the table is meant for a table without apps; while rows remain, the HUD
    // alone carries the message.
    EXPECT_EQ(LoadFailureNotice::textIn(tab->tableView), "");

    // Opened while the service is away: no "暂无数据", but why there is nothing.
    showTab();
    ASSERT_TRUE(waitUntil([&] { return LoadFailureNotice::textIn(tab->tableView) == "网络连接失败，请稍后重试"; }));
    EXPECT_TRUE(tab->noView->isHidden());
    EXPECT_FALSE(tab->tableView->isHidden());
    // The HUD goes away by itself; waiting for that leaves the notice in the table uncovered in
    // the picture.
    ASSERT_TRUE(waitUntil([&] { return plat::ProgressHUD::allHUDsForView(tab->view()).isEmpty(); }));
    savePicture("app_centre_offline.png");
}

// Follows every way a tap can go, first from the rows and then from the tiles, and checks for each
// whether a launch was counted and which address was opened.
TEST_F(AppCentreTabTest, TapsOpenWebAppsNativeAppsWithATokenAndDownloads)
{
    signInAs("1", "4711", "wanglaoshi");
    plat::Application::sharedApplication()->setURLSchemeClaimed("zyreading", true);
    terminal.onCommand("getspecialapp", StandInReply::json(listReply(standardApps())));
    // Answers the app pages, which have no route of their own, so that the web view gets something
    // to load.
    terminal.setFallback(StandInReply::text("<html><body>应用</body></html>", "text/html; charset=utf-8"));
    community.onCommand("app_hit", StandInReply::json(R"({"result":1})"));
    // The order matters: the first tap on the installed app receives the token, the second the
    // refusal. The successful `result` is a string here and has to be accepted like the number.
    community.onCommand("and_get_token", QList{StandInReply::json(R"({"result":"1","token":"a+b/c=="})"),
                                               StandInReply::json(R"({"result":0,"desc":"无权限"})")});
    showTab();
    // Counting by app id keeps the launches of the different apps apart, as they all use the same
    // command.
    auto hitsOf = [&](const QString& id) {
        return community.requestsTo({}, {{"commandtype", "app_hit"}, {"appId", id}}).size();
    };

    // A web app: counted, then its page with the user added to its query,
    // without the tab bar; 关闭 comes back.
    ASSERT_TRUE(row(0)->downloadBtn->tap());
    ASSERT_NE(pushedPage(), nullptr);
    EXPECT_EQ(pushedPage()->appName, "成长档案：记录孩子的每一步 🌱");
    EXPECT_EQ(pushedPage()->title(), "成长档案：记录孩子的每一步 🌱");
    // The address already has `term=2026`, so the user is added after "&" and not after a second
    // "?".
    EXPECT_EQ(pushedPage()->actionUrl, at("/apps/growth.html?term=2026&userid=4711&usertype=1"));
    EXPECT_TRUE(tabs->isTabBarHidden());
    ASSERT_TRUE(community.waitForCommandHandled("app_hit"));
    EXPECT_EQ(hitsOf("3"), 1);
    ASSERT_TRUE(testsupport::waitForHttpIdle());
    ASSERT_TRUE(pushedPage()->closeButton()->tap());
    ASSERT_TRUE(waitUntil([&] { return nav->topViewController() == tab; }));
    EXPECT_FALSE(tabs->isTabBarHidden());

    // An installed native app: counted, then opened by its scheme with the
    // token escaped.
    ASSERT_TRUE(row(1)->downloadBtn->tap());
    ASSERT_TRUE(community.waitForCommandHandled("and_get_token"));
    EXPECT_EQ(hitsOf("4"), 1);
    ASSERT_FALSE(opened().isEmpty());
    // The scheme address has no query, so the token follows "?". "+", "/" and "=" become %2B, %2F
    // and %3D, which turns `a+b/c==` into `a%2Bb%2Fc%3D%3D`.
    EXPECT_EQ(opened().last(), QUrl("zyreading://open?token=a%2Bb%2Fc%3D%3D"));

    // A refused token opens nothing.
    const int openedBefore = opened().size();
    ASSERT_TRUE(row(1)->downloadBtn->tap());
    // The count covers the whole test, so 2 means the request of this second tap.
    ASSERT_TRUE(community.waitForCommandHandled("and_get_token", 2));
    ASSERT_TRUE(testsupport::waitForHttpIdle());
    EXPECT_EQ(opened().size(), openedBefore);

    // Not installed: its download address, with the user after "&" since it
    // has a query already; no launch is counted.
    ASSERT_TRUE(row(2)->downloadBtn->tap());
    ASSERT_TRUE(testsupport::waitForHttpIdle());
    EXPECT_EQ(opened().last(), QUrl(at("/dl/math.html?from=list&userid=4711&usertype=1")));
    EXPECT_EQ(hitsOf("5"), 0);

    // The recommended tiles take the same ways: a native app that is not
    // installed goes to its download address ("?" now), a web app to its page.
    ASSERT_TRUE(tiles()[1]->tap());
    ASSERT_TRUE(testsupport::waitForHttpIdle());
    EXPECT_EQ(opened().last(), QUrl(at("/dl/tingdu.html?userid=4711&usertype=1")));
    EXPECT_EQ(hitsOf("2"), 0);
    ASSERT_TRUE(tiles()[0]->tap());
    ASSERT_NE(pushedPage(), nullptr);
    EXPECT_EQ(pushedPage()->actionUrl, at("/apps/homework.html?userid=4711&usertype=1"));
    // Launches of other apps were counted earlier in this test, so the wait names app 1 to be sure
    // it sees the new one.
    ASSERT_TRUE(community.waitForHandled({}, {{"commandtype", "app_hit"}, {"appId", "1"}}));
    ASSERT_TRUE(testsupport::waitForHttpIdle());
    ASSERT_TRUE(pushedPage()->backButton()->tap()) << "no history: back leaves";
    ASSERT_TRUE(waitUntil([&] { return nav->topViewController() == tab; }));
}

// Checks the address builders directly for each kind of user and both separators, then taps
// through the tab as a user for whom no address can be built.
TEST_F(AppCentreTabTest, AddressesCarryTheUserEscapedAfterTheRightSeparator)
{
    // A parent's id is the login name enciphered as `openssl enc` does it;
    // Base64's "+", "/" and "=" travel escaped.
    const QByteArray cipher = testsupport::opensslEnc("aes-128-cbc", true, kTelAESKey, kTelAESVector, true, "lisi");
    const QString parentId = QString::fromLatin1(testsupport::opensslBase64(cipher));
    // Guards the test data: "lisi" is useful only because its enciphered form holds both
    // characters that would be misread in a query if left unescaped. Another login might not.
    ASSERT_TRUE(parentId.contains('+') && parentId.contains('/')) << parentId.toStdString();
    EXPECT_EQ(ZELKEncrypt::encryptTelAES("lisi"), parentId);
    const QString escapedId = QString::fromLatin1(QUrl::toPercentEncoding(parentId));

    struct Case {
        const char* type;
        const char* userId;
        const char* login;
        QString appurl;
        QString expected; // the same for a web app's page and a download address
    };
    // Type 1 sends the plain user id, 4711. Type 3 sends the enciphered login name, so 5001 must
    // not appear in the address. Type 2 gets an empty address and not one without a user.
    const QList<Case> cases{
        {"1", "4711", "wanglaoshi", "http://h/app", "http://h/app?userid=4711&usertype=1"},
        {"1", "4711", "wanglaoshi", "http://h/app?a=1", "http://h/app?a=1&userid=4711&usertype=1"},
        {"3", "5001", "lisi", "http://h/app", "http://h/app?userid=" + escapedId + "&usertype=3"},
        {"3", "5001", "lisi", "http://h/app?a=1", "http://h/app?a=1&userid=" + escapedId + "&usertype=3"},
        {"2", "6001", "other", "http://h/app", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.appurl.toStdString());
        // The address methods take only the app; the user comes from the signed-in state, which
        // therefore has to be set before they are called.
        signInAs(c.type, c.userId, c.login);
        appItem item;
        item.appurl = c.appurl;
        EXPECT_EQ(AppViewController::webAddress(item), c.expected);
        EXPECT_EQ(AppViewController::downloadAddress(item), c.expected);
        if (!c.expected.isEmpty()) {
            // Reads the id back the way a server would, which proves that the escaping loses
            // nothing: one decoding gives the parent's Base64 text again.
            EXPECT_EQ(QUrlQuery(QUrl(c.expected)).queryItemValue("userid", QUrl::FullyDecoded),
                      c.type == QLatin1String("3") ? parentId : QString(c.userId));
        }
    }

    // A user of neither type opens a web app's page without an address,
    // and a download opens nothing.
    signInAs("2", "6001", "other");
    terminal.onCommand("getspecialapp", StandInReply::json(listReply(standardApps())));
    showTab();
    const int openedBefore = opened().size();
    // The download is tapped first because the web app's page covers the tab afterwards.
    ASSERT_TRUE(row(2)->downloadBtn->tap());
    ASSERT_TRUE(row(0)->downloadBtn->tap());
    ASSERT_NE(pushedPage(), nullptr);
    EXPECT_TRUE(pushedPage()->actionUrl.isEmpty());
    ASSERT_TRUE(testsupport::waitForHttpIdle());
    // The page is pushed all the same, but its web view must stay without an address.
    EXPECT_TRUE(pushedPage()->currentWebView()->url().isEmpty());
    EXPECT_EQ(opened().size(), openedBefore);
    ASSERT_TRUE(pushedPage()->backButton()->tap());
    ASSERT_TRUE(waitUntil([&] { return nav->topViewController() == tab; }));
}

// A "native app" whose scheme is a standard one, a web address or one the
// system or the desktop answers (mail, phone, message, file, script, ...),
// would hand the user's app token to a browser, a mail or phone program and
// their logs: neither its row nor its tile opens anything, no token is asked
// for, and the token appears in no address handed on and no log line, even
// where a program claims the scheme.
TEST_F(AppCentreTabTest, ANativeAppWhoseSchemeIsAStandardOneGetsNoToken)
{
    signInAs("1", "4711", "wanglaoshi");
    community.onCommand("app_hit", StandInReply::json(R"({"result":1})"));
    // The token is an unusual word, so finding it in an address or a log line can only mean that
    // it leaked.
    community.onCommand("and_get_token", StandInReply::json(R"({"result":"1","token":"secret-token"})"));
    const QStringList schemes{at("/steal"),
                              "HTTPS://apps.example.net/open",
                              "mailto:teacher@example.net",
                              "mailto:teacher@example.net?subject=hi",
                              "tel:+8613800000000",
                              "Tel://13800000000",
                              "sms:10086",
                              "file:///tmp/app",
                              "ftp://files.example.net/app",
                              "data:text/plain,app",
                              "javascript:alert(1)",
                              "about:blank",
                              "blob:https://apps.example.net/1",
                              "ws://apps.example.net/open"};
    // Starts before the first tap, so the log check at the end covers all the schemes.
    voicetest::LogCapture log;
    for (const QString& scheme : schemes) {
        SCOPED_TRACE(scheme.toStdString());
        // As if a program answered it: the tap then goes the "打开" way.
        plat::Application::sharedApplication()->setURLSchemeClaimed(QUrl(scheme).scheme(), true);
        // Each round shows the tab afresh with the same scheme on both apps: id 1 is recommended
        // and becomes the tile, id 2 becomes the only row.
        terminal.onCommand(
            "getspecialapp",
            StandInReply::json(listReply({
                withIcon(app("1", "英语听读", "com.example.tingdu", scheme, 1, 10, at("/dl/tingdu.html"))),
                withIcon(app("2", "阅读打卡", "com.example.reading", scheme, 0, 10, at("/dl/reading.html"))),
            })));
        showTab();
        const int openedBefore = opened().size();
        ASSERT_NE(row(0), nullptr);
        // Proves that the claim took effect. With "下载" the tap would go to the download address
        // and say nothing about the token.
        EXPECT_EQ(row(0)->downloadBtn->currentTitle(), "打开");
        ASSERT_TRUE(row(0)->downloadBtn->tap());
        ASSERT_EQ(tiles().size(), 1);
        ASSERT_TRUE(tiles()[0]->tap());
        ASSERT_TRUE(testsupport::waitForHttpIdle());
        EXPECT_EQ(opened().size(), openedBefore);
        // Recorded requests add up over the rounds, so this also covers the schemes tried before.
        EXPECT_TRUE(community.requestsTo({}, {{"commandtype", "and_get_token"}}).isEmpty());
        EXPECT_TRUE(terminal.requestsTo("/steal").isEmpty());
        // Takes the claim back, so that it doesn't carry over into the next round.
        plat::Application::sharedApplication()->setURLSchemeClaimed(QUrl(scheme).scheme(), false);
    }
    for (const QUrl& address : opened())
        EXPECT_FALSE(address.toString().contains("secret-token")) << address.toString().toStdString();
    EXPECT_FALSE(log.contains("secret-token"));
}

// A list far past what a phone shows: 100,000 apps are refused as a failed
// request is (what the tab showed stays), and 10,000, the most a reply may
// hold, are shown without being built whole: rows and tiles are made as they
// scroll into view, and the ones that went out of view are let go or reused.
TEST_F(AppCentreTabTest, AHugeListIsRefusedAndALongOneIsMadeAsItScrolls)
{
    signInAs("1", "4711", "wanglaoshi");
    // Odd numbers are recommended and even ones ordinary. A list of 10,000 thus splits into 5,000
    // each, ending with 应用9999 in the strip and 应用10000 in the rows. The entries have no icon,
    // which keeps thousands of icon requests out of the test.
    const auto apps = [&](int count) {
        QList<QJsonObject> list;
        for (int i = 1; i <= count; ++i)
            list << app(QString::number(i), QStringLiteral("应用%1").arg(i), "html", "", i % 2, i,
                        at(QStringLiteral("/apps/%1.html").arg(i)));
        return list;
    };
    terminal.onCommand("getspecialapp", StandInReply::json(listReply(standardApps())));
    showTab();
    ASSERT_EQ(tab->appDataArray.size(), 5);
    ASSERT_EQ(tiles().size(), 2);

    // The tab's own request ends (answered, refused or failed) before the
    // next step: the service's side of a refused reply is not waited for.
    const auto pullDown = [&](const StandInReply& reply) {
        terminal.onCommand("getspecialapp", reply);
        const int before = terminal.requestsOf("getspecialapp").size();
        tab->tableView->_header->beginRefreshing();
        EXPECT_TRUE(waitUntil([&] { return terminal.requestsOf("getspecialapp").size() > before; }, 10000));
        EXPECT_TRUE(testsupport::waitForHttpIdle(60000));
    };
    // Small entries, written compactly: the list's length is what is refused.
    QByteArray huge = R"({"result":1,"desc":"","applist":[)";
    for (int i = 1; i <= 100000; ++i)
        huge += (i > 1 ? "," : "") + QByteArray(R"({"appid":")") + QByteArray::number(i) + R"(","recommend":0})";
    pullDown(StandInReply::json(huge + "]}"));
    // The counts are those of the standard list: nothing of the refused reply may be taken over,
    // not even its first entries.
    EXPECT_EQ(tab->appDataArray.size(), 5);
    EXPECT_EQ(tab->recommendAppArray.size(), 2);
    EXPECT_EQ(tiles().size(), 2);
    ASSERT_NE(row(0), nullptr);
    EXPECT_EQ(row(0)->titleLable->text(), QStringLiteral("成长档案：记录孩子的每一步 🌱"));
    EXPECT_FALSE(tab->tableView->_header->isRefreshing());

    QJsonArray longList;
    for (const QJsonObject& entry : apps(10000))
        longList.append(entry);
    pullDown(StandInReply::json(
        QJsonDocument(QJsonObject{{"result", 1}, {"desc", ""}, {"applist", longList}}).toJson(QJsonDocument::Compact)));
    ASSERT_EQ(tab->appDataArray.size(), 5000);
    ASSERT_EQ(tab->recommendAppArray.size(), 5000);
    const auto rowCells = [&] { return tab->tableView->findChildren<AppTableViewCell*>().size(); };
    // The bound is a little above what fits on the screen; what matters is that it doesn't grow
    // with the 5,000 rows.
    EXPECT_LE(rowCells(), 12);
    EXPECT_LE(tiles().size(), 12);
    // Steps of 420 up to 180,000 give 429 positions, so cells leave and enter the view again and
    // again before the count is taken a second time.
    for (int y = 0; y < 60 * 3000; y += 60 * 7)
        tab->tableView->setContentOffset(QPoint(0, y));
    ASSERT_NE(row(4999), nullptr);
    EXPECT_EQ(row(4999)->titleLable->text(), QStringLiteral("应用10000"));
    // Objects released with deleteLater() stay children of the table until their delete events are
    // handled, and would still be counted below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_LE(rowCells(), 12);

    // The strip sits at the top of the table, so the table is scrolled back before the strip is
    // used; the check below stops the test if the strip isn't there.
    tab->tableView->scrollToRowAtIndexPath(plat::IndexPath::forRow(0, 0), plat::TableViewScrollPosition::Top, false);
    ASSERT_TRUE(tab->topScrollView);
    // The last position of the strip: at 80 a tile, 5,000 tiles are 400,000 wide, less the 320 in
    // view.
    tab->topScrollView->setContentOffset(QPoint(tab->topScrollView->contentSize().width() - 320, 0));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QList<plat::Button*> strip = tiles();
    EXPECT_LE(strip.size(), 12);
    ASSERT_FALSE(strip.isEmpty());
    // tiles() sorts by tag, so the last one is the rightmost tile that exists now, which must be
    // the last recommended app.
    EXPECT_EQ(tileName(strip.last()), QStringLiteral("应用9999"));
    savePicture("app_centre_long_list.png");
}

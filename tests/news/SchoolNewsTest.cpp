/*
 * Tests the school news commands in two ways: through the client, for the fields sent and the
 * records read back, and through the detail page that shows one item. SetUp stores the ids, the
 * title and the date in the user defaults, and client and page take them from there, so the page
 * has its heading before a reply comes. The page tests then vary the reply, from both forms of
 * success to a refusal and a stopped server, and check what the page shows for it.
 */
#include "news/ReporterStationDetailViewController.h"
#include "news/SchoolNewsClinet.h"

#include "tests/appsupport/ScreenTest.h"

#include "app/screens/LoadFailureNotice.h"

#include "tests/support/Alerts.h"
#include "tests/support/Waits.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RemoteImageView.h"
#include "platform/ui/TextView.h"

#include <QBuffer>
#include <QImage>

using testsupport::StandInFields;
using testsupport::StandInReply;
using testsupport::waitUntil;

namespace {

// Goes into the JSON unescaped, so it must stay free of quotes and backslashes. The emoji takes
// two UTF-16 units, so the comparison on the page also covers such pairs.
const QString kContent = QStringLiteral("小记者们走进消防队，学习了灭火器的使用方法。🚒");

// `result` and `imageUrl` are inserted as raw JSON: the caller brings the quotes, which is how 1
// and "1", or null and an address, can be told apart. One arg() call fills the three places in a
// single pass, so a % in a value is not read as a place.
QByteArray detailReply(const QString& result, const QString& imageUrl)
{
    return QStringLiteral(R"({"result":%1,"desc":"ok","msglist":[{"news_id":42,"news_name":"小记者走进消防队",
        "news_content":"%2","image_url":%3,"insert_time":"2026-12-01","user_name":"王芳"}]})")
        .arg(result, kContent, imageUrl)
        .toUtf8();
}

} // namespace

class SchoolNewsTest : public appsupport::ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        plat::UserDefaults& defaults = plat::UserDefaults::standard();
        // The ids come back in the requests: 5001 as User_id, 3301 as Clazz_id and 42 as News_id.
        // The key Insert_time has a capital I, unlike the insert_time of the replies.
        defaults.setObject(QStringLiteral("5001"), QStringLiteral("id"));
        defaults.setObject(QStringLiteral("3301"), QStringLiteral("classid"));
        defaults.setObject(QStringLiteral("42"), QStringLiteral("news_id"));
        defaults.setObject(QStringLiteral("小记者走进消防队"), QStringLiteral("news_name"));
        defaults.setObject(QStringLiteral("2026-12-01"), QStringLiteral("Insert_time"));
        root = new plat::ViewController();
        show(root);
    }
    ReporterStationDetailViewController* open()
    {
        auto* page = new ReporterStationDetailViewController();
        root->presentViewController(new plat::NavigationController(page), false);
        return page;
    }

    plat::ViewController* root = nullptr;
};

TEST_F(SchoolNewsTest, CommandsSendTheirFieldsAndRepliesBecomeRecords)
{
    // Three entries give two records, as the plain text among them is skipped. The ids come once
    // as a number and once as text, and the null date does not cost its record.
    server.onCommand("getschoolnewslist", StandInReply::json(R"({"result":1,"desc":"成功","msglist":[
        {"news_id":3,"news_name":"冬季长跑","insert_time":"2026-12-03"},"not an entry",
        {"news_id":"2","news_name":"班会","insert_time":null}]})"));
    server.onCommand("getschoolnewsinfo", StandInReply::json(R"({"result":"1","desc":"","msglist":null})"));
    // The optional tells a callback that has not run from one that brought an empty list. It is
    // captured by reference, so it has to outlive the request, which the wait sees to.
    std::optional<SchoolNewsList> list;
    SchoolNewsClinet::sharedClient().getSchoolNewsList("0", "10", [&](const SchoolNewsList& l) { list = l; }, {});
    ASSERT_TRUE(waitUntil([&] { return list.has_value(); }));
    ASSERT_EQ(list->list.size(), 2);
    EXPECT_EQ(list->list[0].news_name.toString(), QStringLiteral("冬季长跑"));
    EXPECT_EQ(list->list[1].news_id.toString(), "2");
    // `extend` is made anew for each request (from the token nothing writes).
    auto withoutExtend = [](testsupport::StandInRequest request) {
        // The request is a copy, so removing `extend` leaves the server's record as it was. The
        // field must come last; the others are then compared in name, value and order.
        EXPECT_EQ(request.formFields.last().first, "extend");
        EXPECT_FALSE(request.formFields.last().second.isEmpty());
        request.formFields.removeLast();
        return request.formFields;
    };
    EXPECT_EQ(withoutExtend(server.requestsOf("getschoolnewslist").value(0)),
              (StandInFields{{"commandtype", "getschoolnewslist"},
                             {"Clazz_id", "3301"},
                             {"User_id", "5001"},
                             {"news_id", "0"},
                             {"page_size", "10"},
                             {"origin", "J78H47Z9.2.9"}}));

    std::optional<SchoolNewsDetail> detail;
    SchoolNewsClinet::sharedClient().getSchoolNewsDetail("42", [&](const SchoolNewsDetail& d) { detail = d; }, {});
    ASSERT_TRUE(waitUntil([&] { return detail.has_value(); }));
    EXPECT_TRUE(detail->list.isEmpty()); // a null list reads as none
    // The detail command spells its field News_id where the list command has news_id, and it sends
    // no Clazz_id.
    EXPECT_EQ(
        withoutExtend(server.requestsOf("getschoolnewsinfo").value(0)),
        (StandInFields{
            {"commandtype", "getschoolnewsinfo"}, {"User_id", "5001"}, {"News_id", "42"}, {"origin", "J78H47Z9.2.9"}}));
}

TEST_F(SchoolNewsTest, ThePageShowsTheItemOnceWithOrWithoutItsPicture)
{
    const QString picture = QStringLiteral("\"%1p/fire.png\"").arg(server.baseUrl());
    QImage image(200, 120, QImage::Format_RGB32);
    image.fill(QColor(220, 90, 60));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    server.on("GET", "/p/fire.png", StandInReply::text(png, "image/png"));

    // The number 1 is a success as well as the text "1".
    for (const QString& result : {QStringLiteral("1"), QStringLiteral("\"1\"")}) {
        server.onCommand("getschoolnewsinfo", StandInReply::json(detailReply(result, picture)));
        auto* page = open();
        EXPECT_EQ(page->news_title->text(), QStringLiteral("小记者走进消防队"));
        EXPECT_EQ(page->news_date->text(), "2026-12-01");
        // Requests are not cleared between the rounds, so the second round waits for request 2 and
        // the part after the loop for request 3.
        ASSERT_TRUE(server.waitForCommandHandled("getschoolnewsinfo", result == "1" ? 1 : 2));
        EXPECT_EQ(server.requestsOf("getschoolnewsinfo").last().field("News_id"), "42");
        EXPECT_EQ(page->news_user->text(), QStringLiteral("王芳"));
        EXPECT_EQ(page->news_content->text(), kContent);
        EXPECT_FALSE(page->news_pic->isHidden());
        EXPECT_EQ(plat::ProgressHUD::HUDForView(page->view()), nullptr);
        ASSERT_TRUE(waitUntil([&] { return !page->news_pic->isLoading(); }));
        EXPECT_TRUE(savePicture(QStringLiteral("news_reporter_station_picture")));
        page->backPage();
        testsupport::drainMainQueue();
        EXPECT_EQ(root->presentedViewController(), nullptr);
    }

    // Without a picture the text takes the picture's room.
    server.onCommand("getschoolnewsinfo", StandInReply::json(detailReply("1", "null")));
    auto* page = open();
    const QRect before = page->news_content->frame();
    ASSERT_TRUE(server.waitForCommandHandled("getschoolnewsinfo", 3));
    EXPECT_TRUE(page->news_pic->isHidden());
    // The text moves up by 120 but grows by 100, so its lower edge ends 20 higher than before.
    EXPECT_EQ(page->news_content->frame(),
              QRect(before.left(), before.top() - 120, before.width(), before.height() + 100));
    EXPECT_EQ(page->news_content->text(), kContent);
}

TEST_F(SchoolNewsTest, RefusalsFailuresAndEmptyListsEachLeaveThePageSound)
{
    // `alert` is title, message and button joined by a bar, or a fixed mark for no alert; an empty
    // `message` means that no short message is shown.
    struct Case {
        const char* name;
        StandInReply reply;
        QString alert;
        QString message;
    };
    const QList<Case> cases{
        {"refused", StandInReply::json(R"({"result":0,"desc":"新闻不存在"})"), "获取数据失败|新闻不存在|确定", ""},
        {"empty list", StandInReply::json(R"({"result":1,"desc":"","msglist":[]})"), "<none>", ""},
        {"server down", StandInReply::json("{}", 502), "<none>", "通讯失败"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting with no recorded requests makes the wait below stand for this round's own
        // request.
        server.clearRequests();
        server.onCommand("getschoolnewsinfo", c.reply);
        auto* page = open();
        ASSERT_TRUE(server.waitForCommandHandled("getschoolnewsinfo"));
        EXPECT_EQ(testsupport::takeAlert(), c.alert);
        EXPECT_EQ(shortMessage(page->view()), c.message);
        EXPECT_TRUE(page->news_content->text().isEmpty());
        EXPECT_TRUE(page->news_pic->isHidden());
        page->backPage();
        testsupport::drainMainQueue();
    }

    // While shown, the page answers "ShowNotifition" with a page of its own.
    server.onCommand("getschoolnewsinfo", StandInReply::json(R"({"result":1,"desc":"","msglist":[]})"));
    auto* page = open();
    ASSERT_TRUE(server.waitForCommandHandled("getschoolnewsinfo"));
    // The empty list raised no alert in the cases above, so what is presented afterwards comes
    // from the notification.
    plat::NotificationCenter::defaultCenter().postNotificationName(QStringLiteral("ShowNotifition"));
    testsupport::drainMainQueue();
    EXPECT_NE(page->presentedViewController(), nullptr);
}

TEST_F(SchoolNewsTest, WithTheServiceStoppedThePageSaysSoWhereItsTextWouldBe)
{
    server.stop();
    auto* page = open();
    // The notice is found in the text view without being its text, which is why text() is still
    // empty further down.
    ASSERT_TRUE(waitUntil([&] { return LoadFailureNotice::textIn(page->news_content) == "通讯失败"; }));
    ASSERT_TRUE(waitUntil([&] { return shortMessages(page->view()).isEmpty(); }));
    EXPECT_EQ(page->news_title->text(), QStringLiteral("小记者走进消防队"));
    EXPECT_EQ(page->news_date->text(), "2026-12-01");
    EXPECT_TRUE(page->news_content->text().isEmpty());
    EXPECT_EQ(testsupport::takeAlert(), "<none>");
    EXPECT_TRUE(savePicture(QStringLiteral("news_reporter_station_offline")));
}

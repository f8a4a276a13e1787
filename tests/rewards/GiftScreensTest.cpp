// The gift box and the exchange history, driven through their controls
// against a loopback terminal server.
#include "RewardsTest.h"

#include "rewards/ExchangeHistoryViewController.h"
#include "rewards/MyGiftViewController.h"
#include "rewards/SubMyTaskViewController.h"

#include "app/screens/LoadFailureNotice.h"

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ScrollView.h"

#include <QFontMetrics>

using testsupport::StandInReply;
using testsupport::waitUntil;

namespace {

// Fixture for the gift box and history screens. Replies have to be registered before a screen is
// shown, because showing it starts the loads; the helpers then tell short messages from text that
// stays.
class GiftScreensTest : public RewardsTest {
protected:
    // Builds a task list reply with ids counted from 1. Names and finish values repeat every four
    // tasks, so the fifth task looks like the first; a count of 0 gives an empty `msglist`.
    static QString taskEntries(int count)
    {
        const QStringList names{"每日签到满7天", "发表3条班级动态😀", "分享1个网盘文件", "邀请家长加入班级"};
        // These are raw JSON fragments, inserted without further quoting, so the screen meets a
        // string, a number and a null in the same field.
        const QStringList finish{"\"1\"", "\"0\"", "2", "null"};
        QStringList entries;
        for (int i = 0; i < count; ++i)
            entries << QStringLiteral(R"({"taskid":"%1","taskName":"%2","finish":%3,"describe":"about:blank"})")
                           .arg(i + 1)
                           .arg(names.at(i % 4), finish.at(i % 4));
        return QStringLiteral(R"({"result":1,"msglist":[%1]})").arg(entries.join(','));
    }

    // Calling this again replaces both replies, which lets a loop open a new screen for each case.
    MyGiftViewController* openGift(const QByteArray& box, int tasks)
    {
        server.onCommand("get_gift_box", StandInReply::json(box));
        server.onCommand("get_user_task_list", StandInReply::json(taskEntries(tasks).toUtf8()));
        auto* screen = new MyGiftViewController();
        show(screen);
        return screen;
    }
    // Lists the short messages now over the view. An empty list therefore also serves as the sign
    // that they have gone.
    static QStringList messages(QWidget* view)
    {
        QStringList texts;
        for (plat::ProgressHUD* hud : plat::ProgressHUD::allHUDsForView(view))
            texts << hud->labelText();
        return texts;
    }
    // A text shown on the screen itself, not in a short message over it.
    static plat::Label* lastingText(QWidget* view, const QString& text)
    {
        for (plat::Label* label : view->findChildren<plat::Label*>()) {
            bool inMessage = false;
            // Climbs from the label to the view; a ProgressHUD anywhere on the way means that the
            // label belongs to a short message. Without this the same wording in a HUD would pass
            // for lasting text.
            for (QWidget* up = label; up && up != view; up = up->parentWidget())
                inMessage = inMessage || qobject_cast<plat::ProgressHUD*>(up) != nullptr;
            if (!inMessage && label->isVisible() && label->text() == text)
                return label;
        }
        return nullptr;
    }
    // Compares the pixels of the tile's normal image with the named picture, so it tests what is
    // drawn and not which name was set.
    static bool shows(plat::Button* tile, const QString& picture)
    {
        return tile->imageForState(plat::ControlStateNormal).toImage() == plat::Image::named(picture).toImage();
    }
};

TEST_F(GiftScreensTest, TheBoxShowsTheTrafficAndTheTasks)
{
    // The amounts come partly as strings and partly as a number, and both forms must be shown
    // alike.
    auto* screen = openGift(R"({"result":1,"data":"70","data_usage":30,"data_remaining":"40"})", 4);
    ASSERT_TRUE(waitUntil([&] { return screen->gainLabel()->text() == "70M"; }));
    EXPECT_EQ(screen->hasGaindLabel()->text(), "30M");
    EXPECT_EQ(screen->canGainLabel()->text(), "40M");
    EXPECT_EQ(server.requestsOf("get_gift_box").first().field("award_type"), "2");

    // The tasks come from a request of their own, so the traffic labels being filled does not mean
    // that the strip exists yet.
    ASSERT_TRUE(waitUntil([&] { return screen->myTaskScrollView() != nullptr; }));
    EXPECT_EQ(screen->taskArray().size(), 4);
    // "1" is done; "0", 2 and a missing value are not.
    EXPECT_TRUE(shows(screen->taskTile(0), "icon_complete"));
    for (int i : {1, 2, 3})
        EXPECT_TRUE(shows(screen->taskTile(i), "icon_uncomplete")) << i;
    ASSERT_NE(screen->ExChangeButton(), nullptr);
    // QRect::bottom() is the last row inside the strip. Adding 1 gives its real lower edge, and 20
    // is the gap to the button.
    EXPECT_EQ(plat::View::frameOf(screen->ExChangeButton()).top(),
              plat::View::frameOf(screen->myTaskScrollView()).bottom() + 1 + 20);
    ASSERT_TRUE(savePicture("rewards_gift_box"));
}

TEST_F(GiftScreensTest, EveryTaskNameFitsUnderItsTileOnItsPage)
{
    // Six tasks use each of the four names at least once and spread over more than one page. Once
    // the last tile exists, the names can be measured.
    auto* screen = openGift(R"({"result":1})", 6);
    ASSERT_TRUE(waitUntil([&] { return screen->taskTile(5) != nullptr; }));
    plat::ScrollView* strip = screen->myTaskScrollView();
    const int page = strip->width();
    QList<plat::Label*> names;
    // Only direct children of the strip are task names; labels nested deeper, such as those inside
    // a button, are left out.
    for (plat::Label* label : strip->findChildren<plat::Label*>())
        if (label->parentWidget() == strip)
            names << label;
    ASSERT_EQ(names.size(), 6);
    for (plat::Label* name : names) {
        SCOPED_TRACE(name->text().toStdString());
        const QRect frame = plat::View::frameOf(name);
        // Integer division finds the left edge of the page the name starts on: with pages of 320,
        // a left of 330 gives 320.
        const int first = (frame.left() / page) * page;
        EXPECT_GE(frame.left(), first);
        // right() is the last column inside the frame, so on the page starting at 320 it may be at
        // most 639.
        EXPECT_LE(frame.right(), first + page - 1) << "past the page's right edge";
        // The whole name must come back as one line; wrapped or shortened text would differ.
        EXPECT_EQ(name->displayedLines(frame.width()), QStringList{name->text()}) << "cut short";
        // The font can depend on the width available, so the text is measured in the font picked
        // for this very frame.
        EXPECT_LE(QFontMetrics(name->fontForWidth(frame.width())).horizontalAdvance(name->text()), frame.width())
            << "clipped";
        // Centred under the tile it names.
        bool under = false;
        // Accepts a match with any tile, since the order in which the labels were collected is not
        // tied to tile indexes here.
        for (int i = 0; i < 6; ++i)
            under |= plat::View::frameOf(screen->taskTile(i)).center().x() == frame.center().x();
        EXPECT_TRUE(under);
    }
    ASSERT_TRUE(savePicture("rewards_gift_task_names"));
}

TEST_F(GiftScreensTest, TheStripHasAPageForEveryThreeTasks)
{
    // Pairs of task count and content width. The widths fit tasks / 3 + 1 pages of 320: none gives
    // one page, 3 and 4 give two, 7 gives three.
    const QList<QPair<int, int>> cases{{0, 320}, {3, 640}, {4, 640}, {7, 960}};
    for (const auto& [tasks, width] : cases) {
        SCOPED_TRACE(tasks);
        server.clearRequests();
        auto* screen = openGift(R"({"result":1})", tasks);
        ASSERT_TRUE(waitUntil([&] { return screen->myTaskScrollView() != nullptr; }));
        EXPECT_EQ(screen->myTaskScrollView()->contentSize().width(), width);
        // Tiles are counted from 0, so this index is one past the last and must give null.
        EXPECT_EQ(screen->taskTile(tasks), nullptr);
    }
}

TEST_F(GiftScreensTest, TheExchangeButtonsSayWhenThereIsTooLittleTraffic)
{
    const QString short30 = "亲,当前条件不足兑换30MB哟>.<!";
    const QString short50 = "亲,当前条件不足兑换50MB哟>.<!";
    struct Case {
        const char* remaining; // the reply's data_remaining, as JSON
        QStringList messages;  // after tapping 30 MB, then 50 MB
    };
    // Both limits are inclusive: 30 is enough for the first button and 50 for the second. Text
    // that is no number, and null, count as too little for either.
    const QList<Case> cases{
        {"29", {short30, short50}},      {"\"30\"", {short50}},        {"49", {short50}}, {"50", {}},
        {"\"abc\"", {short30, short50}}, {"null", {short30, short50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remaining);
        server.clearRequests();
        auto* screen = openGift(QStringLiteral(R"({"result":1,"data_remaining":%1})").arg(c.remaining).toUtf8(), 0);
        // "--" stands in the label until the box has answered. Tapping before that would test the
        // unanswered state instead of this case's amount.
        ASSERT_TRUE(waitUntil([&] { return screen->canGainLabel() && screen->canGainLabel()->text() != "--"; }));
        ASSERT_TRUE(screen->FirstButton()->tap());
        ASSERT_TRUE(screen->SecondButton()->tap());
        // Both messages are still up at this point, so the list is compared in tap order; an empty
        // list means that neither button complained.
        EXPECT_EQ(messages(screen->view()), c.messages);
    }
}

TEST_F(GiftScreensTest, BeforeTheBoxAnswersBothButtonsSaySo)
{
    // The held reply would grant 80, enough for both buttons, so the two messages below can only
    // come from the answer not being there yet.
    server.onCommand("get_gift_box", StandInReply::json(R"({"result":1,"data_remaining":"80"})").heldBack());
    server.onCommand("get_user_task_list", StandInReply::json(taskEntries(1).toUtf8()));
    auto* screen = new MyGiftViewController();
    show(screen);
    EXPECT_EQ(screen->canGainLabel()->text(), "--");
    ASSERT_TRUE(screen->FirstButton()->tap());
    ASSERT_TRUE(screen->SecondButton()->tap());
    EXPECT_EQ(messages(screen->view()).size(), 2);
    server.releaseHeld();
}

TEST_F(GiftScreensTest, ATileOpensItsTaskAndTheRecordButtonTheHistory)
{
    auto* screen = openGift(R"({"result":1})", 2);
    plat::NavigationController* stack = screen->navigationController();
    ASSERT_TRUE(waitUntil([&] { return screen->taskTile(1) != nullptr; }));
    // Tile 1 is the second entry, whose id is "2" because ids are counted from 1.
    ASSERT_TRUE(screen->taskTile(1)->tap());
    auto* task = qobject_cast<SubMyTaskViewController*>(stack->topViewController());
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->taskid(), "2");
    EXPECT_EQ(task->titleName(), "发表3条班级动态😀");
    // Returns without animation, so the gift box is on top again before its next button is tapped.
    stack->popViewControllerAnimated(false);

    ASSERT_TRUE(screen->ExChangeButton()->tap());
    EXPECT_NE(qobject_cast<ExchangeHistoryViewController*>(stack->topViewController()), nullptr);
}

TEST_F(GiftScreensTest, TheHistoryShowsDateTimeAndWholeMegabytes)
{
    // The three rows give the usage as a string, as a fraction and not at all; they must read 30M,
    // 30M with the fraction dropped, and 0M.
    server.onCommand("get_exchange_list", StandInReply::json(R"({"result":1,"msglist":[
        {"id":"3","exchange_date":"2026-12-11","exchange_time":"09:32:00","data_usage":"30"},
        {"id":"2","exchange_date":"2026-12-04","exchange_time":"21:05:10","data_usage":30.5},
        {"id":"1","exchange_date":"2026-11-20","exchange_time":"08:00:00"}]})"));
    auto* screen = new ExchangeHistoryViewController();
    show(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->exchangeArray().size() == 3; }));
    const auto request = server.requestsOf("get_exchange_list").first();
    // The first load asks for 20 records starting from message id 0.
    EXPECT_EQ(request.field("page_size"), "20");
    EXPECT_EQ(request.field("msgid"), "0");

    QStringList rows;
    for (int row = 0; row < 3; ++row) {
        auto* cell = qobject_cast<enchangeTableViewCell*>(
            screen->exchangeTableView()->cellForRowAtIndexPath(plat::IndexPath::forRow(row, 0)));
        // The cell's labels are read directly below, so a missing cell or one of another type has
        // to end the test here.
        ASSERT_NE(cell, nullptr);
        rows << cell->titleLable->text() + " " + cell->finishLable->text() + " " + cell->awardLable->text();
    }
    EXPECT_EQ(rows, QStringList({"2026-12-11 09:32:00 30M", "2026-12-04 21:05:10 30M", "2026-11-20 08:00:00 0M"}));
    ASSERT_TRUE(savePicture("rewards_exchange_history"));
}

TEST_F(GiftScreensTest, AnEmptyOrFailedHistoryShowsNoRows)
{
    // An empty list and a server error must both leave the table without rows. Clearing the log on
    // each pass makes the wait count only this pass's reply.
    for (const StandInReply& reply :
         {StandInReply::json(R"({"result":1,"msglist":[]})"), StandInReply::json("{}", 500)}) {
        server.clearRequests();
        server.onCommand("get_exchange_list", reply);
        auto* screen = new ExchangeHistoryViewController();
        show(screen);
        ASSERT_TRUE(server.waitForReplies(1));
        EXPECT_EQ(screen->exchangeTableView()->numberOfRowsInSection(0), 0);
    }
}

TEST_F(GiftScreensTest, WithTheServiceStoppedTheHistoryAndTheBoxSaySo)
{
    server.stop();
    auto* history = new ExchangeHistoryViewController();
    show(history);
    // The history puts its lasting text inside the table, so the lookup starts there and not at
    // the screen's view.
    ASSERT_TRUE(waitUntil(
        [&] { return LoadFailureNotice::textIn(history->exchangeTableView()) == "网络连接失败，请稍后重试"; }));
    ASSERT_TRUE(waitUntil([&] { return messages(history->view()).isEmpty(); }));
    EXPECT_TRUE(savePicture("rewards_history_offline"));
    auto* box = new MyGiftViewController();
    show(box);
    // For the box only the short message is awaited; its lasting text is covered by the next test.
    ASSERT_TRUE(waitUntil([&] { return messages(box->view()).contains("网络连接失败，请稍后重试"); }));
    EXPECT_TRUE(savePicture("rewards_gift_box_offline"));
}

TEST_F(GiftScreensTest, AFailedLoadStaysSaidOnTheScreenBesideWhatItShows)
{
    const QString failed = QStringLiteral("网络连接失败，请稍后重试");
    const QByteArray box = R"({"result":1,"data":"70","data_usage":30,"data_remaining":"40"})";
    struct Case {
        const char* name;
        bool boxAnswers;
        bool tasksAnswer;
        QString total; // what the first box shows once the loads are over
    };
    // Each case fails at least one of the two loads. The total depends on the box alone, and so
    // stays "--" even where the tasks arrive.
    const QList<Case> cases{
        {"nothing_answers", false, false, "--"},
        {"box_failed", false, true, "--"},
        {"tasks_failed", true, false, "70M"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        server.onCommand("get_gift_box", c.boxAnswers ? StandInReply::json(box) : StandInReply::closeWithoutAnswer());
        server.onCommand("get_user_task_list", c.tasksAnswer ? StandInReply::json(taskEntries(4).toUtf8())
                                                             : StandInReply::closeWithoutAnswer());
        auto* screen = new MyGiftViewController();
        show(screen);
        // A connection closed without an answer counts as a reply here too, so two are expected in
        // every case.
        ASSERT_TRUE(server.waitForReplies(2));
        // The short message goes; the text stays.
        ASSERT_TRUE(waitUntil([&] { return messages(screen->view()).isEmpty(); }));
        plat::Label* notice = lastingText(screen->view(), failed);
        ASSERT_NE(notice, nullptr);
        EXPECT_EQ(screen->gainLabel()->text(), c.total);
        // The strip is built only from a task reply, so its presence must match that load exactly.
        EXPECT_EQ(screen->myTaskScrollView() != nullptr, c.tasksAnswer);
        // The label may be nested, so its position is translated into the screen view's
        // coordinates before it is compared with the controls.
        const QRect place(notice->mapTo(screen->view(), QPoint()), notice->size());
        const QList<QWidget*> shown{screen->FirstButton(), screen->SecondButton(), screen->myTaskScrollView(),
                                    screen->ExChangeButton()};
        for (QWidget* widget : shown) {
            // The strip is null when the tasks failed, and such entries are skipped.
            if (widget) {
                EXPECT_TRUE(widget->isVisible());
                EXPECT_FALSE(plat::View::frameOf(widget).intersects(place)) << "the text covers nothing shown";
            }
        }
        EXPECT_TRUE(savePicture(QStringLiteral("rewards_gift_box_%1").arg(c.name)));
    }
}

} // namespace

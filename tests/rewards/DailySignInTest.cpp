#include "RewardsTest.h"

#include "rewards/MyCalendarItem.h"
#include "rewards/MySignViewController.h"
#include "rewards/RewardsClient.h"

#include "app/screens/LoadFailureNotice.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"

using testsupport::StandInReply;
using testsupport::waitUntil;

namespace {

// Keeps `called` apart from the two optionals, so that a completion that never ran can be told
// from one that ran with neither a value nor an error.
struct Outcome {
    bool called = false;
    std::optional<QVariantList> value;
    std::optional<plat::HttpError> error;
};

// The lambda holds its own reference to the outcome. A reply that comes after run() has given up
// waiting therefore still writes into live memory.
RewardsClient::ListCompletion into(std::shared_ptr<Outcome> outcome)
{
    return [outcome](const std::optional<QVariantList>& value, const std::optional<plat::HttpError>& error) {
        outcome->called = true;
        outcome->value = value;
        outcome->error = error;
    };
}

class DailySignInTest : public RewardsTest {
protected:
    // Turns an asynchronous client call into a blocking one. A timeout is recorded with EXPECT,
    // since ASSERT cannot be used in a function that returns a value; the caller then gets an
    // outcome with both optionals empty.
    std::shared_ptr<Outcome> run(const std::function<void(RewardsClient::ListCompletion)>& request)
    {
        auto outcome = std::make_shared<Outcome>();
        request(into(outcome));
        EXPECT_TRUE(waitUntil([&] { return outcome->called; }));
        return outcome;
    }

    MySignViewController* open()
    {
        auto* screen = new MySignViewController();
        show(screen);
        return screen;
    }
    // Can be polled while the screen is still loading: a missing or hidden calendar counts as not
    // showing. Only the month number is compared, so the year has to be checked through the title
    // label.
    static bool shows(MySignViewController* screen, int month)
    {
        return screen->calendarView() && !screen->calendarView()->isHidden()
               && screen->calendarView()->date().month() == month;
    }
    // Joins the fields just as they were sent, so "2015-3" also proves that the month carries no
    // leading zero. The order is that of the server's log.
    QStringList monthsAsked() const
    {
        QStringList months;
        for (const auto& request : server.requestsOf("get_sign_date"))
            months << request.field("year") + "-" + request.field("month");
        return months;
    }
};

TEST_F(DailySignInTest, ClientSendsTheSignCommandsAndReadsTheirReplies)
{
    server.onCommand("sign_submit", StandInReply::json(R"({"result":1,"desc":"签到成功"})"));
    auto signed_ = run([](auto done) { RewardsClient::getsign(QString(), done); });
    ASSERT_TRUE(signed_->value);
    // The client wraps the single `result` number in a list of one element.
    EXPECT_EQ(*signed_->value, QVariantList({1}));
    const auto request = server.requestsOf("sign_submit").first();
    EXPECT_EQ(request.path, "/classSpace/module/terminal/terminal");
    EXPECT_EQ(request.field("mood"), "2");
    EXPECT_EQ(request.field("content"), "快捷签到");
    EXPECT_EQ(request.field("sendorigin"), "a01");
    EXPECT_EQ(request.field("origin"), globinfo::getInstance().origin());
    EXPECT_FALSE(request.field("extend").isEmpty());

    // A reply without `result` reads as not signed, not as an empty value.
    server.onCommand("is_sign", StandInReply::json(R"({"desc":"?"})"));
    auto state = run([](auto done) { RewardsClient::getsignStateList(QString(), done); });
    ASSERT_TRUE(state->value);
    EXPECT_EQ(state->value->value(0).toInt(), 0);
    // An empty list would also give 0 above, because value(0) is then an invalid QVariant. The
    // size is what proves that an explicit 0 was delivered.
    EXPECT_EQ(state->value->size(), 1);

    // The first reply lists two days and the second has no `msglist` at all, which must come out
    // as an empty list and not as an error.
    server.onCommand("get_sign_date", QList<StandInReply>{StandInReply::json(R"({"result":1,"msglist":
        ["2015-03-02","2015-03-05"]})"),
                                                          StandInReply::json(R"({"result":1})")});
    auto days = run([](auto done) { RewardsClient::gethistoryList(QString(), "2015", "3", done); });
    EXPECT_EQ(days->value, QVariantList({"2015-03-02", "2015-03-05"}));
    EXPECT_EQ(server.requestsOf("get_sign_date").first().field("month"), "3");
    auto none = run([](auto done) { RewardsClient::gethistoryList(QString(), "2015", "4", done); });
    // An empty optional never equals a list, so this also checks that a value was delivered.
    EXPECT_EQ(none->value, QVariantList());
    EXPECT_FALSE(none->error);

    server.onCommand("is_sign", StandInReply::closeWithoutAnswer());
    auto failed = run([](auto done) { RewardsClient::getsignStateList(QString(), done); });
    EXPECT_FALSE(failed->value);
    EXPECT_TRUE(failed->error);
}

TEST_F(DailySignInTest, OpensOnTodaysMonthAndSignsInForToday)
{
    // Must precede open(), which asks for the month of this date. The 31st is the last day of
    // March, and with the month starting in cell 0 it falls in cell 30.
    setToday(QDate(2015, 3, 31));
    server.onCommand(
        "get_sign_date",
        QList<StandInReply>{StandInReply::json(R"({"result":1,"msglist":["2015-03-02","2015-03-05"]})"),
                            StandInReply::json(R"({"result":1,"msglist":["2015-03-02","2015-03-05","2015-03-31"]})")});
    server.onCommand("is_sign",
                     QList<StandInReply>{StandInReply::json(R"({"result":0})"), StandInReply::json(R"({"result":1})")});
    server.onCommand("sign_submit", StandInReply::json(R"({"result":1,"desc":"签到成功"})"));
    MySignViewController* screen = open();
    ASSERT_TRUE(waitUntil([&] { return screen->sendButton() != nullptr; }));
    EXPECT_EQ(monthsAsked(), QStringList({"2015-3"}));
    EXPECT_EQ(screen->title(), "我的签到");
    EXPECT_EQ(screen->headlabel()->text(), "2015年3月");
    // March 2015 starts on a Sunday: the 2nd is cell 1, the 5th cell 4.
    MyCalendarItem* calendar = screen->calendarView();
    EXPECT_TRUE(calendar->isMarked(1));
    EXPECT_TRUE(calendar->isMarked(4));
    // The first reply leaves out the 31st, so today starts unmarked; only the reply to the reload
    // after signing in contains it.
    EXPECT_FALSE(calendar->isMarked(30));
    // Cell 29 is the 30th and cell 30 is today: the day before today is disabled, today is not.
    EXPECT_FALSE(calendar->daysArray()[29]->isEnabled());
    EXPECT_TRUE(calendar->daysArray()[30]->isEnabled());
    EXPECT_TRUE(screen->lastButton() && screen->nextButton());
    const QSize size = screen->view()->size();
    EXPECT_FALSE(screen->showsSignedToday());
    // 200 points above the screen's bottom, clear of the calendar.
    EXPECT_EQ(screen->sendButton()->frame(), QRect(size.width() / 4, 568 - 64 - 200, 170, 40));
    // QRect::bottom() is the last row inside the calendar, so a strictly greater top means that
    // the two do not overlap.
    EXPECT_GT(screen->sendButton()->frame().top(), calendar->frame().bottom());
    ASSERT_TRUE(savePicture("rewards_sign_before"));

    ASSERT_TRUE(screen->sendButton()->tap());
    ASSERT_TRUE(waitUntil([&] { return screen->showsSignedToday(); }));
    const auto submit = server.requestsOf("sign_submit");
    ASSERT_EQ(submit.size(), 1);
    EXPECT_EQ(submit.first().field("content"), "快捷签到");
    // The signed-today button is 5 points wider and 4 taller, and starts 2 points further left and
    // up. Its vertical middle stays put: 304 + 20 and 302 + 22 are both 324.
    EXPECT_EQ(screen->sendButton()->frame(), QRect(size.width() / 4 - 2, 568 - 64 - 202, 175, 44));
    // Signing in loads the month again, and the second reply marks the 31st. The calendar is
    // fetched from the screen at each poll instead of through the pointer taken before the tap.
    ASSERT_TRUE(waitUntil([&] { return shows(screen, 3) && screen->calendarView()->isMarked(30); }));
    EXPECT_TRUE(waitUntil([&] { return server.requestsOf("is_sign").size() == 2; }));
    // The signed-today button does nothing.
    screen->sendButton()->tap();
    EXPECT_TRUE(waitUntil([&] { return screen->showsSignedToday(); }));
    EXPECT_EQ(server.requestsOf("sign_submit").size(), 1);
    ASSERT_TRUE(savePicture("rewards_sign_after"));
}

TEST_F(DailySignInTest, MonthArrowsStepWholeMonthsAndAskWithoutLeadingZeros)
{
    // Starting on the 31st makes the step into a shorter month visible: February 2015 has only 28
    // days.
    setToday(QDate(2015, 3, 31));
    server.onCommand("get_sign_date", StandInReply::json(R"({"result":1,"msglist":[]})"));
    server.onCommand("is_sign", StandInReply::json(R"({"result":0})"));
    MySignViewController* screen = open();
    ASSERT_TRUE(waitUntil([&] { return screen->lastButton() != nullptr && shows(screen, 3); }));

    ASSERT_TRUE(screen->lastButton()->tap());
    EXPECT_EQ(screen->headlabel()->text(), "2015年2月"); // at once, before the reply
    ASSERT_TRUE(waitUntil([&] { return shows(screen, 2); }));
    // February 2015 also starts on a Sunday, so its last day is in cell 27.
    EXPECT_EQ(screen->calendarView()->daysArray()[27]->titleForState(plat::ControlStateNormal), "28");
    ASSERT_TRUE(screen->nextButton()->tap());
    ASSERT_TRUE(waitUntil([&] { return shows(screen, 3); }));
    // The day was cut to 28 on the way into February and is not restored on the way back: 31
    // March, 28 February, 28 March.
    EXPECT_EQ(screen->comunData(), QDate(2015, 3, 28));
    // Three taps with no wait between them go from March through February and January to December,
    // crossing the year boundary.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(screen->lastButton()->tap());
    ASSERT_TRUE(waitUntil([&] { return shows(screen, 12); }));
    EXPECT_EQ(screen->headlabel()->text(), "2014年12月");
    // Requests sent back to back may reach the server in any order.
    QStringList asked = monthsAsked();
    asked.sort();
    // Six requests: March on opening, February, March again, then February, January and December
    // from the quick taps. Sorting is by text, which puts "2014-12" first.
    EXPECT_EQ(asked, QStringList({"2014-12", "2015-1", "2015-2", "2015-2", "2015-3", "2015-3"}));
}

TEST_F(DailySignInTest, AReplyOvertakenByALaterMonthChangeIsDropped)
{
    setToday(QDate(2015, 3, 31));
    // Opening (March), then February, then January asked while February's
    // reply is still on its way; February's reply arrives before January's.
    server.onCommand("get_sign_date",
                     QList<StandInReply>{StandInReply::json(R"({"result":1,"msglist":[]})"),
                                         StandInReply::json(R"({"result":1,"msglist":["2015-02-03"]})").delayed(300),
                                         StandInReply::json(R"({"result":1,"msglist":["2015-01-20"]})").delayed(600)});
    server.onCommand("is_sign", StandInReply::json(R"({"result":0})"));
    MySignViewController* screen = open();
    ASSERT_TRUE(waitUntil([&] { return screen->lastButton() != nullptr; }));
    ASSERT_TRUE(screen->lastButton()->tap());
    // The count covers every command: opening sends get_sign_date and is_sign, so February is the
    // third request and January the fourth. Waiting for each before the next tap ties the delayed
    // replies to the intended months.
    ASSERT_TRUE(server.waitForRequests(3));
    ASSERT_TRUE(screen->lastButton()->tap());
    ASSERT_TRUE(server.waitForRequests(4));
    EXPECT_EQ(monthsAsked(), QStringList({"2015-3", "2015-2", "2015-1"}));
    // January 2015 starts on a Thursday: the 20th is cell 23, the 3rd cell 6.
    ASSERT_TRUE(waitUntil([&] { return shows(screen, 1) && screen->calendarView()->isMarked(23); }));
    // February's reply names the 3rd. Had it been applied to the January grid, this cell would be
    // marked.
    EXPECT_FALSE(screen->calendarView()->isMarked(6));
    EXPECT_EQ(screen->headlabel()->text(), "2015年1月");
}

TEST_F(DailySignInTest, AFailedSignInRestoresTheMonthAndASignInReloadsTheMonthShown)
{
    setToday(QDate(2015, 3, 31));
    server.onCommand("get_sign_date", StandInReply::json(R"({"result":1,"msglist":[]})"));
    server.onCommand("is_sign", StandInReply::json(R"({"result":0})"));
    // The first attempt gets a server error and the second succeeds, so one screen goes through
    // both outcomes.
    server.onCommand("sign_submit",
                     QList<StandInReply>{StandInReply::json("{}", 500), StandInReply::json(R"({"result":1})")});
    MySignViewController* screen = open();
    ASSERT_TRUE(waitUntil([&] { return screen->sendButton() != nullptr && shows(screen, 3); }));

    ASSERT_TRUE(screen->sendButton()->tap());
    // Checked straight after the tap, with no wait: the calendar and the month title are hidden
    // while the sign-in is under way.
    EXPECT_TRUE(screen->calendarView()->isHidden());
    EXPECT_TRUE(screen->headlabel()->isHidden());
    ASSERT_TRUE(waitUntil([&] { return shows(screen, 3) && !screen->headlabel()->isHidden(); }));
    EXPECT_FALSE(screen->showsSignedToday());
    // A failed sign-in is not sent again by itself.
    EXPECT_EQ(server.requestsOf("sign_submit").size(), 1);

    // Signed while February is shown: February is loaded again and stays.
    ASSERT_TRUE(screen->lastButton()->tap());
    ASSERT_TRUE(waitUntil([&] { return shows(screen, 2); }));
    ASSERT_TRUE(screen->sendButton()->tap());
    // The three are March on opening, February by the arrow and February again after the sign-in.
    // The count also shows that the failed attempt reloaded nothing.
    ASSERT_TRUE(waitUntil([&] { return screen->showsSignedToday() && monthsAsked().size() == 3; }));
    EXPECT_EQ(monthsAsked().last(), "2015-2");
    ASSERT_TRUE(waitUntil([&] { return shows(screen, 2); }));
    EXPECT_EQ(screen->headlabel()->text(), "2015年2月");
}

} // namespace

TEST_F(DailySignInTest, WithTheServiceStoppedThePageSaysSo)
{
    // Stopped before the screen opens, so that its very first requests fail.
    server.stop();
    MySignViewController* screen = open();
    ASSERT_TRUE(waitUntil([&] {
        for (plat::ProgressHUD* hud : plat::ProgressHUD::allHUDsForView(screen->view()))
            if (hud->labelText() == "网络连接失败，请稍后重试")
                return true;
        return false;
    }));
    // The short message over the screen and the text on the screen are separate: the first is
    // found among the HUDs, the second through LoadFailureNotice.
    EXPECT_EQ(LoadFailureNotice::textIn(screen->view()), "网络连接失败，请稍后重试");
    // Waits for the short message to go, so that the picture shows only what remains.
    ASSERT_TRUE(waitUntil([&] { return plat::ProgressHUD::allHUDsForView(screen->view()).isEmpty(); }));
    EXPECT_TRUE(savePicture("rewards_sign_offline"));
}

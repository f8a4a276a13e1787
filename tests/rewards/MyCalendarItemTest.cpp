/*
 * Checks a month calendar of day buttons: the month arithmetic behind it, the dates its cells
 * show, and which of them are marked, greyed or tappable. The cell numbers rest on one rule: with
 * F the weekday of the 1st, counted from Sunday as 0, day d sits in cell F + d - 1. The fixture
 * tests pin the clock first and then build a calendar, because days before today are greyed in the
 * current month. The arithmetic test calls static functions only and needs neither clock nor
 * fixture.
 */
#include "rewards/MyCalendarItem.h"

#include "tests/support/AppTest.h"

#include "platform/foundation/DateFormatter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"

#include <gtest/gtest.h>

namespace {

class MyCalendarItemTest : public testsupport::AppTest {
protected:
    void TearDown() override
    {
        // The pinned time is held outside the fixture object, so without this call it would carry
        // over into tests that run later in the same process.
        plat::clearNowForTesting();
        AppTest::TearDown();
    }

    static void setToday(const QDate& date) { plat::setNowForTesting(QDateTime(date, QTime(9, 30))); }

    std::unique_ptr<MyCalendarItem> calendar(const QDate& date, const QStringList& signedDays = {})
    {
        auto item = std::make_unique<MyCalendarItem>(QRect(0, 124, 320, 200));
        item->setMyDayArray(signedDays);
        item->setDate(date);
        return item;
    }

    // Both ends count: from 0 to 6 gives the seven titles of the first row. The indices go
    // straight into the array, so they must be cells that exist.
    static QStringList titles(const MyCalendarItem& item, int from, int to)
    {
        QStringList out;
        for (int i = from; i <= to; ++i)
            out << item.daysArray()[i]->titleForState(plat::ControlStateNormal);
        return out;
    }
    static QList<int> marked(const MyCalendarItem& item)
    {
        QList<int> cells;
        for (int i = 0; i < MyCalendarItem::kCells; ++i)
            if (item.isMarked(i))
                cells << i;
        return cells;
    }
};

TEST(MyCalendarMonthsTest, MonthStepsClampToShorterMonthsAndCrossYears)
{
    struct Case {
        QDate from;
        int step;
        QDate to;
    };
    // 1900 divides by 100 but not by 400 and has no 29 February, while 2000 has one. The last case
    // shows that a month's end is not kept: 28 February goes to 28 March, not to the 31st.
    const QList<Case> cases{
        {{2015, 3, 31}, -1, {2015, 2, 28}}, {{2016, 3, 31}, -1, {2016, 2, 29}},  {{2000, 3, 30}, -1, {2000, 2, 29}},
        {{1900, 3, 29}, -1, {1900, 2, 28}}, {{2015, 1, 15}, -1, {2014, 12, 15}}, {{2015, 12, 31}, 1, {2016, 1, 31}},
        {{2015, 1, 31}, 1, {2015, 2, 28}},  {{2015, 5, 31}, 1, {2015, 6, 30}},   {{2015, 2, 28}, 1, {2015, 3, 28}},
    };
    for (const Case& c : cases) {
        const QDate to = c.step < 0 ? MyCalendarItem::lastMonth(c.from) : MyCalendarItem::nextMonth(c.from);
        EXPECT_EQ(to, c.to) << c.from.toString(Qt::ISODate).toStdString() << " " << c.step;
    }
    // 31 March, back one month and on again: 28 March, the day stays clamped.
    EXPECT_EQ(MyCalendarItem::nextMonth(MyCalendarItem::lastMonth(QDate(2015, 3, 31))), QDate(2015, 3, 28));
    EXPECT_EQ(MyCalendarItem::nextMonth(MyCalendarItem::lastMonth(QDate(2016, 3, 31))), QDate(2016, 3, 29));

    struct Facts {
        QDate date;
        int days;
        int firstWeekday;
    };
    // The weekday is that of the 1st, whatever day is passed in: 31 August 2015 is itself a
    // Monday, yet the answer is 6, because 1 August was a Saturday.
    const QList<Facts> facts{{{2015, 2, 10}, 28, 0}, {{2016, 2, 29}, 29, 1}, {{1900, 2, 1}, 28, 4},
                             {{2000, 2, 1}, 29, 2},  {{2015, 8, 31}, 31, 6}, {{2015, 7, 4}, 31, 3}};
    for (const Facts& f : facts) {
        EXPECT_EQ(MyCalendarItem::totaldaysInMonth(f.date), f.days) << f.date.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(MyCalendarItem::firstWeekdayInThisMonth(f.date), f.firstWeekday)
            << f.date.toString(Qt::ISODate).toStdString();
    }
}

TEST_F(MyCalendarItemTest, CellsHoldTheMonthAndGreyTheNeighbours)
{
    // Today lies in neither month shown, so a grey cell here belongs to a neighbouring month and
    // is not a past day.
    setToday(QDate(2020, 6, 1));
    // February 2015 starts on a Sunday: no day of January, 28 days, then March.
    auto feb = calendar(QDate(2015, 2, 10));
    EXPECT_EQ(titles(*feb, 0, 1), QStringList({"1", "2"}));
    EXPECT_EQ(titles(*feb, 27, 29), QStringList({"28", "1", "2"}));
    EXPECT_TRUE(feb->daysArray()[27]->isEnabled());
    EXPECT_FALSE(feb->daysArray()[28]->isEnabled());

    // August 2015 starts on a Saturday: cells 6 to 36, then 1 to 5 of September.
    auto aug = calendar(QDate(2015, 8, 31));
    // Six cells come before the 1st and July has 31 days, so cell 0 shows 31 - 6 + 1 = 26.
    EXPECT_EQ(titles(*aug, 0, 6), QStringList({"26", "27", "28", "29", "30", "31", "1"}));
    EXPECT_EQ(titles(*aug, 36, 41), QStringList({"31", "1", "2", "3", "4", "5"}));
    for (int i : {0, 5, 37, 41}) {
        EXPECT_FALSE(aug->daysArray()[i]->isEnabled()) << i;
        EXPECT_EQ(aug->daysArray()[i]->titleColorForState(plat::ControlStateNormal), plat::Color::lightGray()) << i;
    }
    EXPECT_EQ(aug->daysArray()[36]->titleColorForState(plat::ControlStateNormal), plat::Color::black());

    // July 2015 starts on a Wednesday after a 30-day June.
    auto jul = calendar(QDate(2015, 7, 1));
    EXPECT_EQ(titles(*jul, 0, 3), QStringList({"28", "29", "30", "1"}));

    // Six rows of 320 / 7 by 200 / 8 under the weekday row.
    EXPECT_EQ(plat::View::frameOf(aug->daysArray()[8]), QRect(45, 25 + 35, 45, 25));
}

TEST_F(MyCalendarItemTest, OnlyValidDaysOfTheMonthAreMarked)
{
    setToday(QDate(2020, 6, 1));
    // June 2015 (30 days) starts on a Monday: the 1st is cell 1.
    const QStringList entries{"2015-06-05", "2015-06-30 08:12:00", "2015-06-31",
                              "2015-06-",   "2015-06-x3",          "2015-06-00",
                              "short",      " 2015-06-7",          "2015-06-12abc"};
    // The results fit a day read from the two characters after the first eight, with whatever
    // follows them ignored: "2015-06-12abc" gives 12 and the entry with a time gives 30. Text that
    // is too short or not a number there marks nothing.
    auto june = calendar(QDate(2015, 6, 15), entries);
    // The 5th, the 12th and the 30th; the shifted " 2015-06-7" reads "-7".
    EXPECT_EQ(marked(*june), QList<int>({1 + 4, 1 + 11, 1 + 29}));
    // A day beyond the month or day 0 marks no neighbouring cell.
    EXPECT_FALSE(june->isMarked(0));
    // Day 31 would land in cell 1 + 31 - 1 = 31, which shows 1 July, and day 0 in cell 0, which
    // shows 31 May.
    EXPECT_FALSE(june->isMarked(31));
}

TEST_F(MyCalendarItemTest, DaysBeforeTodayAreGreyOnlyInTodaysMonthOfTodaysYear)
{
    setToday(QDate(2015, 7, 10));
    // July 2015: F = 3. The 1st to the 9th are grey and do not take taps.
    auto now = calendar(QDate(2015, 7, 28));
    for (int day = 1; day <= 9; ++day) {
        plat::Button* cell = now->daysArray()[3 + day - 1];
        EXPECT_FALSE(cell->isEnabled()) << day;
        EXPECT_EQ(cell->titleColorForState(plat::ControlStateNormal), plat::Color::lightGray()) << day;
    }
    for (int day : {10, 11, 31}) {
        plat::Button* cell = now->daysArray()[3 + day - 1];
        EXPECT_TRUE(cell->isEnabled()) << day;
        EXPECT_EQ(cell->titleColorForState(plat::ControlStateNormal), plat::Color::black()) << day;
    }
    // July of another year and another month of this year: every day open.
    for (const QDate& other : {QDate(2014, 7, 28), QDate(2016, 7, 1), QDate(2015, 6, 30), QDate(2015, 8, 1)}) {
        // July 2014 and June 2015 lie wholly in the past and still stay open: the greying looks at
        // the current month alone.
        auto item = calendar(other);
        const int F = MyCalendarItem::firstWeekdayInThisMonth(other);
        for (int day = 1; day <= other.daysInMonth(); ++day)
            EXPECT_TRUE(item->daysArray()[F + day - 1]->isEnabled()) << other.toString(Qt::ISODate).toStdString();
    }
}

TEST_F(MyCalendarItemTest, TappingADaySelectsItAloneAndReportsIt)
{
    setToday(QDate(2015, 7, 10));
    auto item = calendar(QDate(2015, 7, 28));
    item->resize(320, 200);
    item->show();
    QList<QList<int>> calls;
    item->setCalendarBlock([&](int day, int month, int year) { calls << QList<int>{day, month, year}; });
    plat::Button* twelfth = item->daysArray()[3 + 11];
    plat::Button* fifteenth = item->daysArray()[3 + 14];
    ASSERT_TRUE(twelfth->tap());
    ASSERT_TRUE(fifteenth->tap());
    EXPECT_FALSE(twelfth->isSelected());
    EXPECT_TRUE(fifteenth->isSelected());
    EXPECT_EQ(item->selectButton(), fifteenth);
    EXPECT_EQ(fifteenth->titleColorForState(fifteenth->state()), plat::Color::red());
    // A greyed day (the 2nd) does not react.
    EXPECT_FALSE(item->daysArray()[3 + 1]->tap());
    // Two entries in tap order, so the refused tap on the 2nd reported nothing. The month is
    // counted from 1: July is 7.
    EXPECT_EQ(calls, (QList<QList<int>>{{12, 7, 2015}, {15, 7, 2015}}));
}

} // namespace

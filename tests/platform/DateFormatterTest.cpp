/*
 * Checks a date formatter in both directions against one fixed instant, then a clock that can be
 * pinned and the conversions to and from seconds since 1970. The expected values hold only where
 * local time is eight hours ahead of UTC and weekdays and day halves are written in Chinese.
 */
#include "platform/foundation/DateFormatter.h"
#include "tests/support/AppTest.h"

#include <thread>

using plat::DateFormatter;

namespace {
class DateFormatterTest : public testsupport::AppTest {
protected:
    // 1399331289 s since 1970: known answers from `TZ=Asia/Shanghai date`.
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1399331289).addMSecs(45);
};
} // namespace

TEST_F(DateFormatterTest, FormatsTheAppsPatternsInLocalTime)
{
    // The instant is 23:08:09 UTC on 5 May, so local time makes it 07:08:09 on the 6th. Case
    // matters: SSS gives the 45 milliseconds as 045, while sss is the seconds padded to three
    // digits, 009.
    const struct {
        const char* pattern;
        const char* expected;
    } cases[] = {
        {"yyyy-MM-dd HH:mm:ss", "2014-05-06 07:08:09"},
        {"yyyy-MM-dd", "2014-05-06"},
        {"yyyyMMddHHmmss", "20140506070809"},
        {"yyyyMM", "201405"},
        {"MM-dd HH:mm", "05-06 07:08"},
        {"HH:mm", "07:08"},
        {"yyyy年MM月dd日", "2014年05月06日"},
        {"MM月dd日", "05月06日"},
        {"yyyy-MM-dd HH:mm:ss:SSS", "2014-05-06 07:08:09:045"},
        {"yyyy-MM-dd HH:mm:ss.sss", "2014-05-06 07:08:09.009"},
        {"h:mm a", "7:08 上午"},
        {"'at' HH 'o''clock'", "at 07 o'clock"},
        {"EEEE M/d/yy", "星期二 5/6/14"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DateFormatter(c.pattern).stringFromDate(when), QString::fromUtf8(c.expected)) << c.pattern;
    EXPECT_EQ(DateFormatter("yyyy").stringFromDate(QDateTime()), "");
}

TEST_F(DateFormatterTest, ParsesWholeTextsOfRealDatesOnly)
{
    DateFormatter f("yyyy-MM-dd HH:mm:ss");
    EXPECT_EQ(f.dateFromString("2014-05-06 07:08:09").toSecsSinceEpoch(), 1399331289);
    EXPECT_EQ(f.dateFromString("2014-5-6 7:08:09").toSecsSinceEpoch(), 1399331289);
    EXPECT_EQ(DateFormatter("yyyyMMddHHmmss").dateFromString("20140506070809").toSecsSinceEpoch(), 1399331289);
    // Time fields the pattern lacks are zero: 07:08:09 is 25689 s, and 1399331289 - 25689 =
    // 1399305600, local midnight.
    EXPECT_EQ(DateFormatter("yyyy-MM-dd").dateFromString("2014-05-06").toSecsSinceEpoch(), 1399305600);
    EXPECT_EQ(DateFormatter("yyyy年MM月dd日").dateFromString("2014年05月06日").toSecsSinceEpoch(), 1399305600);
    // Without date fields the day is 1 January 2000.
    EXPECT_EQ(DateFormatter("HH:mm").dateFromString("07:08"), QDateTime(QDate(2000, 1, 1), QTime(7, 8)));
    EXPECT_EQ(DateFormatter("h:mm a").dateFromString("7:08 下午").time(), QTime(19, 8));

    for (const char* bad : {"2014-05-06", "2014-05-06 07:08:09 extra", "2014-02-30 00:00:00", "2014-13-01 00:00:00",
                            "2014-05-06 25:00:00", "2014/05/06 07:08:09", "", "abc", "2014-05-06 07:08:60"})
        EXPECT_FALSE(f.dateFromString(bad).isValid()) << bad;
    EXPECT_FALSE(DateFormatter("yyyyMMdd").dateFromString("201405").isValid());
    EXPECT_FALSE(DateFormatter("yyyyMMdd").dateFromString("2014x506").isValid());
}

TEST_F(DateFormatterTest, RoundTripsEveryPattern)
{
    for (const char* pattern :
         {"yyyy-MM-dd HH:mm:ss", "yyyyMMddHHmmss", "MM-dd HH:mm", "yyyy年MM月dd日 EEE a hh:mm:ss.SSS"}) {
        DateFormatter f(pattern);
        const QString text = f.stringFromDate(when);
        // Texts are compared, not dates: "MM-dd HH:mm" drops the year, so the parsed date falls in
        // another year yet must print the same.
        EXPECT_EQ(f.stringFromDate(f.dateFromString(text)), text) << pattern;
    }
}

TEST_F(DateFormatterTest, NowCanBePinnedAndIntervalsCountFrom1970)
{
    plat::setNowForTesting(when);
    EXPECT_EQ(plat::now(), when);
    QDateTime seenOnWorker;
    // The pin must hold for every thread, not just the one that set it; the join makes the plain
    // variable readable here.
    std::thread([&] { seenOnWorker = plat::now(); }).join();
    EXPECT_EQ(seenOnWorker, when);
    plat::clearNowForTesting();
    // The two clock reads may fall on either side of a second's edge.
    EXPECT_LE(qAbs(plat::now().secsTo(QDateTime::currentDateTime())), 1);

    EXPECT_DOUBLE_EQ(plat::timeIntervalSince1970(when), 1399331289.045);
    EXPECT_EQ(plat::dateWithTimeIntervalSince1970(1399331289.045), when);
    EXPECT_FALSE(plat::dateWithTimeIntervalSince1970(std::nan("")).isValid());
}

/*
 * Checks the texts, bucket keys and yes-or-no answers that LocalTimeUtil and NSDate_stringCompare
 * derive from time strings, by comparing them with fixed expectations. Tests that depend on the
 * present moment pin the clock first. The pinned clock and the header lookup are set through
 * static functions and would outlive a single test, so the fixture clears both at tear-down.
 */
#include "app/base/LocalTimeUtil.h"
#include "app/base/NSDate_stringCompare.h"
#include "tests/support/AppTest.h"

#include "platform/foundation/DateFormatter.h"

namespace {

class TimeTextsTest : public testsupport::AppTest {
protected:
    void TearDown() override
    {
        plat::clearNowForTesting();
        LocalTimeUtil::setShowtimeLabelLookup({});
        AppTest::TearDown();
    }
    static void pinClock(const QString& time)
    {
        plat::setNowForTesting(QDateTime::fromString(time, "yyyy-MM-dd HH:mm:ss"));
    }
};

} // namespace

TEST_F(TimeTextsTest, CurrentAndTimestampTextsInTheDevicesZone)
{
    pinClock("2016-05-04 10:20:07");
    EXPECT_EQ(LocalTimeUtil::getCurrentTime(), "2016-05-04 10:20:07");
    // "sss" is the second again, three digits wide (not milliseconds).
    EXPECT_EQ(LocalTimeUtil::getLocalTimeWithNormal(), "2016-05-04 10:20:07.007");

    // `date -d @1462328407` is 02:20:07 UTC; the tests run in Asia/Shanghai.
    EXPECT_EQ(LocalTimeUtil::getLocalTimeWith("1462328407"), "2016-05-04 10:20:07");
    // The fraction is cut off, not rounded: .98 would otherwise give second 08.
    EXPECT_EQ(LocalTimeUtil::getLocalTimeWith("1462328407.98"), "2016-05-04 10:20:07");
    EXPECT_EQ(LocalTimeUtil::getLocalTimeWith("0"), "1970-01-01 08:00:00");
    // Text that is not a number counts as 0, the epoch, which is 08:00 at UTC+8.
    EXPECT_EQ(LocalTimeUtil::getLocalTimeWith("garbage"), "1970-01-01 08:00:00");
}

TEST_F(TimeTextsTest, TimeBucketKeys)
{
    // Seconds above zero push the key to the next minute; a full minute keeps its own. The minute
    // is a plain number without padding or carry: 10:05:30 gives 10:6 and 10:59:01 gives 10:60, so
    // a key is a label to compare, not a time to parse.
    const std::pair<QString, QString> cases[] = {
        {"2016-05-04 10:20:00", "2016-05-04 10:20"}, {"2016-05-04 10:20:07", "2016-05-04 10:21"},
        {"2016-05-04 10:05:30", "2016-05-04 10:6"},  {"2016-05-04 10:59:01", "2016-05-04 10:60"},
        {"2016-05-04 10:00:00", "2016-05-04 10:0"},
    };
    for (const auto& [time, key] : cases)
        EXPECT_EQ(LocalTimeUtil::timeBucketKey(time), key) << time.toStdString();
    // Short or empty texts give a key without crashing.
    EXPECT_EQ(LocalTimeUtil::timeBucketKey(""), "0");
}

TEST_F(TimeTextsTest, AMessageShowsAHeaderOnlyWhenItsBucketHasNoneYet)
{
    QStringList asked;
    // The lookup holds a reference to asked, so it must not be called after this test body ends.
    LocalTimeUtil::setShowtimeLabelLookup([&](const QString& key) {
        asked.append(key);
        return key == "2016-05-04 10:21";
    });
    QString key;
    EXPECT_TRUE(LocalTimeUtil::isShowTimeLabel("2016-05-04 10:20:07", &key));
    EXPECT_EQ(key, "2016-05-04 10:21");
    EXPECT_FALSE(LocalTimeUtil::isShowTimeLabel("2016-05-04 10:20:00", &key));
    EXPECT_EQ(key, "2016-05-04 10:20");
    // Each call asked once, with the finished key and not the raw time.
    EXPECT_EQ(asked, QStringList({"2016-05-04 10:21", "2016-05-04 10:20"}));

    LocalTimeUtil::setShowtimeLabelLookup({});
    EXPECT_FALSE(LocalTimeUtil::isShowTimeLabel("2016-05-04 10:20:07", &key));
}

TEST_F(TimeTextsTest, TodayAndYesterdayByTheCalendar)
{
    // Only the calendar date counts: at 08:00 on the 5th, 23:59:59 on the 4th is yesterday
    // although barely eight hours have passed, and 23:59:59 on the 5th is today although still to
    // come. A date without a time is enough; a cut-off date is neither.
    struct Case {
        const char* now;
        QString time;
        bool today;
        bool yesterday;
    } cases[] = {
        {"2016-05-05 08:00:00", "2016-05-05 23:59:59", true, false},
        {"2016-05-05 08:00:00", "2016-05-04 23:59:59", false, true},
        {"2016-05-05 08:00:00", "2016-04-04 08:00:00", false, false},
        {"2016-05-05 08:00:00", "2016-05-03 08:00:00", false, false},
        // The first of a month and of a year still have a yesterday.
        {"2016-05-01 00:00:01", "2016-04-30 12:00:00", false, true},
        {"2017-01-01 09:00:00", "2016-12-31 09:00:00", false, true},
        {"2016-03-01 09:00:00", "2016-02-29 09:00:00", false, true},
        {"2016-05-05 08:00:00", "2016-05-0", false, false},
        {"2016-05-05 08:00:00", "", false, false},
        {"2016-05-05 08:00:00", "2016-05-04", false, true},
    };
    for (const Case& c : cases) {
        pinClock(c.now);
        EXPECT_EQ(LocalTimeUtil::isToday(c.time), c.today) << c.now << " / " << c.time.toStdString();
        EXPECT_EQ(LocalTimeUtil::isYesterday(c.time), c.yesterday) << c.now << " / " << c.time.toStdString();
    }
    EXPECT_FALSE(LocalTimeUtil::isToday(QString()));
    EXPECT_FALSE(LocalTimeUtil::isYesterday(QString()));
}

TEST_F(TimeTextsTest, DateComparisonOfThePolls)
{
    const QString full = "yyyy-MM-dd HH:mm:ss";
    struct Case {
        QString first;
        QString second;
        QString format;
        // True only when first is strictly later. An unreadable or empty second counts as earlier
        // than a readable first, while an unreadable first gives false.
        bool later;
    } cases[] = {
        {"2016-05-04 10:00:00", "2016-05-04 10:00:00", full, false},
        {"2016-05-04 10:00:01", "2016-05-04 10:00:00", full, true},
        {"2016-05-04 10:00:00", "2016-05-04 10:00:01", full, false},
        {"2016-05-04", "2016-05-04", "yyyy-MM-dd", false},
        {"2016-05-05", "2016-05-04", "yyyy-MM-dd", true},
        {"not a date", "2016-05-04 10:00:00", full, false},
        {"2016-05-04 10:00:00", "", full, true},        // nothing stored yet
        {"2016-05-04 10:00:00", QString(), full, true}, // nothing stored yet
        {"2016-05-04 10:00:00", "garbage", full, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NSDate_stringCompare::dateWithDate(c.first, c.second, c.format), c.later)
            << c.first.toStdString() << " vs " << c.second.toStdString();
    }
}

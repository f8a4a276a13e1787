/*
 * Covers the kit's log: the time prefix of a line, the numbered files in the home's documents
 * folder, and lines logged from several threads or across a change of home. Lines are handed over
 * with VYKitLog and looked for after VYKitLogFlush; reading before the flush could miss some.
 * application-0.log takes the current lines, and higher numbers are older. Tests pin the clock
 * where the text of a prefix matters.
 */
#include "imkit/util/VYKitLog.h"
#include "platform/foundation/AppFolders.h"
#include "platform/foundation/DateFormatter.h"
#include "tests/support/AppTest.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

class VYKitLogTest : public testsupport::AppTest {
protected:
    void TearDown() override
    {
        plat::clearNowForTesting();
        AppTest::TearDown();
    }
    static QString logFile(int number)
    {
        return plat::AppFolders::documents() + QStringLiteral("/application-%1.log").arg(number);
    }
    // A file that can't be opened reads as empty, so an absent log fails a comparison with
    // expected text instead of stopping the test.
    static QByteArray contents(int number)
    {
        QFile file(logFile(number));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(VYKitLogTest, TimePrefixPadsSecondsWithABlank)
{
    struct Case {
        QTime time;
        const char* prefix;
    };
    // Seconds fill two places with a blank and milliseconds three with zeros: 7 s and 42 ms give "
    // 7.042", 17 s and 5 ms give "17.005".
    const Case cases[] = {
        {QTime(9, 5, 7, 42), "2016-04-07 09:05: 7.042 "},
        {QTime(9, 5, 17, 5), "2016-04-07 09:05:17.005 "},
        {QTime(23, 59, 0, 999), "2016-04-07 23:59: 0.999 "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VYKitLogTimePrefix(QDateTime(QDate(2016, 4, 7), c.time)), QByteArray(c.prefix));
}

TEST_F(VYKitLogTest, FirstLineRotatesTheLastThirtyOneFiles)
{
    // Files 0 to 30 are the full set. The first line logged moves them up by one, so launch 0
    // lands in file 1, launch 29 in file 30, and launch 30 is dropped.
    for (int i = 0; i <= 30; ++i) {
        QFile file(logFile(i));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("launch " + QByteArray::number(i));
    }
    plat::setNowForTesting(QDateTime(QDate(2016, 4, 7), QTime(9, 5, 7, 42)));
    // The text holds %d and %@ to show that it is written as it stands, not treated as a format.
    VYKitLog(QString::fromUtf8("第一行 %d %@"));
    VYKitLog("second");
    VYKitLogFlush();

    EXPECT_EQ(contents(0), QByteArray("2016-04-07 09:05: 7.042 ") + QString::fromUtf8("第一行 %d %@").toUtf8()
                               + "\n2016-04-07 09:05: 7.042 second\n");
    for (int i = 1; i <= 30; ++i)
        EXPECT_EQ(contents(i), "launch " + QByteArray::number(i - 1)) << i;
    EXPECT_FALSE(QFile::exists(logFile(31)));
}

// Local time is worked out once a second; the milliseconds of every line,
// and the next second, must still be its own.
TEST_F(VYKitLogTest, EachLineCarriesItsOwnTimeWithinAndAcrossSeconds)
{
    // Three times share a second, with milliseconds going up and back to 0; then come a new
    // second, a new minute and a step back to an earlier second.
    const QTime times[] = {QTime(9, 5, 7, 42), QTime(9, 5, 7, 999), QTime(9, 5, 7, 0),
                           QTime(9, 5, 8, 5),  QTime(9, 6, 0, 120), QTime(9, 5, 8, 5)};
    QByteArray expected;
    for (const QTime& time : times) {
        const QDateTime now(QDate(2016, 4, 7), time);
        plat::setNowForTesting(now);
        VYKitLog(time.toString(QStringLiteral("HH:mm:ss.zzz")));
        expected += VYKitLogTimePrefix(now) + time.toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1() + '\n';
    }
    VYKitLogFlush();
    EXPECT_EQ(contents(0), expected);
}

TEST_F(VYKitLogTest, LinesFromManyThreadsAllArriveWhole)
{
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back(QThread::create([t] {
            for (int i = 0; i < 100; ++i)
                VYKitLog(QStringLiteral("thread %1 line %2").arg(t).arg(i));
        }));
        threads.back()->start();
    }
    for (auto& thread : threads)
        thread->wait();
    VYKitLogFlush();
    const QList<QByteArray> lines = contents(0).split('\n');
    EXPECT_EQ(lines.size(), 401); // the last split is the empty rest after the final newline
    for (int t = 0; t < 4; ++t) {
        // One thread's lines keep their order.
        qsizetype previous = -1;
        for (int i = 0; i < 100; ++i) {
            const QByteArray needle = QStringLiteral(" thread %1 line %2\n").arg(t).arg(i).toUtf8();
            const qsizetype at = contents(0).indexOf(needle);
            // indexOf gives -1 for a missing line, which is not above previous, so this checks
            // both presence and order.
            EXPECT_GT(at, previous);
            previous = at;
        }
    }
    EXPECT_FALSE(QFile::exists(logFile(1))); // nothing to rotate in a fresh home
}

// The log is a file of the app's home: once the home moves, lines go to the
// new home's files and the old file keeps only what was logged before.
TEST_F(VYKitLogTest, LinesFollowTheHomeWhenItMoves)
{
    VYKitLog("before the move");
    VYKitLogFlush();
    // Taken before the move, since logFile follows the current home.
    const QString before = logFile(0);

    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    plat::AppFolders::setHome(other.path());
    VYKitLog("after the move");
    VYKitLogFlush();

    QFile old(before);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    const QByteArray oldLines = old.readAll();
    EXPECT_TRUE(oldLines.contains(" before the move\n"));
    EXPECT_FALSE(oldLines.contains("after the move"));
    EXPECT_TRUE(contents(0).contains(" after the move\n"));
    EXPECT_FALSE(contents(0).contains("before the move"));
}

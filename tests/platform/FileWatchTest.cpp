/*
 * Puts one watched file through a series of changes and asks changed() twice after each step. The
 * first answer must match the step's expectation and the second must be false, because asking uses
 * the change up. The steps share one folder and build on each other, so their order matters: the
 * file has to exist before it is rewritten, read or removed.
 */
#include "platform/foundation/FileWatch.h"
#include "platform/foundation/WholeFile.h"
#include "tests/support/AppTest.h"

#include <QDir>
#include <QFile>

namespace {

class FileWatchTest : public testsupport::AppTest {
protected:
    QString folder() const { return homePath() + "/watched"; }
    QString file() const { return folder() + "/record.plist"; }
};

// ReadWrite opens without truncating, so the bytes go over the old ones from the start: "two" over
// "one" leaves the size at 3, and the size alone cannot reveal the change.
void writeInPlace(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

} // namespace

// Every way the file can change is told, each once; other files of the
// folder are not.
TEST_F(FileWatchTest, TellsEachChangeOfTheFileOnceAndNothingElse)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    plat::FileWatch watch(file());
    EXPECT_TRUE(watch.changed()); // nothing watched before
    EXPECT_FALSE(watch.changed());

    const struct {
        const char* name;
        std::function<void()> change;
        bool told;
    } steps[] = {
        {"created whole", [&] { plat::writeWholeFile(file(), "one"); }, true},
        {"rewritten in place, same size", [&] { writeInPlace(file(), "two"); }, true},
        {"replaced whole", [&] { plat::writeWholeFile(file(), "three"); }, true},
        {"another file written", [&] { plat::writeWholeFile(folder() + "/other", "x"); }, false},
        {"another file rewritten in place", [&] { writeInPlace(folder() + "/other", "y"); }, false},
        {"only read",
         [&] {
             QFile f(file());
             ASSERT_TRUE(f.open(QIODevice::ReadOnly));
             f.readAll();
         },
         false},
        {"removed", [&] { QFile::remove(file()); }, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        EXPECT_EQ(watch.changed(), step.told);
        EXPECT_FALSE(watch.changed());
    }

    // Without its folder nothing can be watched: every question answers
    // true, until the folder is back and watched again.
    QDir(folder()).removeRecursively();
    EXPECT_TRUE(watch.changed());
    EXPECT_TRUE(watch.changed());
    ASSERT_TRUE(QDir().mkpath(folder()));
    // Still true, since nothing was watched while the folder was gone; only the next question can
    // answer false.
    EXPECT_TRUE(watch.changed());
    EXPECT_FALSE(watch.changed());
    plat::writeWholeFile(file(), "four");
    EXPECT_TRUE(watch.changed());
    EXPECT_FALSE(watch.changed());
}

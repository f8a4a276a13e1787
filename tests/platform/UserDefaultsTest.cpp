/*
 * Checks that stored defaults reach their property list file and are read back, and what happens
 * when a value, the file or the disk is bad. The tests write through one UserDefaults object and
 * then open a second one on the same path, so what they compare comes from the file and not from
 * memory. Those on the shared standard() object check its path and how it follows a change of home
 * folder.
 */
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/AppFolders.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/SetAside.h"
#include "platform/foundation/Values.h"
#include "tests/support/AppTest.h"
#include "tests/support/FullDisk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <thread>

using plat::UserDefaults;

namespace {
class UserDefaultsTest : public testsupport::AppTest {
protected:
    // Lies in the home folder of the running test, and is the path that both the first and the
    // reopening object use.
    QString file() const { return homePath() + "/prefs.plist"; }
};
} // namespace

TEST_F(UserDefaultsTest, ValuesSurviveARestart)
{
    {
        // The inner block ends this object before the file is opened again, as a restart would.
        UserDefaults defaults(file());
        defaults.setObject(QString("1"), "KEY_LAUNCH_FROM_PUSH");
        defaults.setObject(qint64(1234), "1001");
        defaults.setObject(QVariantMap{{"FenwoUDID", QString("abc")}}, "FenwoUDID");
        defaults.setObject(QString("gone"), "temp");
        defaults.removeObjectForKey("temp");
        defaults.setObject(QString("x"), "nilled");
        // Storing a null QVariant over an existing value acts as a removal.
        defaults.setObject(QVariant(), "nilled");
    }
    UserDefaults again(file());
    EXPECT_EQ(again.stringForKey("KEY_LAUNCH_FROM_PUSH"), "1");
    EXPECT_EQ(plat::intValue(again.objectForKey("1001")), 1234);
    // A stored number can also be read as text, while a dictionary asked for as text gives a null
    // string.
    EXPECT_EQ(again.stringForKey("1001"), "1234");
    EXPECT_EQ(again.objectForKey("FenwoUDID").toMap().value("FenwoUDID").toString(), "abc");
    EXPECT_TRUE(plat::isNil(again.objectForKey("temp")));
    EXPECT_TRUE(plat::isNil(again.objectForKey("nilled")));
    EXPECT_TRUE(again.stringForKey("FenwoUDID").isNull());
    EXPECT_TRUE(again.stringForKey("absent").isNull());
}

TEST_F(UserDefaultsTest, StandardLivesInPreferences)
{
    UserDefaults::standard().setObject(QString("2.5.0"), "show_guide");
    EXPECT_EQ(UserDefaults::standard().path(), plat::AppFolders::preferences() + "/vari_zidu.plist");
    EXPECT_TRUE(UserDefaults::standard().synchronize());
    // Reads the file directly, past the UserDefaults object, to prove that the value is on disk.
    EXPECT_EQ(plat::PropertyList::read(UserDefaults::standard().path()).toMap().value("show_guide").toString(),
              "2.5.0");
}

// The app's defaults are those of its home: a home moved (as every test
// moves it) reads its own file, and nothing of the one before.
TEST_F(UserDefaultsTest, StandardFollowsTheHome)
{
    UserDefaults::standard().setObject(QString("first"), "pid");
    const QString first = UserDefaults::standard().path();
    QTemporaryDir other;
    plat::AppFolders::setHome(other.path());
    EXPECT_EQ(UserDefaults::standard().path(), plat::AppFolders::preferences() + "/vari_zidu.plist");
    EXPECT_TRUE(UserDefaults::standard().stringForKey("pid").isNull());
    UserDefaults::standard().setObject(QString("second"), "pid");
    // Going back must bring the first home's value again, untouched by "second". It also leaves
    // the temporary folder before that is deleted.
    plat::AppFolders::setHome(homePath());
    EXPECT_EQ(UserDefaults::standard().path(), first);
    EXPECT_EQ(UserDefaults::standard().stringForKey("pid"), "first");
}

TEST_F(UserDefaultsTest, RefusedValuesChangeNothing)
{
    UserDefaults defaults(file());
    defaults.setObject(QString("kept"), "k");
    // A map holding a null value is refused as a whole, and the earlier value stays both in memory
    // and in the file.
    defaults.setObject(QVariantMap{{"a", plat::nullValue()}}, "k");
    EXPECT_EQ(defaults.stringForKey("k"), "kept");
    EXPECT_EQ(UserDefaults(file()).stringForKey("k"), "kept");
}

TEST_F(UserDefaultsTest, DamagedFileIsKeptAside)
{
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("garbage that is not a property list");
    f.close();
    UserDefaults defaults(file());
    EXPECT_TRUE(plat::isNil(defaults.objectForKey("anything")));
    defaults.setObject(QString("v"), "k");
    // The damaged file must survive byte for byte as a single copy, while the original path is
    // free for new values.
    const QStringList aside = plat::setAsideCopiesOf(file());
    ASSERT_EQ(aside.size(), 1);
    QFile kept(aside.first());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "garbage that is not a property list");
    EXPECT_EQ(UserDefaults(file()).stringForKey("k"), "v");
}

TEST_F(UserDefaultsTest, ReadsAndWritesFromSeveralThreads)
{
    UserDefaults defaults(file());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&defaults, t] {
            for (int i = 0; i < 50; ++i) {
                // Each thread writes its own key and reads its neighbour's, with thread 3 reading
                // t0, so reads and writes overlap. The last write of every thread is 49.
                defaults.setObject(QString::number(i), QString("t%1").arg(t));
                (void)defaults.stringForKey(QString("t%1").arg((t + 1) % 4));
            }
        });
    }
    // All threads must have ended before the file is read back.
    for (auto& th : threads)
        th.join();
    UserDefaults again(file());
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(again.stringForKey(QString("t%1").arg(t)), "49");
}

TEST_F(UserDefaultsTest, FullDiskKeepsTheStoredValuesAndReportsFailure)
{
    {
        UserDefaults defaults(file());
        defaults.setObject(QString("kept"), "a");
        // Gets "kept" into the file before saving starts to fail.
        ASSERT_TRUE(defaults.synchronize());
        testsupport::FullDisk full;
        defaults.setObject(QString("lost"), "a");
        defaults.setObject(QString("new"), "b");
        EXPECT_FALSE(defaults.synchronize());
    }
    UserDefaults again(file());
    // The failed save must leave the old file whole: neither the changed value nor the new key may
    // show up.
    EXPECT_EQ(again.stringForKey("a"), "kept");
    EXPECT_TRUE(again.stringForKey("b").isNull());
}

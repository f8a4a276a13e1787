/*
 * Checks that the app's folders all lie under one home, that asking for a folder also makes it,
 * and that what is written there is closed to other users. The home is the one given to setHome,
 * else the one named by VARI_ZIDU_HOME, else a folder under XDG_DATA_HOME. Both the set home and
 * the environment belong to the whole process, so within a test the order of setting and asking
 * matters.
 */
#include "platform/foundation/AppFolders.h"
#include "platform/db/Database.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/WholeFile.h"
#include "tests/support/AppTest.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

using testsupport::AppTest;

TEST_F(AppTest, FoldersLieUnderTheFreshHome)
{
    for (const QString& folder :
         {plat::AppFolders::documents(), plat::AppFolders::library(), plat::AppFolders::preferences(),
          plat::AppFolders::caches(), plat::AppFolders::temporary()}) {
        // The folder's text goes into the failure message because the loop would otherwise not
        // tell which of the five failed.
        EXPECT_TRUE(folder.startsWith(homePath())) << folder.toStdString();
        EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
    }
    EXPECT_TRUE(plat::AppFolders::caches().endsWith("/Library/Caches"));
}

TEST_F(AppTest, AFolderRemovedOrReplacedIsMadeAgain)
{
    QDir(homePath() + "/Library").removeRecursively();
    // The call itself must make the folder again: its parent Library went with it, so a path
    // remembered from an earlier call would not be enough.
    EXPECT_TRUE(QFileInfo(plat::AppFolders::caches()).isDir());
    QDir(homePath() + "/tmp").removeRecursively();
    QFile file(homePath() + "/tmp"); // a plain file where the folder was
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Called only for its effect on the plain file; its answer is not looked at.
    plat::AppFolders::temporary();
    EXPECT_FALSE(QFileInfo(homePath() + "/tmp").isDir()); // never removes what is not a folder
}

TEST_F(AppTest, TheEnvironmentMovesTheHomeWhenNoTestHomeIsSet)
{
    const QString moved = homePath() + "/moved home";
    qputenv("VARI_ZIDU_HOME", moved.toUtf8());
    // An empty home clears the one the fixture set; while that stands, the variable is not
    // consulted.
    plat::AppFolders::setHome(QString());
    EXPECT_EQ(plat::AppFolders::home(), moved);
    EXPECT_EQ(plat::AppFolders::documents(), moved + "/Documents");
    EXPECT_EQ(plat::AppFolders::caches(), moved + "/Library/Caches");
    EXPECT_EQ(plat::AppFolders::temporary(), moved + "/tmp");
    EXPECT_TRUE(QFileInfo(moved + "/Library/Caches").isDir());

    // Without it the home is the app's folder in the user's data folder.
    qunsetenv("VARI_ZIDU_HOME");
    // Kept so that the user's own value can be put back below; an unset and an empty variable both
    // read as empty here and both end up unset.
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", (homePath() + "/data").toUtf8());
    EXPECT_EQ(plat::AppFolders::home(), homePath() + "/data/vari_zidu");
    if (dataHome.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", dataHome);
    plat::AppFolders::setHome(homePath());
}

// The home holds the login record, the remembered password and the stores:
// an open home (as an older version left it) is closed to other users, and
// every file the app writes, by any of its ways, is the user's alone.
TEST_F(AppTest, TheHomeAndEveryFileWrittenInItAreTheUsersAlone)
{
    const QString home = homePath() + "/open home";
    ASSERT_TRUE(QDir().mkpath(home));
    ASSERT_TRUE(QFile::setPermissions(home, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                                | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    plat::AppFolders::setHome(home);
    // Qt reports the current user's own access in the User flags beside the Owner flags. They are
    // masked out so that the comparison is with owner-only access, 0700, where 0755 was set above.
    EXPECT_EQ(QFileInfo(plat::AppFolders::home()).permissions()
                  & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QString documents = plat::AppFolders::documents();
    ASSERT_TRUE(plat::writeWholeFile(documents + "/whole.bin", "secret"));
    ASSERT_TRUE(plat::PropertyList::write(plat::AppFolders::library() + "/record.plist", QVariantMap{{"k", "v"}}));
    plat::UserDefaults defaults(plat::AppFolders::preferences() + "/defaults.plist");
    defaults.setObject(QString("v"), "k");
    ASSERT_TRUE(defaults.synchronize());
    {
        plat::Database db(documents + "/store.sqlite");
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(db.executeStatements("PRAGMA journal_mode=WAL; CREATE TABLE t (v); INSERT INTO t VALUES (1)"));
        // A plain QFile takes no permissions from the platform's helpers, so this file shows
        // whether the process's own creation mask keeps others out.
        QFile plain(plat::AppFolders::temporary() + "/plain.txt");
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
        plain.write("x");
    }
    const QFile::Permissions others =
        QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // Hidden entries and folders are checked as well; only the count below is limited to files.
    QDirIterator it(home, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        EXPECT_EQ(entry.permissions() & others, QFile::Permissions()) << entry.filePath().toStdString();
        files += entry.isFile() ? 1 : 0;
    }
    // The floor of five is whole.bin, record.plist, defaults.plist, store.sqlite and plain.txt; it
    // keeps the loop from passing on an empty home.
    EXPECT_GE(files, 5);
}

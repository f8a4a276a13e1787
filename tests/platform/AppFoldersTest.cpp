#include "platform/foundation/AppFolders.h"
#include "tests/support/AppTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using testsupport::AppTest;

TEST_F(AppTest, FoldersLieUnderTheFreshHome)
{
    for (const QString& folder :
         {plat::AppFolders::documents(), plat::AppFolders::library(), plat::AppFolders::preferences(),
          plat::AppFolders::caches(), plat::AppFolders::temporary()}) {
        EXPECT_TRUE(folder.startsWith(homePath())) << folder.toStdString();
        EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
    }
    EXPECT_TRUE(plat::AppFolders::caches().endsWith("/Library/Caches"));
}

TEST_F(AppTest, AFolderRemovedOrReplacedIsMadeAgain)
{
    QDir(homePath() + "/Library").removeRecursively();
    EXPECT_TRUE(QFileInfo(plat::AppFolders::caches()).isDir());
    QDir(homePath() + "/tmp").removeRecursively();
    QFile file(homePath() + "/tmp"); // a plain file where the folder was
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    plat::AppFolders::temporary();
    EXPECT_FALSE(QFileInfo(homePath() + "/tmp").isDir()); // never removes what is not a folder
}

TEST_F(AppTest, TheEnvironmentMovesTheHomeWhenNoTestHomeIsSet)
{
    const QString moved = homePath() + "/moved home";
    qputenv("VARI_ZIDU_HOME", moved.toUtf8());
    plat::AppFolders::setHome(QString());
    EXPECT_EQ(plat::AppFolders::home(), moved);
    EXPECT_EQ(plat::AppFolders::documents(), moved + "/Documents");
    EXPECT_EQ(plat::AppFolders::caches(), moved + "/Library/Caches");
    EXPECT_EQ(plat::AppFolders::temporary(), moved + "/tmp");
    EXPECT_TRUE(QFileInfo(moved + "/Library/Caches").isDir());

    // Without it the home is the app's folder in the user's data folder.
    qunsetenv("VARI_ZIDU_HOME");
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", (homePath() + "/data").toUtf8());
    EXPECT_EQ(plat::AppFolders::home(), homePath() + "/data/vari_zidu");
    if (dataHome.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", dataHome);
    plat::AppFolders::setHome(homePath());
}

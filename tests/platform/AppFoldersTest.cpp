#include "platform/foundation/AppFolders.h"
#include "support/AppTest.h"

#include <QFileInfo>

using testsupport::AppTest;

TEST_F(AppTest, FoldersLieUnderTheFreshHome)
{
    for (const QString& folder : {plat::AppFolders::documents(), plat::AppFolders::library(),
                                  plat::AppFolders::preferences(), plat::AppFolders::caches(),
                                  plat::AppFolders::temporary()}) {
        EXPECT_TRUE(folder.startsWith(homePath())) << folder.toStdString();
        EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
    }
    EXPECT_TRUE(plat::AppFolders::caches().endsWith("/Library/Caches"));
}

#include "tests/services/StoreFixtures.h"

#include "services/SUserDB.h"
#include "services/sqliteADO.h"

#include "platform/foundation/AppFolders.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace storetest;

// The app's stores stay open for the whole process; a home moved (as every
// test of a test process moves it) must take them along, or the next one
// reads and writes the files of the home before it.
class StoresFollowTheHomeTest : public testsupport::AppTest {};

TEST_F(StoresFollowTheHomeTest, ChatRowsAndRememberedLoginsAreThoseOfTheCurrentHome)
{
    signIn(QStringLiteral("501"));
    ADTChatMessage first = textMessage(QStringLiteral("1023_7"), 1, QStringLiteral("第一个家"));
    ASSERT_TRUE(sqliteADO::insertMessage(first));
    SUser remembered;
    remembered.name = QStringLiteral("王老师");
    SUserDB logins;
    logins.createDataBase();
    ASSERT_TRUE(logins.saveUser(remembered));

    QTemporaryDir other;
    plat::AppFolders::setHome(other.path());
    signIn(QStringLiteral("501"));
    EXPECT_TRUE(sqliteADO::queryAllMessagesWithChatId(QStringLiteral("1023_7")).value().isEmpty());
    SUserDB otherLogins;
    otherLogins.createDataBase();
    EXPECT_TRUE(otherLogins.findWithUid(QString(), 10).isEmpty());
    ADTChatMessage second = textMessage(QStringLiteral("1023_7"), 2, QStringLiteral("第二个家"));
    ASSERT_TRUE(sqliteADO::insertMessage(second));
    EXPECT_EQ(rawRows(QStringLiteral("SELECT m_strMessageBody FROM messageTable")).size(), 1u);

    plat::AppFolders::setHome(homePath());
    const auto back = sqliteADO::queryAllMessagesWithChatId(QStringLiteral("1023_7")).value();
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0].m_strMessageBody, QStringLiteral("第一个家"));
    const auto found = SUserDB().findWithUid(QString(), 10);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].name, QStringLiteral("王老师"));
}

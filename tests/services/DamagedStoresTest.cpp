// The app's stores on a damaged file: found at the first open, set aside
// beside the store, and a new store made that the app goes on working with.
#include "tests/services/StoreFixtures.h"

#include "services/SUserDB.h"
#include "services/SpeSqliteUpdateManager.h"
#include "services/sqliteADO.h"

#include "platform/db/Database.h"
#include "platform/foundation/AppFolders.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace storetest;

namespace {

// A missing or unreadable file gives an empty array, so comparing with the damaged bytes also
// proves that the set-aside copy exists.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The ASSERT macros need a function returning void. A failure leaves this helper but not the
// calling test, which runs on.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

} // namespace

using DamagedStoresTest = testsupport::AppTest;

TEST_F(DamagedStoresTest, AnAppStoreWithADamagedHeaderIsSetAsideAndChatRowsAreStoredAgain)
{
    const QString path = plat::AppFolders::documents() + QStringLiteral("/SpeChatStore.sqlite");
    // A real SQLite header is these 15 characters plus a zero byte. Here the 16th byte is 0x5a, so
    // the file, 15 + 8192 = 8207 bytes long, looks like a store at first but fails the header
    // check.
    const QByteArray damaged = QByteArray("SQLite format 3") + QByteArray(8192, '\x5a');
    writeBytes(path, damaged);

    // The damaged file has to be in place before the sign-in and the first insert, so that the
    // store meets it when it is first opened.
    signIn(QStringLiteral("501"));
    pinClock(QStringLiteral("2016-05-04 10:20:07"));
    ADTChatMessage message = textMessage(QStringLiteral("1023_3"), 7001, QStringLiteral("作业"));
    ASSERT_TRUE(sqliteADO::insertMessage(message));
    const auto listed = sqliteADO::queryAllMessagesWithChatId(QStringLiteral("1023_3")).value();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.first().m_strMessageBody, QStringLiteral("作业"));
    EXPECT_EQ(fileBytes(path + QStringLiteral(".broken")), damaged);
}

TEST_F(DamagedStoresTest, ATruncatedUserInfoIsSetAsideAndLoginsAreRememberedAgain)
{
    const QString path = plat::AppFolders::documents() + QStringLiteral("/userInfo.sqlite");
    {
        // The inner block ends this object's life before the file's bytes are read and cut below.
        plat::Database made(path);
        ASSERT_TRUE(made.open());
        ASSERT_TRUE(made.executeUpdate("CREATE TABLE SUser (uid INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
                                       "name VARCHAR(50), description VARCHAR(100))"));
        // 200 descriptions of 200 characters come to at least 40000 bytes, well above the 4 * 4096
        // = 16384 asked for below. Cutting the file in half therefore loses real pages, while the
        // header at the start stays valid.
        for (int i = 0; i < 200; ++i)
            ASSERT_TRUE(made.executeUpdate("INSERT INTO SUser(name, description) VALUES (?, ?)",
                                           {QStringLiteral("user%1").arg(i), QString(200, QLatin1Char('d'))}));
    }
    const QByteArray whole = fileBytes(path);
    ASSERT_GT(whole.size(), 4 * 4096);
    writeBytes(path, whole.left(whole.size() / 2));

    SUserDB users;
    EXPECT_EQ(users.createDataBase(), 0);
    SUser kept;
    kept.name = QStringLiteral("王老师");
    users.saveUser(kept);
    const auto found = users.findWithUid(QString(), 10);
    // One row, and not some of the 200 written above, shows that the new store starts empty.
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first().name, QStringLiteral("王老师"));
    EXPECT_EQ(fileBytes(path + QStringLiteral(".broken")), whole.left(whole.size() / 2));
}

/*
 * Gives store tests a fixed clock, a way to wait for the database thread, and direct reads of a
 * store file through the sqlite3 command. Reads drain the queue first, so writes queued before the
 * call are in the file.
 */
#include "tests/kitsupport/StoreTestSupport.h"

#include "platform/foundation/DateFormatter.h"
#include "tests/support/ToolRun.h"

void StoreTest::SetUp()
{
    AppTest::SetUp();
    plat::setNowForTesting(QDateTime::fromSecsSinceEpoch(1460000000));
}

void StoreTest::TearDown()
{
    // Work queued for this test's store ends in this test's home; the store
    // closes itself when the next test moves the home.
    drainDatabaseQueue();
    plat::clearNowForTesting();
    AppTest::TearDown();
}

void StoreTest::drainDatabaseQueue()
{
    MTDatabase::dispatchOnDatabaseThread([] {}, true);
}

QString StoreTest::storePath(const QString& name)
{
    return plat::AppFolders::documents() + "/" + name + ".db";
}

QStringList StoreTest::sqlite(const QString& path, const QString& sql)
{
    drainDatabaseQueue();
    const QString out = QString::fromUtf8(testsupport::runTool("sqlite3", {path, sql}).out).trimmed();
    // Splitting an empty string would give one empty row, so no output is turned into an empty
    // list here.
    return out.isEmpty() ? QStringList() : out.split('\n');
}

std::shared_ptr<VYMessageText> StoreTest::text(const QString& peer, const QString& body, qint32 direct, qint32 chatType,
                                               qint64 time)
{
    auto message = std::make_shared<VYMessageText>();
    message->messageText = body;
    message->mDirect = direct;
    message->chatType = chatType;
    // An incoming message (direct 0) comes from the peer and starts unread. With chatType 1 it is
    // also addressed to the peer, otherwise to "me".
    message->fromid = direct ? QStringLiteral("me") : peer;
    message->toid = direct || chatType == 1 ? peer : QStringLiteral("me");
    message->mTime = time;
    message->mStatus = 1;
    message->isUnread = direct == 0;
    return message;
}

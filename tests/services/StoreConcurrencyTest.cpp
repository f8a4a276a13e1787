/*
 * Lets two threads insert, read and update messages in the one shared store at the same time, and
 * checks that no write fails and that each thread finds its own chat complete. The threads use
 * separate chats and id ranges, so they share only the database and the time header. They count
 * problems in atomics, which the main thread checks after both have ended.
 */
#include "tests/services/StoreFixtures.h"

#include "services/SqliteDataManager.h"
#include "services/sqliteADO.h"

#include <QThread>

#include <atomic>

#include <gtest/gtest.h>

using namespace storetest;

class StoreConcurrencyTest : public testsupport::AppTest {};

TEST_F(StoreConcurrencyTest, TwoThreadsWritingAndReadingAreSerialised)
{
    signIn(QStringLiteral("501"));
    // Every row falls into one time bucket, so exactly one may show the header.
    pinClock(QStringLiteral("2016-05-04 10:20:07"));
    // Creates the shared store before the threads start, so that opening it is not part of the
    // race.
    SqliteDataManager::sharedInstance();

    constexpr int kRows = 150;
    std::atomic<int> failures{0};
    std::atomic<int> badReads{0};
    auto worker = [&](const QString& chat, qint64 firstId) {
        for (int i = 0; i < kRows; ++i) {
            ADTChatMessage message = textMessage(chat, firstId + i, QStringLiteral("第%1条").arg(i));
            if (!sqliteADO::insertMessage(message))
                ++failures;
            const auto history = sqliteADO::queryAllMessagesWithChatId(chat).value();
            // Only this thread writes to the chat, so after insert number i it must hold exactly i
            // + 1 rows.
            if (history.size() != i + 1)
                ++badReads;
            if (i % 10 == 0 && !sqliteADO::updateMsgStatusToWithChatid(ADTChatMessage::kStatusDone, chat))
                ++failures;
            // A read that runs another operation inside the lock.
            if (i % 25 == 0)
                sqliteADO::queryCellChatLastMsg(7);
        }
    };
    QThread* one = QThread::create(worker, QStringLiteral("1023_1"), qint64(1));
    QThread* two = QThread::create(worker, QStringLiteral("1023_2"), qint64(100000));
    one->start();
    two->start();
    // The limit turns a deadlock, for instance from an operation nested inside the lock, into a
    // failed test instead of an endless wait.
    ASSERT_TRUE(one->wait(60000));
    ASSERT_TRUE(two->wait(60000));
    delete one;
    delete two;

    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(badReads.load(), 0);
    EXPECT_EQ(sqliteADO::queryAllMessagesWithChatId(QStringLiteral("1023_1")).value().size(), kRows);
    EXPECT_EQ(sqliteADO::queryAllMessagesWithChatId(QStringLiteral("1023_2")).value().size(), kRows);
    // Of 300 rows just one may carry the header. If looking for a header and storing the row were
    // not one locked step, both threads could find none and each set one.
    EXPECT_EQ(rawRows(QStringLiteral("SELECT ID FROM messageTable WHERE timeTitleState = 1")).size(), 1u);
}

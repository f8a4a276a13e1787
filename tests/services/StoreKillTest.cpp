// The app store killed (kill -9) at random points while it writes: the next
// start opens it without setting anything aside, and it holds every message
// that was reported stored, each whole. VZ_KILL_ROUNDS sets how many kills
// (scripts/kill-loop runs many).
#include "tests/services/StoreFixtures.h"

#include "services/sqliteADO.h"

#include "platform/foundation/AppFolders.h"
#include "platform/foundation/SetAside.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace storetest;

namespace {

const QString kChat = QStringLiteral("1023_3");

QString bodyOf(qint64 id)
{
    return QStringLiteral("第%1条 ").arg(id) + QString(200 + id % 300, QChar(u'作'));
}

// In a child process: stores messages from `first` on for ever, writing the
// id of each one stored to `out` once its insert reported success.
[[noreturn]] void writeForEver(int out, qint64 first)
{
    signIn(QStringLiteral("501"));
    for (qint64 id = first;; ++id) {
        ADTChatMessage message = textMessage(kChat, id, bodyOf(id));
        const qint64 report = sqliteADO::insertMessage(message) ? id : -1;
        if (::write(out, &report, sizeof report) != sizeof report || report < 0)
            ::_exit(1);
    }
}

// Reads one report; false when none came in time or the writer ended.
bool readReport(int in, qint64* id)
{
    pollfd ready{in, POLLIN, 0};
    return ::poll(&ready, 1, 20000) == 1 && ::read(in, id, sizeof *id) == sizeof *id;
}

} // namespace

using StoreKillTest = testsupport::AppTest;

TEST_F(StoreKillTest, AKilledWriterLeavesAWholeStoreWithEveryReportedMessage)
{
    const int rounds = qEnvironmentVariableIsSet("VZ_KILL_ROUNDS") ? qEnvironmentVariableIntValue("VZ_KILL_ROUNDS") : 8;
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    QRandomGenerator random(seed);
    const QString store = plat::AppFolders::documents() + QStringLiteral("/SpeChatStore.sqlite");
    qint64 reported = 0; // the highest id reported stored
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            ::close(pipeEnds[0]);
            writeForEver(pipeEnds[1], reported + 1);
        }
        ::close(pipeEnds[1]);
        // Killed after a random number of stored messages, while it goes on
        // writing: the kill lands anywhere in the next insert.
        const int stored = 1 + int(random.bounded(40));
        qint64 id = 0;
        bool reading = true;
        for (int i = 0; i < stored && reading; ++i) {
            reading = readReport(pipeEnds[0], &id);
            if (reading)
                reported = id;
        }
        ::kill(writer, SIGKILL);
        int status = 0;
        ::waitpid(writer, &status, 0);
        // What came through the pipe before the kill was stored too.
        while (readReport(pipeEnds[0], &id) && id > 0)
            reported = id;
        ::close(pipeEnds[0]);
        ASSERT_TRUE(reading) << "the writer stopped by itself";
        ASSERT_TRUE(WIFSIGNALED(status));
    }

    // The next start: nothing set aside, every reported message there, whole.
    signIn(QStringLiteral("501"));
    const auto messages = sqliteADO::queryAllMessagesWithChatId(kChat);
    ASSERT_TRUE(messages.has_value());
    EXPECT_TRUE(plat::setAsideCopiesOf(store).isEmpty());
    const auto check = rawRows(QStringLiteral("PRAGMA integrity_check"));
    ASSERT_EQ(check.size(), 1u);
    EXPECT_EQ(check.front().value(QStringLiteral("integrity_check")).toString(), QStringLiteral("ok"));
    QSet<qint64> found;
    for (const ADTChatMessage& message : *messages) {
        const qint64 id = message.m_msgid.toLongLong();
        EXPECT_EQ(message.m_strMessageBody, bodyOf(id)) << id;
        found.insert(id);
    }
    for (qint64 id = 1; id <= reported; ++id)
        EXPECT_TRUE(found.contains(id)) << "message " << id << " was reported stored but is gone";
}

// Storing 10k chat rows and listing one chat's rows: through the app's store
// facade (one insert call per row, as a contact or history sync does: each
// row its own statement and commit, after the time-header question) and
// with raw prepared sqlite3 statements in one transaction. The store's
// benchmarks report `x_raw`, their time over the raw one of the same run.

#include "app/base/LoginUserUtil.h"
#include "services/SqliteDataManager.h"
#include "services/sqliteADO.h"

#include "platform/db/Database.h"
#include "platform/foundation/AppFolders.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>

namespace {

constexpr int kRows = 10000;
constexpr int kChats = 10; // so one chat holds 1000 rows
const QString kListedChat = QStringLiteral("1023_3");

double rawInsertSeconds = 0;
double rawListSeconds = 0;

QString chatOf(int row)
{
    return QStringLiteral("1023_%1").arg(row % kChats);
}

ADTChatMessage rowMessage(int row)
{
    ADTChatMessage message;
    message.m_idInDB = QString::number(100000 + row);
    message.m_msgid = message.m_idInDB;
    message.m_chatId = chatOf(row);
    message.m_oppositeChaterId = message.m_chatId;
    message.m_strOppositeSideName = QStringLiteral("王老师");
    message.m_strMessageBody = QStringLiteral("今天的作业是第%1页，明天交。").arg(row % 300);
    message.m_contentType = ADTChatMessage::kContentText;
    message.m_messageStatus = ADTChatMessage::kStatusUnread;
    return message;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A raw database with the store's messageTable, in a file of its own.
struct RawDatabase {
    sqlite3* db = nullptr;
    explicit RawDatabase(const QString& path)
    {
        sqlite3_open(path.toUtf8().constData(), &db);
        sqlite3_exec(db,
                     "DROP TABLE IF EXISTS messageTable;"
                     "CREATE TABLE messageTable(ID INTEGER, m_chatId TEXT, m_strOppositeSideName TEXT, "
                     "m_strMessageBody TEXT, m_isFromSelf INTEGER, m_messageStatus INTEGER, m_strTime TEXT, "
                     "m_oppositeChaterId TEXT, m_contentType INTEGER, m_chatType INTEGER, mediaPath TEXT, "
                     "loginUserId TEXT, duration INTEGER, timeTitleState INTEGER, belongToDuration TEXT, msgId TEXT, "
                     "fileId TEXT, isNeedTop TEXT)",
                     nullptr, nullptr, nullptr);
    }
    ~RawDatabase() { sqlite3_close(db); }
};

void bindText(sqlite3_stmt* stmt, int index, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void rawInsertAll(sqlite3* db)
{
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO messageTable VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &stmt, nullptr);
    for (int row = 0; row < kRows; ++row) {
        const ADTChatMessage m = rowMessage(row);
        sqlite3_bind_int64(stmt, 1, m.m_idInDB.toLongLong());
        bindText(stmt, 2, m.m_chatId);
        bindText(stmt, 3, m.m_strOppositeSideName);
        bindText(stmt, 4, m.m_strMessageBody);
        sqlite3_bind_int(stmt, 5, m.m_isFromSelf);
        sqlite3_bind_int(stmt, 6, m.m_messageStatus);
        bindText(stmt, 7, QStringLiteral("2016-05-04 10:20:07"));
        bindText(stmt, 8, m.m_oppositeChaterId);
        sqlite3_bind_int(stmt, 9, m.m_contentType);
        sqlite3_bind_int(stmt, 10, m.m_chatType);
        bindText(stmt, 11, QString());
        bindText(stmt, 12, QStringLiteral("501"));
        sqlite3_bind_int64(stmt, 13, m.m_duration);
        sqlite3_bind_int(stmt, 14, row == 0 ? 1 : 0);
        bindText(stmt, 15, QStringLiteral("2016-05-04 10:21"));
        bindText(stmt, 16, m.m_msgid);
        bindText(stmt, 17, QString());
        bindText(stmt, 18, m.m_strIsNeedTop);
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

QString rawPath()
{
    return plat::AppFolders::temporary() + QStringLiteral("/raw.sqlite");
}

void BM_RawInsert10k(benchmark::State& state)
{
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        RawDatabase raw(rawPath());
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        rawInsertAll(raw.db);
        total += secondsSince(start);
    }
    rawInsertSeconds = total / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_StoreInsert10k(benchmark::State& state)
{
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SqliteDataManager::sharedInstance().execSql(QStringLiteral("DELETE FROM messageTable"));
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        for (int row = 0; row < kRows; ++row) {
            ADTChatMessage message = rowMessage(row);
            benchmark::DoNotOptimize(sqliteADO::insertMessage(message));
        }
        total += secondsSince(start);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    if (rawInsertSeconds > 0)
        state.counters["x_raw"] = total / double(state.iterations()) / rawInsertSeconds;
}

void BM_RawListChat(benchmark::State& state)
{
    RawDatabase raw(rawPath());
    rawInsertAll(raw.db);
    sqlite3_stmt* stmt = nullptr;
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        sqlite3_prepare_v2(raw.db,
                           "SELECT * FROM messageTable WHERE m_chatId = ? AND loginUserId = ? "
                           "AND m_contentType in(1,2,3,6) ORDER BY m_strTime, rowid",
                           -1, &stmt, nullptr);
        bindText(stmt, 1, kListedChat);
        bindText(stmt, 2, QStringLiteral("501"));
        int rows = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int column = 0; column < sqlite3_column_count(stmt); ++column)
                benchmark::DoNotOptimize(sqlite3_column_text(stmt, column));
            ++rows;
        }
        sqlite3_finalize(stmt);
        total += secondsSince(start);
        benchmark::DoNotOptimize(rows);
    }
    rawListSeconds = total / double(state.iterations());
}

void BM_StoreListChat(benchmark::State& state)
{
    SqliteDataManager::sharedInstance().execSql(QStringLiteral("DELETE FROM messageTable"));
    for (int row = 0; row < kRows; ++row) {
        ADTChatMessage message = rowMessage(row);
        sqliteADO::insertMessage(message);
    }
    double total = 0;
    qsizetype listed = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto rows = sqliteADO::queryAllMessagesWithChatId(kListedChat);
        total += secondsSince(start);
        listed = rows.size();
        benchmark::DoNotOptimize(listed);
    }
    state.counters["rows"] = double(listed);
    if (rawListSeconds > 0)
        state.counters["x_raw"] = total / double(state.iterations()) / rawListSeconds;
}

// The raw benchmark of each pair runs first, so its time is known when the
// store's runs.
BENCHMARK(BM_RawInsert10k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StoreInsert10k)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RawListChat)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StoreListChat)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The store's line per successful statement would time the terminal.
    QLoggingCategory::setFilterRules(QStringLiteral("services.debug=false"));
    QTemporaryDir home;
    plat::AppFolders::setHome(home.path());
    LoginUserUtil::writeDictionaryToPlist(
        QVariantMap{{QStringLiteral("id"), QStringLiteral("501")}, {QStringLiteral("type"), 1}});

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

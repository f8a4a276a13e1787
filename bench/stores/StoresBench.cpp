// The app's chat store as chat rows arrive, on a realistic store of 100,000
// rows (100 chats, a time header every 20 rows), beside raw SQLite running
// the same statements with the same settings on a copy of the same file:
//
//   receive row: what storing one received row costs (the time-header
//     question, then the insert, each its own commit, write-ahead log with
//     synchronous=NORMAL), through sqliteADO::insertMessage and raw;
//   list chat:  reading one chat's 1,000 rows for its history screen;
//   user id:    LoginUserUtil::userId, asked by every statement of the store.
//
// Each is measured in several repetitions and reports the median (the Time
// column is that median for one row, one listing or one question); the
// store's rows report `x_raw`, their median over the raw one's.

#include "app/base/LoginUserUtil.h"
#include "services/SqliteDataManager.h"
#include "services/sqliteADO.h"

#include "platform/db/Database.h"
#include "platform/foundation/AppFolders.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace {

constexpr int kStoredRows = 100000;
constexpr int kChats = 100;        // so one chat holds 1,000 rows
constexpr int kRowsPerBucket = 20; // rows under one time header
constexpr int kRepetitions = 9;
constexpr int kRowsPerRepetition = 200;
const QString kUser = QStringLiteral("501");
const QString kListedChat = QStringLiteral("1023_3");

const char* const kHeaderQuestion = "SELECT timeTitleState FROM messageTable WHERE loginUserId = ? "
                                    "AND belongToDuration = ? AND timeTitleState = ? LIMIT 1";
const char* const kInsert = "INSERT INTO messageTable (ID, m_chatId, m_strOppositeSideName, m_strMessageBody, "
                            "m_isFromSelf, m_messageStatus, m_strTime, m_oppositeChaterId, m_contentType, m_chatType, "
                            "mediaPath, loginUserId, duration, timeTitleState, belongToDuration, msgId, fileId, "
                            "isNeedTop) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
const char* const kListChat = "SELECT * FROM messageTable WHERE m_chatId = ? AND loginUserId = ? "
                              "AND m_contentType in(1,2,3,6) ORDER BY m_strTime, rowid";

double rawReceiveSeconds = 0;
double rawListSeconds = 0;
sqlite3* raw = nullptr;
qint64 nextId = 1000000;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The median over kRepetitions runs of `run`, each divided by `perRun`.
double median(const std::function<void()>& run, int perRun)
{
    std::vector<double> times;
    for (int repetition = 0; repetition < kRepetitions; ++repetition) {
        const auto start = Clock::now();
        run();
        times.push_back(secondsSince(start) / perRun);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

QString chatOf(qint64 row)
{
    return QStringLiteral("1023_%1").arg(row % kChats);
}

ADTChatMessage rowMessage(qint64 row)
{
    ADTChatMessage message;
    message.m_idInDB = QString::number(row);
    message.m_msgid = message.m_idInDB;
    message.m_chatId = chatOf(row);
    message.m_oppositeChaterId = message.m_chatId;
    message.m_strOppositeSideName = QStringLiteral("王老师");
    message.m_strMessageBody = QStringLiteral("今天的作业是第%1页，明天交。").arg(row % 300);
    message.m_contentType = ADTChatMessage::kContentText;
    message.m_chatType = ADTChatMessage::kChatSingle;
    message.m_messageStatus = ADTChatMessage::kStatusUnread;
    return message;
}

// 100,000 rows over the last months, through the store's own connection in
// one transaction, then the log folded into the file so it can be copied.
void fillStore()
{
    plat::Database* db = SqliteDataManager::sharedInstance().db();
    db->beginTransaction();
    for (qint64 row = 0; row < kStoredRows; ++row) {
        const ADTChatMessage m = rowMessage(row);
        const qint64 minute = row / kRowsPerBucket;
        const QString bucket = QStringLiteral("2016-%1-%2 %3:%4")
                                   .arg(1 + minute / 40000 % 12, 2, 10, QLatin1Char('0'))
                                   .arg(1 + minute / 1440 % 28, 2, 10, QLatin1Char('0'))
                                   .arg(minute / 60 % 24, 2, 10, QLatin1Char('0'))
                                   .arg(minute % 60, 2, 10, QLatin1Char('0'));
        db->executeUpdate(QString::fromLatin1(kInsert),
                          {row, m.m_chatId, m.m_strOppositeSideName, m.m_strMessageBody, 0, m.m_messageStatus,
                           bucket + QStringLiteral(":07"), m.m_oppositeChaterId, m.m_contentType, m.m_chatType,
                           QString(""), kUser, 0, row % kRowsPerBucket == 0 ? 1 : 0, bucket, m.m_msgid, QString(""),
                           QString("")});
    }
    db->commit();
    db->executeQuery(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

void bindText(sqlite3_stmt* stmt, int index, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// A copy of the filled store, opened raw with the store's settings.
void openRawCopy()
{
    const QString store = SqliteDataManager::sharedInstance().db()->path();
    const QString copy = plat::AppFolders::temporary() + QStringLiteral("/raw.sqlite");
    QFile::remove(copy);
    QFile::copy(store, copy);
    sqlite3_open(copy.toUtf8().constData(), &raw);
    sqlite3_exec(raw, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
}

void BM_RawReceiveRow(benchmark::State& state)
{
    sqlite3_stmt* question = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(raw, kHeaderQuestion, -1, &question, nullptr);
    sqlite3_prepare_v2(raw, kInsert, -1, &insert, nullptr);
    const QString time = QStringLiteral("2016-12-31 23:59:07");
    const QString bucket = QStringLiteral("2016-12-31 23:59");
    for (auto _ : state) {
        rawReceiveSeconds = median(
            [&] {
                for (int i = 0; i < kRowsPerRepetition; ++i) {
                    const ADTChatMessage m = rowMessage(nextId++);
                    bindText(question, 1, kUser);
                    bindText(question, 2, bucket);
                    sqlite3_bind_int(question, 3, 1);
                    const bool shown = sqlite3_step(question) == SQLITE_ROW;
                    sqlite3_reset(question);
                    sqlite3_bind_int64(insert, 1, m.m_idInDB.toLongLong());
                    bindText(insert, 2, m.m_chatId);
                    bindText(insert, 3, m.m_strOppositeSideName);
                    bindText(insert, 4, m.m_strMessageBody);
                    sqlite3_bind_int(insert, 5, m.m_isFromSelf);
                    sqlite3_bind_int(insert, 6, m.m_messageStatus);
                    bindText(insert, 7, time);
                    bindText(insert, 8, m.m_oppositeChaterId);
                    sqlite3_bind_int(insert, 9, m.m_contentType);
                    sqlite3_bind_int(insert, 10, m.m_chatType);
                    bindText(insert, 11, QString(""));
                    bindText(insert, 12, kUser);
                    sqlite3_bind_int64(insert, 13, m.m_duration);
                    sqlite3_bind_int(insert, 14, shown ? 0 : 1);
                    bindText(insert, 15, bucket);
                    bindText(insert, 16, m.m_msgid);
                    bindText(insert, 17, QString(""));
                    bindText(insert, 18, QString(""));
                    sqlite3_step(insert);
                    sqlite3_reset(insert);
                }
            },
            kRowsPerRepetition);
        state.SetIterationTime(rawReceiveSeconds);
    }
    sqlite3_finalize(question);
    sqlite3_finalize(insert);
}

void BM_StoreReceiveRow(benchmark::State& state)
{
    double seconds = 0;
    for (auto _ : state) {
        seconds = median(
            [&] {
                for (int i = 0; i < kRowsPerRepetition; ++i) {
                    ADTChatMessage message = rowMessage(nextId++);
                    benchmark::DoNotOptimize(sqliteADO::insertMessage(message));
                }
            },
            kRowsPerRepetition);
        state.SetIterationTime(seconds);
    }
    if (rawReceiveSeconds > 0)
        state.counters["x_raw"] = seconds / rawReceiveSeconds;
}

void BM_RawListChat(benchmark::State& state)
{
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(raw, kListChat, -1, &stmt, nullptr);
    int rows = 0;
    for (auto _ : state) {
        rawListSeconds = median(
            [&] {
                bindText(stmt, 1, kListedChat);
                bindText(stmt, 2, kUser);
                rows = 0;
                while (sqlite3_step(stmt) == SQLITE_ROW) {
                    for (int column = 0; column < sqlite3_column_count(stmt); ++column)
                        benchmark::DoNotOptimize(sqlite3_column_text(stmt, column));
                    ++rows;
                }
                sqlite3_reset(stmt);
            },
            1);
        state.SetIterationTime(rawListSeconds);
    }
    sqlite3_finalize(stmt);
    state.counters["rows"] = rows;
}

void BM_StoreListChat(benchmark::State& state)
{
    qsizetype rows = 0;
    double seconds = 0;
    for (auto _ : state) {
        seconds = median([&] { rows = sqliteADO::queryAllMessagesWithChatId(kListedChat).value().size(); }, 1);
        state.SetIterationTime(seconds);
    }
    state.counters["rows"] = double(rows);
    if (rawListSeconds > 0)
        state.counters["x_raw"] = seconds / rawListSeconds;
}

void BM_LoginUserId(benchmark::State& state)
{
    constexpr int kQuestions = 10000;
    for (auto _ : state) {
        state.SetIterationTime(median(
            [] {
                for (int i = 0; i < kQuestions; ++i)
                    benchmark::DoNotOptimize(LoginUserUtil::userId());
            },
            kQuestions));
    }
}

// The raw benchmark of each pair runs first, so its median is known when the
// store's runs.
BENCHMARK(BM_RawReceiveRow)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1);
BENCHMARK(BM_StoreReceiveRow)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1);
BENCHMARK(BM_RawListChat)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1);
BENCHMARK(BM_StoreListChat)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1);
BENCHMARK(BM_LoginUserId)->UseManualTime()->Unit(benchmark::kNanosecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The store's line per successful statement would time the terminal.
    QLoggingCategory::setFilterRules(QStringLiteral("services.debug=false"));
    QTemporaryDir home;
    plat::AppFolders::setHome(home.path());
    LoginUserUtil::writeDictionaryToPlist(QVariantMap{{QStringLiteral("id"), kUser}, {QStringLiteral("type"), 1}});

    fillStore();
    openRawCopy();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    sqlite3_close(raw);
    return 0;
}

// Chat pages through the app's store (sqliteADO), on a store holding one
// chat of 100,000 rows and one of 10,000 rows with 3,000 unread:
//
//   newest page:       the 30 rows a chat opens on;
//   offset page/N:     the 30 rows before the N newest, by LIMIT/OFFSET;
//   keyset page/N:     the same rows, by the oldest row shown (the way the
//                      chat screen pages);
//   read mark:         marking the 3,000 unread rows of the smaller chat
//                      read, as opening it does, then its newest page.
//
// Each reports the median of several runs (Time is that median); the keyset
// rows report `x_newest`, their median over the newest page's.

#include "app/base/LoginUserUtil.h"
#include "services/SqliteDataManager.h"
#include "services/sqliteADO.h"

#include "platform/db/Database.h"
#include "platform/foundation/AppFolders.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace {

constexpr int kDeepRows = 100000;
constexpr int kOpenedRows = 10000;
constexpr int kUnreadRows = 3000;
constexpr int kPage = 30;
constexpr int kRepetitions = 15;
const QString kUser = QStringLiteral("501");
const QString kDeepChat = QStringLiteral("1023_1");
const QString kOpenedChat = QStringLiteral("1023_2");

double newestSeconds = 0;

using Clock = std::chrono::steady_clock;

// The median over kRepetitions runs of `run`; `prepare` runs untimed before each.
double median(const std::function<void()>& run, const std::function<void()>& prepare = {})
{
    std::vector<double> times;
    for (int repetition = 0; repetition < kRepetitions; ++repetition) {
        if (prepare)
            prepare();
        const auto start = Clock::now();
        run();
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A chat's rows, one a second, a time header every 20, the newest `unread` unread.
void fillChat(plat::Database* db, const QString& chat, int rows, int unread, qint64 firstId)
{
    for (int row = 0; row < rows; ++row) {
        const qint64 second = row;
        const QString time = QStringLiteral("2016-%1-%2 %3:%4:%5")
                                 .arg(1 + second / 2419200 % 12, 2, 10, QLatin1Char('0'))
                                 .arg(1 + second / 86400 % 28, 2, 10, QLatin1Char('0'))
                                 .arg(second / 3600 % 24, 2, 10, QLatin1Char('0'))
                                 .arg(second / 60 % 60, 2, 10, QLatin1Char('0'))
                                 .arg(second % 60, 2, 10, QLatin1Char('0'));
        const int state = row >= rows - unread ? ADTChatMessage::kStatusUnread : ADTChatMessage::kStatusDone;
        db->executeUpdate(QStringLiteral("INSERT INTO messageTable (ID, m_chatId, m_strOppositeSideName, "
                                         "m_strMessageBody, m_isFromSelf, m_messageStatus, m_strTime, "
                                         "m_oppositeChaterId, m_contentType, m_chatType, mediaPath, loginUserId, "
                                         "duration, timeTitleState, belongToDuration, msgId, fileId, isNeedTop) "
                                         "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                          {firstId + row, chat, QStringLiteral("王老师"),
                           QStringLiteral("今天的作业是第%1页，明天交。").arg(row % 300), row % 2, state, time, chat,
                           ADTChatMessage::kContentText, ADTChatMessage::kChatSingle, QString(""), kUser, 0,
                           row % 20 == 0 ? 1 : 0, time.left(16), QString::number(firstId + row), QString(""),
                           QString("")});
    }
}

void fillStore()
{
    plat::Database* db = SqliteDataManager::sharedInstance().db();
    db->beginTransaction();
    fillChat(db, kDeepChat, kDeepRows, 0, 1000000);
    fillChat(db, kOpenedChat, kOpenedRows, kUnreadRows, 5000000);
    db->commit();
    db->executeQuery(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

void BM_NewestPage(benchmark::State& state)
{
    for (auto _ : state) {
        qsizetype rows = 0;
        newestSeconds = median([&] {
            rows = sqliteADO::queryMessagesWithChatIdBefore(kDeepChat, nullptr, kPage)
                       .value_or(QList<ADTChatMessage>())
                       .size();
        });
        state.SetIterationTime(newestSeconds);
        if (rows != kPage)
            state.SkipWithError("the newest page is incomplete");
    }
}

void BM_OffsetPage(benchmark::State& state)
{
    const int depth = int(state.range(0));
    for (auto _ : state) {
        qsizetype rows = 0;
        const double seconds = median([&] {
            rows = sqliteADO::queryMessagesWithChatId(kDeepChat, depth, kPage).value_or(QList<ADTChatMessage>()).size();
        });
        state.SetIterationTime(seconds);
        state.counters["x_newest"] = seconds / newestSeconds;
        if (rows != kPage)
            state.SkipWithError("the page is incomplete");
    }
}

void BM_KeysetPage(benchmark::State& state)
{
    const int depth = int(state.range(0));
    // The oldest row shown after `depth` rows, as the chat screen holds it.
    const auto shown = sqliteADO::queryMessagesWithChatId(kDeepChat, depth - 1, 1).value_or(QList<ADTChatMessage>());
    const auto byOffset = sqliteADO::queryMessagesWithChatId(kDeepChat, depth, kPage).value_or(QList<ADTChatMessage>());
    for (auto _ : state) {
        if (shown.isEmpty()) {
            state.SkipWithError("no row at that depth");
            break;
        }
        QList<ADTChatMessage> page;
        const double seconds = median([&] {
            page = sqliteADO::queryMessagesWithChatIdBefore(kDeepChat, &shown.first(), kPage)
                       .value_or(QList<ADTChatMessage>());
        });
        state.SetIterationTime(seconds);
        state.counters["x_newest"] = seconds / newestSeconds;
        if (page.size() != kPage || page.first().m_idInDB != byOffset.first().m_idInDB
            || page.last().m_idInDB != byOffset.last().m_idInDB)
            state.SkipWithError("the page differs from the offset's");
    }
}

void BM_ReadMarkAndNewestPage(benchmark::State& state)
{
    plat::Database* db = SqliteDataManager::sharedInstance().db();
    for (auto _ : state) {
        const double seconds = median(
            [&] {
                sqliteADO::updateMsgStatusToWithChatid(ADTChatMessage::kStatusDone, kOpenedChat);
                benchmark::DoNotOptimize(sqliteADO::queryMessagesWithChatIdBefore(kOpenedChat, nullptr, kPage));
            },
            [&] {
                db->executeUpdate(QStringLiteral("UPDATE messageTable SET m_messageStatus = ? WHERE m_chatId = ? "
                                                 "AND ID >= ?"),
                                  {ADTChatMessage::kStatusUnread, kOpenedChat, 5000000 + kOpenedRows - kUnreadRows});
            });
        state.SetIterationTime(seconds);
        if (sqliteADO::numOfUnreadedMessage() != 0)
            state.SkipWithError("rows stay unread");
    }
}

BENCHMARK(BM_NewestPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OffsetPage)
    ->Arg(100)
    ->Arg(9000)
    ->Arg(99000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_KeysetPage)
    ->Arg(100)
    ->Arg(9000)
    ->Arg(99000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_ReadMarkAndNewestPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The store's line per successful statement would time the terminal.
    QLoggingCategory::setFilterRules(QStringLiteral("services.debug=false\nplatform.debug=false"));
    QTemporaryDir home;
    plat::AppFolders::setHome(home.path());
    LoginUserUtil::writeDictionaryToPlist(QVariantMap{{QStringLiteral("id"), kUser}, {QStringLiteral("type"), 1}});

    fillStore();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// 1,000 received chat messages: through the chat sign-in manager as the kit
// hands them over (each read into a row, stored, and a copy handed to the
// delegate), and the same rows stored directly, through the store's facade
// (which stamps each row's time and header first) and through the store's
// plain insert. The bridge's benchmark reports `x_store`, its time over the
// facade's, and `x_insert`, over the plain insert's.

#include "app/base/LoginUserUtil.h"
#include "im/IMServerManager.h"
#include "imkit/messages/VYMessageText.h"
#include "services/SqliteDataManager.h"
#include "services/sqliteADO.h"

#include "platform/foundation/AppFolders.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr int kMessages = 1000;

double storeSeconds = 0;
double insertSeconds = 0;

class CountingDelegate : public QObject, public IMServerManagerDelegate {
public:
    void onReceivedNewMessageCallback(const ADTChatMessage& message) override
    {
        benchmark::DoNotOptimize(message.m_idInDB);
        ++count;
    }
    int count = 0;
};

QList<VYMessagePtr> burst()
{
    QList<VYMessagePtr> messages;
    for (int i = 0; i < kMessages; ++i) {
        auto message = std::make_shared<VYMessageText>();
        message->fromid = QStringLiteral("1023_%1").arg(5000 + i % 10);
        message->toid = QStringLiteral("1023_501");
        message->mTime = 1462327200 + i;
        message->mStatus = 1;
        message->messageText = QStringLiteral("今天的作业是第%1页，明天交。").arg(i % 300);
        messages.append(message);
    }
    return messages;
}

QList<ADTChatMessage> rowsOf(const QList<VYMessagePtr>& messages)
{
    QList<ADTChatMessage> rows;
    for (const VYMessagePtr& message : messages)
        rows.append(*IMServerManager::sharedInstance().parseIMMessage(message));
    return rows;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void emptyStore()
{
    SqliteDataManager::sharedInstance().execSql(QStringLiteral("DELETE FROM messageTable"));
}

void BM_PlainInsert1k(benchmark::State& state)
{
    const QList<ADTChatMessage> rows = rowsOf(burst());
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        emptyStore();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        for (const ADTChatMessage& row : rows)
            benchmark::DoNotOptimize(SqliteDataManager::sharedInstance().insertMessage(row));
        total += secondsSince(start);
    }
    insertSeconds = total / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kMessages);
}

void BM_StoreInsert1k(benchmark::State& state)
{
    const QList<ADTChatMessage> rows = rowsOf(burst());
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        emptyStore();
        QList<ADTChatMessage> copies = rows;
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        for (ADTChatMessage& row : copies)
            benchmark::DoNotOptimize(sqliteADO::insertMessage(row));
        total += secondsSince(start);
    }
    storeSeconds = total / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kMessages);
}

void BM_BridgeReceive1k(benchmark::State& state)
{
    const QList<VYMessagePtr> messages = burst();
    CountingDelegate delegate;
    IMServerManager& manager = IMServerManager::sharedInstance();
    manager.setIMDelegate(&delegate);
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        emptyStore();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        for (const VYMessagePtr& message : messages)
            manager.recevieMessage(message);
        total += secondsSince(start);
    }
    manager.releaseIMDelegate(&delegate);
    if (delegate.count != kMessages * int(state.iterations()))
        state.SkipWithError("not every message reached the delegate");
    const double bridge = total / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kMessages);
    if (storeSeconds > 0)
        state.counters["x_store"] = bridge / storeSeconds;
    if (insertSeconds > 0)
        state.counters["x_insert"] = bridge / insertSeconds;
}

// The direct stores run first, so their times are known when the bridge runs.
BENCHMARK(BM_PlainInsert1k)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StoreInsert1k)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_BridgeReceive1k)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The store's line per statement and the bridge's per message would time
    // the terminal.
    QLoggingCategory::setFilterRules(QStringLiteral("services.debug=false\nim.debug=false"));
    QTemporaryDir home;
    plat::AppFolders::setHome(home.path());
    LoginUserUtil::writeDictionaryToPlist(
        QVariantMap{{QStringLiteral("id"), QStringLiteral("501")}, {QStringLiteral("type"), 1}});

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Opening a chat of 10,000 rows in a store of 100,000: the chat view shows
// its newest page from the chat's time index, without reading every row.
#include "app/base/LoginUserUtil.h"
#include "app/screens/SpeCommonTableView.h"
#include "chat/ChatMainView.h"
#include "chat/ChatMainViewController.h"
#include "emoji/EmojiTable.h"
#include "emoji/InputContentInChatViewManger.h"
#include "platform/db/Database.h"
#include "platform/foundation/AppFolders.h"
#include "platform/ui/Application.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Window.h"
#include "services/SpeSqliteUpdateManager.h"
#include "services/SqliteDataManager.h"
#include "services/sqliteADO.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QListWidget>
#include <QLoggingCategory>
#include <sqlite3.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <benchmark/benchmark.h>

namespace {

constexpr int kChats = 10;
constexpr int kRowsPerChat = 10000;

void bindText(sqlite3_stmt* stmt, int index, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// The rows go in through a connection of their own in one transaction (the
// store's facade commits each row, which would make the set-up slow).
bool fillStore()
{
    if (!SpeSqliteUpdateManager::createOrUpdateDB())
        return false;
    sqlite3* db = nullptr;
    if (sqlite3_open(SpeSqliteUpdateManager::sharedInstance().pathLocalDB().toUtf8().constData(), &db) != SQLITE_OK)
        return false;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO messageTable (ID, m_chatId, m_oppositeChaterId, m_strMessageBody, m_isFromSelf, "
                       "m_messageStatus, m_strTime, m_contentType, m_chatType, loginUserId, timeTitleState, msgId) "
                       "VALUES (?,?,?,?,?,1,?,1,0,'501',0,?)",
                       -1, &stmt, nullptr);
    qint64 id = 1;
    // Rows of all chats interleaved in time, as a busy user's store has them.
    for (int i = 0; i < kRowsPerChat; ++i) {
        const QString time =
            QDateTime(QDate(2016, 1, 1), QTime(8, 0)).addSecs(i * 60).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        for (int chat = 0; chat < kChats; ++chat) {
            sqlite3_bind_int64(stmt, 1, id);
            bindText(stmt, 2, QStringLiteral("1023_%1").arg(chat));
            bindText(stmt, 3, QStringLiteral("1023_%1").arg(chat));
            bindText(stmt, 4, QStringLiteral("第%1条消息 [#谢谢] 明天见").arg(i));
            sqlite3_bind_int(stmt, 5, i % 2);
            bindText(stmt, 6, time);
            bindText(stmt, 7, QString::number(id));
            sqlite3_step(stmt);
            sqlite3_reset(stmt);
            ++id;
        }
    }
    sqlite3_finalize(stmt);
    const bool committed = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return committed;
}

// The pages as the chat screen reads them and hands them to its view.
void showNewestPage(ChatMainView* view)
{
    view->setSourceDataAndRefreshView(
        sqliteADO::queryMessagesWithChatIdBefore(view->chatId(), nullptr, ChatMainView::kPageSize)
            .value_or(QList<ADTChatMessage>()));
}

int loadEarlierPage(ChatMainView* view)
{
    return view->insertEarlierPage(
        sqliteADO::queryMessagesWithChatIdBefore(view->chatId(), view->oldestStoredRow(), ChatMainView::kPageSize)
            .value_or(QList<ADTChatMessage>()));
}

void BM_OpenChatShowsNewestPage(benchmark::State& state)
{
    plat::Window window;
    window.makeKeyAndVisible();
    ADTChatMessage opening;
    opening.m_chatId = opening.m_oppositeChaterId = QStringLiteral("1023_3");
    for (auto _ : state) {
        auto* view = new ChatMainView(QRect(0, 20, 320, 548), opening);
        window.addSubview(view);
        showNewestPage(view);
        view->m_table->layoutIfNeeded();
        benchmark::DoNotOptimize(view->m_table->visibleCells().size());
        state.PauseTiming();
        if (view->m_arrMsg().size() != ChatMainView::kPageSize)
            state.SkipWithError("the newest page is incomplete");
        delete view;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenChatShowsNewestPage)->Unit(benchmark::kMillisecond);

void BM_PullLoadsEarlierPage(benchmark::State& state)
{
    plat::Window window;
    window.makeKeyAndVisible();
    ADTChatMessage opening;
    opening.m_chatId = opening.m_oppositeChaterId = QStringLiteral("1023_3");
    auto* view = new ChatMainView(QRect(0, 20, 320, 548), opening);
    window.addSubview(view);
    showNewestPage(view);
    for (auto _ : state) {
        // Deep into the chat's history: each page is read from the index.
        if (view->m_arrMsg().size() > 3000) {
            state.PauseTiming();
            showNewestPage(view);
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(loadEarlierPage(view));
    }
    delete view;
}
BENCHMARK(BM_PullLoadsEarlierPage)->Unit(benchmark::kMillisecond);

// Opening a 10,000-row chat with its 3,000 newest rows unread, as a user
// does, to its first paint (wall time): the screen is made and shown (its
// view loads, the newest page is read and the rows are marked read), then
// drawn once. Beside it, in the same run and interleaved with it, a plain Qt
// screen of the same size showing the same 30 rows read from the store.
// Each iteration times one pair, in turns of order; the medians are the
// counters. The first pair of the process is timed apart (fonts, plug-ins
// and caches load then).
void markUnread(const QString& chatId)
{
    SqliteDataManager::sharedInstance().db()->executeUpdate(
        QStringLiteral("UPDATE messageTable SET m_messageStatus = ? WHERE m_chatId = ? AND m_strTime >= ?"),
        {ADTChatMessage::kStatusUnread, chatId,
         QDateTime(QDate(2016, 1, 1), QTime(8, 0))
             .addSecs(qint64(kRowsPerChat - 3000) * 60)
             .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
}

// Milliseconds from making the chat screen to its first paint; -1 when the
// chat did not open read on its newest page.
double openChatToFirstPaint(const ADTChatMessage& opening)
{
    auto window = std::make_unique<plat::Window>();
    QElapsedTimer clock;
    clock.start();
    auto* screen = new ChatMainViewController(opening);
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    benchmark::DoNotOptimize(window->grab());
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    // Waits for the mark made on the store's thread (not timed).
    const bool read =
        sqliteADO::numOfUnreadedMessage() == 0 && screen->m_mainView()->m_arrMsg().size() == ChatMainView::kPageSize;
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return read ? ms : -1;
}

// The same for a plain Qt screen: a list of the newest 30 rows' texts.
double openPlainScreenToFirstPaint(const QString& chatId)
{
    QElapsedTimer clock;
    clock.start();
    QWidget screen;
    screen.resize(plat::kScreenWidth, plat::kScreenHeight);
    auto* list = new QListWidget(&screen);
    list->resize(screen.size());
    for (const ADTChatMessage& row : sqliteADO::queryMessagesWithChatIdBefore(chatId, nullptr, ChatMainView::kPageSize)
                                         .value_or(QList<ADTChatMessage>()))
        list->addItem(row.m_strMessageBody);
    list->scrollToBottom();
    screen.show();
    benchmark::DoNotOptimize(screen.grab());
    return double(clock.nsecsElapsed()) / 1e6;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_FirstOpenOfAChatWith3000Unread(benchmark::State& state)
{
    ADTChatMessage opening;
    opening.m_chatId = opening.m_oppositeChaterId = QStringLiteral("1023_4");
    QList<double> chat;
    QList<double> plain;
    double firstChat = 0;
    double firstPlain = 0;
    int turn = 0;
    for (auto _ : state) {
        markUnread(opening.m_chatId);
        if (sqliteADO::numOfUnreadedMessage() != 3000) {
            state.SkipWithError("the chat does not hold 3,000 unread rows");
            break;
        }
        const bool chatFirst = turn++ % 2 == 0;
        const double plainMs = chatFirst ? 0 : openPlainScreenToFirstPaint(opening.m_chatId);
        const double chatMs = openChatToFirstPaint(opening);
        const double plainAfter = chatFirst ? openPlainScreenToFirstPaint(opening.m_chatId) : plainMs;
        if (chatMs < 0) {
            state.SkipWithError("the chat did not open read on its newest page");
            break;
        }
        if (turn == 1) {
            firstChat = chatMs;
            firstPlain = plainAfter;
            continue;
        }
        chat << chatMs;
        plain << plainAfter;
    }
    state.counters["chat_first_paint_ms_median"] = median(chat);
    state.counters["plain_qt_first_paint_ms_median"] = median(plain);
    state.counters["first_of_process_chat_ms"] = firstChat;
    state.counters["first_of_process_plain_ms"] = firstPlain;
    double load[3] = {};
    if (getloadavg(load, 3) == 3)
        state.counters["loadavg_1m"] = load[0];
}
BENCHMARK(BM_FirstOpenOfAChatWith3000Unread)->Unit(benchmark::kMillisecond)->Iterations(21)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    plat::Application app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("services.debug=false"));
    QTemporaryDir home;
    plat::AppFolders::setHome(home.path());
    auto& emoji = InputContentInChatViewManger::sharedInstance();
    emoji.setGlobal_TopicEmoji(EmojiTable::fromBundle(QStringLiteral("EmotionImage")));
    LoginUserUtil::writeDictionaryToPlist(
        QVariantMap{{QStringLiteral("id"), QStringLiteral("501")}, {QStringLiteral("type"), QStringLiteral("1")}});
    if (!fillStore()) {
        qWarning("the store could not be filled");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The messages tab rebuilding its rows with 500 conversations among 100,000
// stored rows: the store's one list query, and the whole rebuild of the
// tab's table (query plus the cells in view). Each should stay well under
// 50 ms a rebuild.

#include "app/base/LoginUserUtil.h"
#include "im/talkmainViewController.h"
#include "services/SqliteDataManager.h"

#include "platform/db/Transaction.h"
#include "platform/foundation/AppFolders.h"
#include "platform/ui/Application.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// A temporary store is filled once, before any timing, and both benchmarks then work on those same
// rows. One times the list query alone, the other the tab's rebuild around it, so the gap between
// them shows what the table adds. Row numbers taken modulo the chat count spread the messages
// evenly, 200 to a conversation.
constexpr int kRows = 100000;
constexpr int kChats = 500;

void seedStore()
{
    SqliteDataManager& store = SqliteDataManager::sharedInstance();
    // One transaction spans the groups, contacts and messages, which spares the set-up a commit
    // for each of 100,000 rows.
    plat::Transaction transaction(*store.db());
    for (int g = 0; g < 50; ++g) {
        ADTIMGroup group;
        group.m_strId = QString::number(g);
        group.m_strGroupId = QStringLiteral("1023") + group.m_strId;
        group.m_strGroupName = QStringLiteral("三年级%1班家长群").arg(g);
        store.saveGroupToDB(group);
    }
    for (int p = 0; p < kChats; ++p) {
        ADTIMContacter member;
        member.m_strGroupId = QString::number(p % 50);
        member.m_strId = QStringLiteral("1023_%1").arg(p);
        member.m_strName = QStringLiteral("家长%1").arg(p);
        store.saveContactToDB(member);
    }
    for (int row = 0; row < kRows; ++row) {
        const int chat = row % kChats;
        // Chats 0 to 49 are group chats and the other 450 are one-to-one. The underscore keeps
        // their ids apart: chat 7 is 10237, a group, while 1023_7 is the contact who sends its
        // messages.
        const bool group = chat < 50;
        ADTChatMessage message;
        message.m_idInDB = QString::number(1000000 + row);
        message.m_msgid = message.m_idInDB;
        message.m_chatId = group ? QStringLiteral("1023%1").arg(chat) : QStringLiteral("1023_%1").arg(chat);
        message.m_chatType = group ? 1 : 0;
        message.m_oppositeChaterId = group ? QStringLiteral("1023_%1").arg(row % kChats) : message.m_chatId;
        message.m_strMessageBody = QStringLiteral("今天的作业是第%1页[#谢谢]").arg(row % 300);
        message.m_contentType = row % 7 == 0 ? ADTChatMessage::kContentFile : ADTChatMessage::kContentText;
        message.m_messageStatus = row % 3 == 0 ? ADTChatMessage::kStatusUnread : ADTChatMessage::kStatusDone;
        // Row 99999 gets day 25 at 19:39. The hour wraps separately from the day, so times do not
        // simply rise with the row number: row 4799 falls at hour 23 of day 2 and row 4800 at hour
        // 0 of the same day.
        message.m_strTime = QStringLiteral("2017-03-%1 %2:%3:00")
                                .arg(1 + row / 4000, 2, 10, QLatin1Char('0'))
                                .arg(row / 200 % 24, 2, 10, QLatin1Char('0'))
                                .arg(row % 60, 2, 10, QLatin1Char('0'));
        store.insertMessage(message);
    }
    transaction.commit();
}

void BM_ConversationRowsQuery(benchmark::State& state)
{
    qsizetype rows = 0;
    for (auto _ : state)
        rows = SqliteDataManager::sharedInstance().queryConversationRows().value_or(QList<ConversationRow>{}).size();
    // A failed query counts as no rows, so a counter of 0 marks a timing that means nothing.
    state.counters["conversations"] = double(rows);
}
BENCHMARK(BM_ConversationRowsQuery)->Unit(benchmark::kMillisecond);

void BM_MessagesTabRebuild(benchmark::State& state)
{
    talkmainViewController tab;
    tab.view()->resize(320, 568);
    tab.view()->show();
    for (auto _ : state) {
        tab.getDataList();
        // Forces the cells in view to be laid out within the iteration, as no event loop runs
        // between rebuilds to do it.
        tab.tableView()->layoutIfNeeded();
    }
    state.counters["rows"] = double(tab.tableView()->numberOfRowsInSection(0));
}
BENCHMARK(BM_MessagesTabRebuild)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
    QTemporaryDir home;
    // Set before the login is written and the store is first used, so that both find the temporary
    // home.
    qputenv("VARI_ZIDU_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    LoginUserUtil::writeDictionaryToPlist(QVariantMap{{"id", 4711}, {"type", 1}});
    seedStore();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Every statement of the app's store finds its rows through an index: with
// 100,000 chat rows a statement that scans the table costs milliseconds, and
// one runs for every stored row (the time-header question).
#include "tests/services/StoreFixtures.h"

#include "services/SqliteDataManager.h"

#include <gtest/gtest.h>

using namespace storetest;

using StoreIndexesTest = testsupport::AppTest;

// Asks SQLite for its plan of each statement instead of measuring time, so the result does not
// depend on the machine or on the number of rows. The statements are copies of the store's own:
// when one changes there, or a new one is added, the list here has to follow, and the bundled
// schema may need another index.
TEST_F(StoreIndexesTest, EveryFilterOfTheStoresStatementsIsServedByAnIndex)
{
    // Creates the store with its tables and indexes; rawRows() only opens the file and would find
    // no tables to plan for.
    SqliteDataManager::sharedInstance();
    // The store's statements that pick rows, as the store runs them.
    const char* statements[] = {
        "SELECT m_chatId FROM messageTable WHERE m_contentType in(1,2,3,6) AND loginUserId = ? GROUP BY m_chatId "
        "ORDER BY MIN(rowid)",
        "SELECT * FROM messageTable WHERE loginUserId = ? AND m_contentType in(1,2,3,6) AND m_chatId = ? "
        "ORDER BY m_strTime DESC, ID DESC, rowid DESC LIMIT 1",
        "SELECT * FROM messageTable WHERE m_chatId = ? AND loginUserId = ? AND m_contentType in(1,2,3,6) "
        "ORDER BY m_strTime, rowid",
        "SELECT COUNT(*) AS unread FROM messageTable WHERE loginUserId = ? AND m_messageStatus = ?",
        "SELECT COUNT(*) AS unread FROM messageTable WHERE loginUserId = ? AND m_messageStatus = ? AND m_chatId = ?",
        "UPDATE messageTable SET m_messageStatus = ? WHERE ID = ? AND loginUserId = ?",
        "UPDATE messageTable SET m_messageStatus = ? WHERE m_chatId = ? AND m_messageStatus = ? AND loginUserId = ?",
        "UPDATE messageTable SET mediaPath = ? WHERE ID = ? AND loginUserId = ?",
        "DELETE FROM messageTable WHERE m_chatId = ? AND loginUserId = ?",
        "DELETE FROM messageTable WHERE ID = ? AND loginUserId = ?",
        "SELECT timeTitleState FROM messageTable WHERE loginUserId = ? AND belongToDuration = ? AND timeTitleState = ? "
        "LIMIT 1",
        "DELETE FROM contactGroupTable WHERE loginUserId = ? AND groupId = ?",
        "DELETE FROM contactGroupMemeberTable WHERE loginUserId = ? AND loginUserType = ? AND groupId = ?",
        "SELECT * FROM contactGroupMemeberTable WHERE groupId = ? AND loginUserId = ? ORDER BY rowid",
        "SELECT * FROM contactGroupTable WHERE groupId = ? AND loginUserId = ? ORDER BY rowid LIMIT 1",
        "SELECT groupName FROM contactGroupTable WHERE groupId = ? AND loginUserId = ? ORDER BY rowid DESC LIMIT 1",
        "SELECT * FROM contactGroupMemeberTable WHERE userId = ? AND loginUserId = ? AND loginUserType = ? "
        "ORDER BY rowid LIMIT 1",
        "SELECT groupId FROM contactGroupTable WHERE loginUserId = ? AND groupId = ? LIMIT 1",
        "DELETE FROM newNotiMsgTable WHERE code = ? AND userid = ?",
        "SELECT * FROM newNotiMsgTable WHERE code = ? AND userid = ? ORDER BY rowid LIMIT 1",
        "UPDATE newNotiMsgTable SET id = ? WHERE code = ? AND userid = ?",
    };
    for (const char* statement : statements) {
        SCOPED_TRACE(statement);
        // None of the statements has a question mark inside a literal, so counting the marks gives
        // the number of values to bind.
        const int values = int(QString(statement).count(QLatin1Char('?')));
        // EXPLAIN QUERY PLAN only reports the plan, so the UPDATE and DELETE statements change
        // nothing, and the value 1 is mere filler for each parameter.
        const auto plan = rawRows(QStringLiteral("EXPLAIN QUERY PLAN ") + statement, QVariantList(values, QVariant(1)));
        // rawRows() also returns an empty list when the statement fails, for instance over a
        // misspelt column; the loop below would then pass without having checked anything.
        ASSERT_FALSE(plan.empty());
        for (const QVariantMap& step : plan) {
            const QString detail = step.value(QStringLiteral("detail")).toString();
            // SQLite begins a step with SCAN when it walks through a whole table or index, and
            // with SEARCH when it looks rows up by index or rowid. Steps such as a temporary
            // B-tree for sorting begin otherwise and are let through, so this checks how rows are
            // found, not how they are sorted.
            EXPECT_FALSE(detail.startsWith(QLatin1String("SCAN "))) << detail.toStdString();
        }
    }
}

#pragma once

#include "imkit/messages/VYMessageText.h"
#include "imkit/store/MTDatabase.h"
#include "platform/foundation/AppFolders.h"
#include "tests/support/AppTest.h"

#include <QStringList>

// Fixture of the store tests: a fresh home, a pinned clock, and the sqlite3
// command to look at the files the store writes.
class StoreTest : public testsupport::AppTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Waits until everything queued on the database queue so far has run.
    static void drainDatabaseQueue();

    static QString storePath(const QString& name);

    // Rows printed by the sqlite3 command, one line a row, columns by "|".
    static QStringList sqlite(const QString& path, const QString& sql);

    // A text message in a one-to-one (chatType 0) or group (1) chat with `peer`,
    // sent (direct 1) or received (0), at `time`.
    static std::shared_ptr<VYMessageText> text(const QString& peer, const QString& body, qint32 direct = 0,
                                               qint32 chatType = 0, qint64 time = 1000);
};

#pragma once

#include "platform/db/Database.h"

#include <QRecursiveMutex>
#include <QString>

#include <functional>
#include <memory>

namespace plat {

// Serialises all use of one database connection: each block runs alone,
// synchronously, on the calling thread, under the queue's lock. A block may
// call inDatabase or inTransaction again from inside; that call runs inline
// (a nested transaction becomes a savepoint). The database is opened when
// the queue is made and opened again on first use after close().
class DatabaseQueue {
public:
    explicit DatabaseQueue(const QString& path);
    ~DatabaseQueue();

    DatabaseQueue(const DatabaseQueue&) = delete;
    DatabaseQueue& operator=(const DatabaseQueue&) = delete;

    QString path() const { return path_; }

    void inDatabase(const std::function<void(Database&)>& block);
    // Commits when the block returns true, rolls everything back when it
    // returns false or when the commit fails. Answers whether it committed.
    bool inTransaction(const std::function<bool(Database&)>& block);

    void close();

private:
    Database& database();

    QRecursiveMutex mutex_;
    QString path_;
    std::unique_ptr<Database> db_;
};

} // namespace plat

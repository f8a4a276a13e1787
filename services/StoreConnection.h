#pragma once

#include <QMutex>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <vector>

namespace plat {
class Database;
}

// The app store's one connection and its lock, shared by the stores of chat
// rows, groups and notice marks. Each operation of a store takes the lock
// once (`locked`) for its whole length and runs its statements inside
// without locking again; statements that belong together run in one scoped
// transaction (`inTransaction`). A missing connection fails every statement.
class StoreConnection {
public:
    // `open` gives the connection in the current home; asked once at first
    // and again at the first operation after the home moved.
    explicit StoreConnection(std::function<plat::Database*()> open) : open_(std::move(open)), db_(open_()) {}

    StoreConnection(const StoreConnection&) = delete;
    StoreConnection& operator=(const StoreConnection&) = delete;

    plat::Database* db() const { return db_; }
    // The home moved: the next operation opens the store there. Operations
    // running now end first.
    void followHome()
    {
        QMutexLocker locker(&lock_);
        homeMoved_ = true;
    }

    // Runs `operation` under the lock and answers what it answers.
    template <typename Operation>
    auto locked(Operation&& operation)
    {
        QMutexLocker locker(&lock_);
        openInCurrentHome();
        return operation();
    }
    // Runs `work` under the lock in one transaction: committed when it
    // answers true, rolled back otherwise. Answers whether it committed.
    bool inTransaction(const std::function<bool()>& work);

    // Statements, for code that holds the lock (see StoreStatements).
    bool exec(const QString& sql, const QVariantList& params = {});
    std::optional<std::vector<QVariantMap>> query(const QString& sql, const QVariantList& params = {});

    // The signed-in user's id and type as the rows carry them.
    static QString userId();
    static QString userType();

private:
    void openInCurrentHome()
    {
        if (homeMoved_) {
            homeMoved_ = false;
            db_ = open_();
        }
    }

    QMutex lock_;
    const std::function<plat::Database*()> open_;
    plat::Database* db_;
    bool homeMoved_ = false;
};

#pragma once

#include <QString>

namespace plat {

class Database;

// A transaction for the life of a scope: begun when made, committed only by
// commit(), rolled back when it goes out of scope uncommitted, whichever way
// the scope is left. Inside another transaction of the connection it is a
// savepoint, so that it can be undone alone. The caller keeps other threads
// off the connection while it lives (a DatabaseQueue's or a store's lock).
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();

    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Whether it began (and has neither committed nor rolled back yet).
    bool isActive() const { return active_; }
    // Makes the changes stay; false, with everything undone, when it fails
    // or the transaction is not active.
    bool commit();
    void rollback();

private:
    Database& db_;
    QString savepoint_; // empty for an outermost transaction
    bool active_ = false;
};

} // namespace plat

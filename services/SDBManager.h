#pragma once

#include "platform/db/Database.h"

#include <QString>

#include <memory>

// The owner of the one connection to userInfo.sqlite in Documents, the small
// database of remembered logins. Opened on first use, kept open for the
// life of the process (reopened in the new home if the home moves).
class SDBManager {
public:
    static SDBManager& defaultDBManager();

    // -1 for an empty name; otherwise 1 when the file already existed, 0 when
    // not, and the connection is opened (creating the file).
    int initializeDBWithName(const QString& name);
    // Opens the database for the path; a failed open is logged and leaves
    // the database closed.
    void connect();
    // The connection; every statement on it fails while it is closed.
    plat::Database& dataBase();

    SDBManager() = default;
    SDBManager(const SDBManager&) = delete;
    SDBManager& operator=(const SDBManager&) = delete;

private:
    QString path_;
    std::unique_ptr<plat::Database> db_;
};

#pragma once

#include "services/SUser.h"

#include <QList>
#include <QString>

namespace plat {
class Database;
}

// The table SUser of userInfo.sqlite: the remembered logins, newest first.
// The password column holds encodeDES of what the login page hands over
// (which it has encoded once itself).
class SUserDB {
public:
    // Takes the shared manager's connection (opening it on first use).
    SUserDB();

    // 1 when the table exists already; otherwise creates it: 0 on success,
    // -1 on failure.
    int createDataBase();
    // Inserts one row with the name and, when set, the encoded password.
    // false when the row could not be stored (logged).
    bool saveUser(const SUser& user);
    void deleteUserWithName(const QString& name);
    // Puts the user at the top in place of any row of that name: both or
    // neither, so a failed write (a full disk) keeps the old row. Whether
    // the user is remembered now.
    bool rememberUser(const SUser& user);
    // The newest rows first, at most `limit`; with a uid, only rows after it.
    QList<SUser> findWithUid(const QString& uid, int limit);

private:
    // The shared manager's connection, asked for at each call so that it is
    // never held past the manager's own.
    static plat::Database& db();
};

/*
 * Keeps the remembered logins in one SQLite table, with the password column enciphered. saveUser
 * enciphers on the way in; findWithUid deciphers on the way out and trims what the padding left.
 * rememberUser runs a delete and a saveUser in one transaction, so a name moves to the top instead
 * of appearing twice. No connection is held here: every access goes through db(), and the table
 * has to exist before rows are written or read.
 */
#include "services/SUserDB.h"

#include "services/SDBManager.h"
#include "services/ServicesLog.h"

#include "app/base/ZELKEncrypt.h"

#include "platform/db/Database.h"
#include "platform/db/Transaction.h"
#include "platform/foundation/Values.h"

namespace {

const QString kTable = QStringLiteral("SUser");

// The password as the login page gets it back: the decoded column without
// the blanks that the cipher's padding left; the empty text for NULL, unset
// when the column cannot be deciphered.
QString decodedDescription(const QVariant& column)
{
    // Settled before the cipher is called, so a row saved without a password reads as empty text
    // and not as a failed decryption.
    if (plat::isNil(column) || plat::isNull(column))
        return QStringLiteral("");
    const QString decoded = ZELKEncrypt::decryptDES(plat::stringValue(column));
    if (decoded.isNull())
        return QString();
    // Only the two ends are trimmed. For two blanks, "ab", a blank and a tab, begin stops at 2 and
    // end falls from 6 to 4, which leaves "ab"; in a text of blanks alone begin meets end.
    qsizetype begin = 0;
    qsizetype end = decoded.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(decoded.at(begin)))
        ++begin;
    while (end > begin && blank(decoded.at(end - 1)))
        --end;
    return decoded.mid(begin, end - begin);
}

} // namespace

SUserDB::SUserDB()
{
    db();
}

plat::Database& SUserDB::db()
{
    return SDBManager::defaultDBManager().dataBase();
}

int SUserDB::createDataBase()
{
    const auto rows = db().executeQuery(
        QStringLiteral("select count(*) from sqlite_master where type ='table' and name = ?"), {kTable});
    // A failed lookup also falls through to CREATE TABLE, which has no IF NOT EXISTS, so a table
    // that is already there then gives -1.
    if (rows && !rows->empty() && plat::intValue(rows->front().value(QStringLiteral("count(*)"))) != 0)
        return 1;
    // AUTOINCREMENT does not hand out a used uid again, so a later insert has the larger uid; the
    // newest-first order in findWithUid rests on this.
    const bool made = db().executeUpdate(
        QStringLiteral("CREATE TABLE SUser (uid INTEGER PRIMARY KEY AUTOINCREMENT  NOT NULL, name VARCHAR(50), "
                       "description VARCHAR(100),reserve1 VARCHAR(100) ,reserve2 VARCHAR(200),reserve3 VARCHAR(500),"
                       "reserve4 VARCHAR(500),reserve5 VARCHAR(1000))"));
    if (!made) {
        qCWarning(lcServices).noquote() << "cannot create the table SUser:" << db().lastErrorMessage();
        return -1;
    }
    return 0;
}

bool SUserDB::saveUser(const SUser& user)
{
    QStringList columns;
    QVariantList values;
    // Columns and values grow in step, so each question mark meets its own value. Null means not
    // given; an empty, non-null text is still stored.
    if (!user.name.isNull()) {
        columns << QStringLiteral("name");
        values << user.name;
    }
    if (!user.description1.isNull()) {
        const QString encoded = ZELKEncrypt::encodeDES(user.description1);
        columns << QStringLiteral("description");
        // A password that cannot be enciphered becomes NULL and the row is stored all the same.
        values << (encoded.isNull() ? QVariant() : QVariant(encoded));
    }
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    if (columns.isEmpty()) {
        qCWarning(lcServices) << "a remembered login without name or password is not stored";
        return false;
    }
    const QString sql = QStringLiteral("INSERT INTO SUser(%1) values(%2)")
                            .arg(columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    if (!db().executeUpdate(sql, values)) {
        qCWarning(lcServices).noquote() << "insert of a remembered login failed:" << sql << db().lastErrorCode()
                                        << db().lastErrorMessage();
        return false;
    }
    return true;
}

bool SUserDB::rememberUser(const SUser& user)
{
    plat::Database& database = db();
    plat::Transaction transaction(database);
    if (!transaction.isActive())
        return false;
    // Must run before saveUser, or it would remove the new row as well. Each early return leaves
    // without commit().
    if (!database.executeUpdate(QStringLiteral("DELETE FROM SUser WHERE name = ?"), {user.name})) {
        qCWarning(lcServices).noquote() << "delete of a remembered login failed:" << database.lastErrorMessage();
        return false;
    }
    return saveUser(user) && transaction.commit();
}

void SUserDB::deleteUserWithName(const QString& name)
{
    if (!db().executeUpdate(QStringLiteral("DELETE FROM SUser WHERE name = ?"), {name}))
        qCWarning(lcServices).noquote() << "delete of a remembered login failed:" << db().lastErrorMessage();
}

QList<SUser> SUserDB::findWithUid(const QString& uid, int limit)
{
    QString sql = QStringLiteral("SELECT uid,name,description FROM SUser");
    QVariantList values;
    if (!uid.isNull()) {
        bool number = false;
        const qint64 after = uid.trimmed().toLongLong(&number);
        if (!number) {
            qCWarning(lcServices).noquote() << "remembered logins asked after a uid that is no number:" << uid;
            return {};
        }
        // With uids 10 to 13, a uid of "10" and a limit of 2, the result is 13 and 12: the newest
        // rows above the bound, not the ones next to it.
        sql += QStringLiteral(" WHERE uid > ?");
        values << after;
    }
    sql += QStringLiteral(" ORDER BY uid DESC limit ?");
    values << qint64(limit);

    QList<SUser> users;
    const auto rows = db().executeQuery(sql, values);
    if (!rows) {
        qCWarning(lcServices).noquote() << "reading the remembered logins failed:" << db().lastErrorMessage();
        return users;
    }
    for (const QVariantMap& row : *rows) {
        SUser user;
        user.uid = plat::stringValue(row.value(QStringLiteral("uid")));
        const QVariant name = row.value(QStringLiteral("name"));
        user.name = plat::isNil(name) ? QString() : plat::stringValue(name);
        user.description1 = decodedDescription(row.value(QStringLiteral("description")));
        users << user;
    }
    return users;
}

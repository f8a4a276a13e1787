/*
 * Keeps one notice record per code and user and tells whether a newer notice has come. saveNewNoti
 * replaces the record and mark reads it back. isHasNewNoti compares its id with the newest one
 * from NewNotiUtil, and setNotiToMaxIdWith raises it to that id, which makes the notice read.
 */
#include "services/NoticeMarkStore.h"

#include "services/NewNotiUtil.h"
#include "services/StoreConnection.h"
#include "services/StoreStatements.h"

#include "platform/foundation/Values.h"

using storestatements::text;

namespace {

// A value of a notice record as it is stored: a number as its integer in
// decimal, a text as it is, JSON null and a missing key as the empty text.
QString noticeValue(const QVariantMap& notice, const QString& key)
{
    const QVariant value = plat::valueForKey(notice, key);
    if (plat::isNil(value) || plat::isNull(value))
        return QStringLiteral("");
    if (plat::isNumber(value))
        return QString::number(plat::longLongValue(value));
    return plat::stringValue(value);
}

} // namespace

bool NoticeMarkStore::saveNewNoti(const QVariantMap& notice)
{
    // A notice without a code is stored under the empty text, which mark cannot find, as it looks
    // for a decimal number.
    const QString code = noticeValue(notice, QStringLiteral("code"));
    const QString user = StoreConnection::userId();
    // The delete comes first so that one row per code and user remains; if it fails, && skips the
    // insert and the false result goes back to inTransaction.
    return connection_.inTransaction([&] {
        return connection_.exec(QStringLiteral("DELETE FROM newNotiMsgTable WHERE code = ? AND userid = ?"),
                                {code, user})
               && connection_.exec(
                   QStringLiteral("INSERT INTO newNotiMsgTable (code, note, id, extension1, extension2, "
                                  "userid) VALUES (?,?,?,?,?,?)"),
                   {code, noticeValue(notice, QStringLiteral("note")), noticeValue(notice, QStringLiteral("id")),
                    noticeValue(notice, QStringLiteral("extension1")),
                    noticeValue(notice, QStringLiteral("extension2")), user});
    });
}

// Takes no lock itself, so call it with the connection's lock held, as notiMsgWithType does.
std::optional<QVariantMap> NoticeMarkStore::mark(int code)
{
    const auto rows = connection_.query(QStringLiteral("SELECT * FROM newNotiMsgTable WHERE code = ? AND userid = ? "
                                                       "ORDER BY rowid LIMIT 1"),
                                        {QString::number(code), StoreConnection::userId()});
    if (!rows || rows->empty())
        return std::nullopt;
    const QVariantMap& row = rows->front();
    // The column userid goes out under the key userId.
    return QVariantMap{{QStringLiteral("code"), text(row, QStringLiteral("code"))},
                       {QStringLiteral("note"), text(row, QStringLiteral("note"))},
                       {QStringLiteral("id"), text(row, QStringLiteral("id"))},
                       {QStringLiteral("extension1"), text(row, QStringLiteral("extension1"))},
                       {QStringLiteral("extension2"), text(row, QStringLiteral("extension2"))},
                       {QStringLiteral("userId"), text(row, QStringLiteral("userid"))}};
}

std::optional<QVariantMap> NoticeMarkStore::notiMsgWithType(int code)
{
    return connection_.locked([&] { return mark(code); });
}

bool NoticeMarkStore::isHasNewNoti(int code)
{
    const qint64 newest = NewNotiUtil::maxIdWith(code);
    const auto record = notiMsgWithType(code);
    // Without a record there is nothing to compare, so a code never saved for this user does not
    // count as unread.
    if (!record)
        return false;
    // With a stored id of 5 and a newest id of 8 the notice is unread; after setNotiToMaxIdWith
    // stores 8, 8 < 8 is false.
    return plat::longLongValue(record->value(QStringLiteral("id"))) < newest;
}

bool NoticeMarkStore::setNotiToMaxIdWith(int code)
{
    const QString newest = QString::number(NewNotiUtil::maxIdWith(code));
    return connection_.locked([&] {
        // An update only: when the user has no record for the code, none is created.
        return connection_.exec(QStringLiteral("UPDATE newNotiMsgTable SET id = ? WHERE code = ? AND userid = ?"),
                                {newest, QString::number(code), StoreConnection::userId()});
    });
}

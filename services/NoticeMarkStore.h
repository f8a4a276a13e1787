#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

class StoreConnection;

// The notice marks of the app's store (newNotiMsgTable): one record per
// notice code and user, unread while its id is below the newest id of the
// code in user defaults. Each operation holds the connection's lock once for
// its length.
class NoticeMarkStore {
public:
    explicit NoticeMarkStore(StoreConnection& connection) : connection_(connection) {}

    // Replaces the code's record in one transaction: on failure the earlier
    // record stays.
    bool saveNewNoti(const QVariantMap& notice);
    // The record (keys code, note, id, extension1, extension2, userId).
    std::optional<QVariantMap> notiMsgWithType(int code);
    bool isHasNewNoti(int code);
    bool setNotiToMaxIdWith(int code);

private:
    std::optional<QVariantMap> mark(int code);

    StoreConnection& connection_;
};

#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// One pupil handset's position as the positions server reports it.
struct PositionModel {
    QString child_dn;
    QString child_name;
    QString latitude;
    QString createDate;
    qint64 child_id = 0;
    QString longtitude;
    QString reportDate;

    // The position of one reply element: nothing when the element is no
    // object, or lacks `child_dn`, `child_name` or an integer `child_id`.
    // Text fields take texts and numbers (as their text).
    static std::optional<PositionModel> fromJSON(const QVariant& element);
};

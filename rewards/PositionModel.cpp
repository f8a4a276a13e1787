/*
 * Turns one element of a positions reply into a PositionModel, or into nothing when a required
 * field is unusable. fromJSON checks the required fields first and only then fills the record, so
 * a half-filled one never gets out.
 */
#include "rewards/PositionModel.h"

#include <QVariantMap>

namespace {

bool isText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

// A text field: absent, null or of another kind reads as no value.
QString textOf(const QVariantMap& object, const char* key)
{
    const QVariant value = object.value(QLatin1String(key));
    return isText(value) ? value.toString() : QString();
}

// Accepts only whole numbers: 12.0 gives 12 and 12.5 gives nothing. Other kinds are read through
// their text, so " 42 " gives 42, while "", "4a" or a number too large for qint64 gives nothing.
std::optional<qint64> integerOf(const QVariant& value)
{
    bool ok = false;
    qint64 number = 0;
    if (value.typeId() == QMetaType::Double) {
        const double d = value.toDouble();
        ok = d == static_cast<double>(static_cast<qint64>(d));
        number = static_cast<qint64>(d);
    } else if (isText(value)) {
        number = value.toString().trimmed().toLongLong(&ok);
    }
    return ok ? std::optional(number) : std::nullopt;
}

} // namespace

std::optional<PositionModel> PositionModel::fromJSON(const QVariant& element)
{
    if (element.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap object = element.toMap();
    // Only the kind of value is checked here, so an empty text passes as a name. The optional
    // fields are not checked at all and end up as null strings when they cannot be read.
    for (const char* required : {"child_dn", "child_name"}) {
        if (!isText(object.value(QLatin1String(required))))
            return std::nullopt;
    }
    // Kept as an optional so that an unreadable id rejects the element; a default of 0 would look
    // like a real id.
    const std::optional<qint64> childId = integerOf(object.value(QStringLiteral("child_id")));
    if (!childId)
        return std::nullopt;
    PositionModel position;
    position.child_dn = textOf(object, "child_dn");
    position.child_name = textOf(object, "child_name");
    position.latitude = textOf(object, "latitude");
    position.createDate = textOf(object, "createDate");
    position.child_id = *childId;
    position.longtitude = textOf(object, "longtitude");
    position.reportDate = textOf(object, "reportDate");
    return position;
}

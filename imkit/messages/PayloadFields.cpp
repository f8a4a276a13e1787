/*
 * Checks the stored type of a QVariant before converting it, so that a byte string of digits does
 * not pass for a number as it could under Qt's own conversions. integer and text answer a wrong
 * type with an empty result, which callers must test where a value is required.
 */
#include "imkit/messages/PayloadFields.h"

#include <QStringDecoder>

#include <cmath>

namespace PayloadFields {

bool isRaw(const QVariant& value)
{
    return value.typeId() == QMetaType::QByteArray;
}

bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    // A boolean counts as a number here; integer reads it as 1 or 0.
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

bool isArray(const QVariant& value)
{
    return value.typeId() == QMetaType::QVariantList;
}

std::optional<qint64> integer(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::Int:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::ULongLong:
        return static_cast<qint64>(value.toULongLong());
    case QMetaType::Double: {
        const double number = value.toDouble();
        // 2^63 is exact in double; anything at or beyond it has no int64.
        if (!std::isfinite(number) || number >= 9223372036854775808.0 || number < -9223372036854775808.0)
            return std::nullopt;
        // 2.9 gives 2 and -2.9 gives -2. The range check must come first, since casting a double
        // that does not fit is undefined.
        return static_cast<qint64>(std::trunc(number));
    }
    default:
        return std::nullopt;
    }
}

QString text(const QVariant& value)
{
    if (!isRaw(value))
        return QString();
    // Stateless makes a sequence cut off at the end count as an error.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The explicit QString type forces the decoding here: decode returns a lazy proxy, and
    // hasError is meaningful only once that has been converted.
    const QString decoded = decoder.decode(value.toByteArray());
    return decoder.hasError() ? QString() : decoded;
}

QString describe(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantList: {
        // A received array can be long; the first elements tell enough.
        const QVariantList list = value.toList();
        QStringList parts;
        // A list of 20 gives 16 descriptions and then "… 4 more". The limit applies to each nested
        // list separately.
        for (qsizetype i = 0; i < list.size() && i < 16; ++i)
            parts.append(describe(list[i]));
        if (list.size() > 16)
            parts.append(QStringLiteral("… %1 more").arg(list.size() - 16));
        return QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    case QMetaType::QVariantMap:
        return QStringLiteral("{%1 keys}").arg(value.toMap().size());
    case QMetaType::QByteArray:
        // A text may be what a user wrote: the log gets its size only.
        return QStringLiteral("<%1 bytes>").arg(value.toByteArray().size());
    case QMetaType::Nullptr:
        return QStringLiteral("<null>");
    default:
        return value.isValid() ? value.toString() : QStringLiteral("(nil)");
    }
}

} // namespace PayloadFields

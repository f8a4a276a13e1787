#include "platform/net/FormFields.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QLocale>

namespace plat {

QByteArray formValueBytes(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QByteArray:
        return value.toByteArray();
    case QMetaType::Bool:
        return value.toBool() ? "1" : "0";
    case QMetaType::Double:
    case QMetaType::Float:
        return QByteArray::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact);
    default:
        return value.toString().toUtf8();
    }
}

QByteArray percentEscaped(const QByteArray& utf8)
{
    // QByteArray's own encoder keeps exactly the unreserved set and writes
    // upper-case hex digits.
    return utf8.toPercentEncoding();
}

QByteArray encodeFormFields(const FormFields& fields)
{
    QByteArray out;
    for (const auto& [name, value] : fields) {
        if (!out.isEmpty())
            out += '&';
        out += percentEscaped(name.toUtf8());
        out += '=';
        out += percentEscaped(formValueBytes(value));
    }
    return out;
}

} // namespace plat

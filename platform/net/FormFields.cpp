#include "platform/net/FormFields.h"

#include <algorithm>

#include "platform/foundation/Values.h"

namespace plat {

QByteArray formValueBytes(const QVariant& value)
{
    // nil and null travel as the empty text, never as "(null)" or "<null>".
    if (isNil(value) || isNull(value))
        return {};
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray();
    return description(value).toUtf8();
}

namespace {

bool isSecretName(const QString& name, const QStringList& alsoSecret)
{
    const QString n = name.toLower();
    for (const char* part : {"password", "passwd", "pwd", "token", "secret"})
        if (n.contains(QLatin1String(part)))
            return true;
    if (n.endsWith(QLatin1String("key")))
        return true;
    for (const char* signature : {"sig", "sign", "signature"}) {
        const QLatin1String s(signature);
        if (n == s || n.endsWith(QLatin1Char('_') + s))
            return true;
    }
    return alsoSecret.contains(name, Qt::CaseInsensitive);
}

} // namespace

QString formFieldsForLog(const FormFields& fields, const QStringList& alsoSecret)
{
    QStringList parts;
    for (const auto& [name, value] : fields)
        parts.append(name + QStringLiteral(" = ")
                     + (isSecretName(name, alsoSecret) ? QStringLiteral("***") : description(value)));
    return parts.join(QStringLiteral("; "));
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

FormFields sortedIgnoringCase(FormFields fields)
{
    std::stable_sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) {
        const int folded = a.first.compare(b.first, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a.first < b.first;
    });
    return fields;
}

} // namespace plat

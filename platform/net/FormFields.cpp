/*
 * Turns request fields into the bytes that are sent, and fields, replies and addresses into log
 * text with secrets masked. Sending goes through formValueBytes and then percentEscaped, while
 * logging prints description() instead, so a logged null may look different from what travelled.
 * The three log functions share the name check isSecretName, so a pattern added there takes effect
 * in all of them. No state is kept between calls.
 */
#include "platform/net/FormFields.h"

#include <algorithm>

#include "platform/foundation/Values.h"

namespace plat {

QByteArray formValueBytes(const QVariant& value)
{
    // nil and null travel as the empty text, never as "(null)" or "<null>".
    if (isNil(value) || isNull(value))
        return {};
    // Bytes leave before description() is reached, so binary data is never turned into text and
    // back.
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
    // These are too short to look for anywhere in a name: "app_sign" is masked, but "design" and
    // "assigned" stay readable.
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

namespace {

QVariant maskedSecrets(const QVariant& value, const QStringList& alsoSecret)
{
    if (isDictionary(value)) {
        QVariantMap map = value.toMap();
        // The key is judged before its value is entered, so a secret key hides a whole nested
        // dictionary or list. The map is a copy; the caller's reply keeps its values.
        for (auto it = map.begin(); it != map.end(); ++it)
            *it = isSecretName(it.key(), alsoSecret) ? QVariant(QStringLiteral("***")) : maskedSecrets(*it, alsoSecret);
        return map;
    }
    if (isArray(value)) {
        QVariantList list = value.toList();
        for (QVariant& item : list)
            item = maskedSecrets(item, alsoSecret);
        return list;
    }
    return value;
}

} // namespace

QString replyForLog(const QVariant& reply, const QStringList& alsoSecret)
{
    return description(maskedSecrets(reply, alsoSecret));
}

QString addressForLog(const QUrl& url, const QStringList& alsoSecret)
{
    if (!url.hasQuery())
        return url.toString();
    QStringList items;
    // Split while still encoded: an "&" inside a value is "%26" here and does not cut the item in
    // two.
    for (const QString& item : url.query(QUrl::FullyEncoded).split(QLatin1Char('&'))) {
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        const QString name = QUrl::fromPercentEncoding(item.left(equals).toUtf8());
        // The decoded name is only for the check, so "pass%77ord=x" is masked too. An item without
        // "=" has no value to hide and stays whole.
        items << (equals >= 0 && isSecretName(name, alsoSecret) ? item.left(equals + 1) + QStringLiteral("***") : item);
    }
    QUrl shown = url;
    shown.setQuery(items.join(QLatin1Char('&')), QUrl::StrictMode);
    return shown.toString();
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
        // A first field with an empty name and value still leaves "=", so the next one gets its
        // "&".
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
    // For b, aid, Aid the folded comparison puts b last and ties the other two; the exact one then
    // gives Aid, aid, b.
    std::stable_sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) {
        const int folded = a.first.compare(b.first, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a.first < b.first;
    });
    return fields;
}

} // namespace plat

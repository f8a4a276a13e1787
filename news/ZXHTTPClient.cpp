/*
 * Posts a form to the content server and hands the JSON reply to the caller's block, logging the
 * request and how it ended. The short postPath runs through the long one with caching off. There a
 * reply passes a check of its kind before the success block sees it, and with caching on it is
 * then stored under the key. On a failure the same key is read back, and a kept copy turns the
 * failure into a success.
 */
#include "news/ZXHTTPClient.h"

#include "news/FADiskCache.h"

#include "app/base/ServerConstants.h"

#include "platform/foundation/Values.h"
#include "platform/net/FormFields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QUrlQuery>

#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcNews)

namespace {

bool matches(const QVariant& object, ZXHTTPClient::MatchClass match)
{
    return match == ZXHTTPClient::MatchClass::Dictionary ? plat::isDictionary(object) : plat::isArray(object);
}

// A reply as pretty JSON for the log; a reply that brought no object at all
// is written as "(null)".
QString loggable(const QVariant& object)
{
    if (!object.isValid() || object.isNull())
        return QStringLiteral("(null)");
    if (plat::isDictionary(object) || plat::isArray(object))
        return QString::fromUtf8(QJsonDocument::fromVariant(object).toJson(QJsonDocument::Indented));
    // A bare text or number: as JSON would write it inside an array.
    const QByteArray wrapped =
        QJsonDocument(QJsonArray{QJsonValue::fromVariant(object)}).toJson(QJsonDocument::Compact);
    // Cuts the brackets of the helper array off again: the number 5 is written as [5] and logged
    // as 5.
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

// Serves the log line only; postJSON is given the fields themselves.
QString bodyText(const plat::FormFields& parameters)
{
    QUrlQuery query;
    for (const auto& [name, value] : parameters)
        query.addQueryItem(name, plat::stringValue(value));
    return query.toString(QUrl::FullyEncoded);
}

} // namespace

ZXHTTPClient& ZXHTTPClient::sharedClient()
{
    // Created on the first call and never deleted, so the client stays usable while other static
    // objects are destroyed at exit.
    static ZXHTTPClient* const instance = new ZXHTTPClient;
    return *instance;
}

ZXHTTPClient::ZXHTTPClient() : ServiceHttpClient(&ServerConstants::contentBaseURL) {}

plat::HttpTaskPtr ZXHTTPClient::postPath(const QString& path, const plat::FormFields& parameters, Success success,
                                         Failure failure, MatchClass match)
{
    return postPath(path, parameters, std::move(success), std::move(failure), match, false, QString());
}

plat::HttpTaskPtr ZXHTTPClient::postPath(const QString& path, const plat::FormFields& fields, Success success,
                                         Failure failure, MatchClass match, bool cache, const QString& cacheKey)
{
    // The client writes a form's fields in ascending name order, ignoring case.
    const plat::FormFields parameters = plat::sortedIgnoringCase(fields);
    const QString address = urlForPath(path).toString();
    // The address does not contain the form fields, so requests to one path that differ only in
    // their fields share an entry unless the caller passes a key of its own.
    const QString key = cacheKey.isEmpty() ? address : cacheKey;
    qCInfo(lcNews).noquote()
        << QStringLiteral("request:%1, method:POST, httpBody:%2").arg(address, bodyText(parameters));
    // The task is known only once the request has started; the blocks run
    // later, on the main thread.
    auto task = std::make_shared<plat::HttpTaskPtr>();
    *task = postJSON(
        path, parameters,
        [task, success, match, cache, key, address](const QVariant& reply) {
            qCInfo(lcNews).noquote()
                << QStringLiteral("response URL:%1\nresponseObject:%2").arg(address, loggable(reply));
            // A reply of the other kind becomes an invalid variant, yet the success block still
            // runs, so callers have to check the object they get.
            const QVariant object = matches(reply, match) ? reply : QVariant();
            if (success)
                success(*task, object);
            if (cache)
                FADiskCache::storeObject(object, key);
        },
        [task, success, failure, match, cache, key, address](const plat::HttpError& error) {
            if (cache) {
                const QVariant kept = FADiskCache::objectForKey(key);
                // With a kept copy the failure block is not called and the error is not logged.
                // The copy's kind is checked as well, because a key says nothing about the kind
                // stored under it.
                if (kept.isValid()) {
                    if (success)
                        success(*task, matches(kept, match) ? kept : QVariant());
                    return;
                }
            }
            qCInfo(lcNews).noquote() << QStringLiteral("response error:%1\nURL:%2\nresponseString:%3")
                                            .arg(error.description, address,
                                                 error.userInfo.value(plat::HttpError::DetailKey).toString());
            if (failure)
                failure(*task, error);
        });
    return *task;
}

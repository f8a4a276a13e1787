/*
 * Judges a service reply in a fixed order: status, content type, JSON parsing, then the service's
 * own refusal code inside the parsed object. The first check that fails decides the error, so a
 * reply with a bad status is never parsed. The parsing and refusal steps are static and keep no
 * state, so they can also be used without an operation.
 */
#include "services/HuxJSONRequestOperation.h"

#include "services/ReplyText.h"

#include "platform/foundation/Values.h"

const QString HuxJSONRequestOperation::ErrorDomain = QStringLiteral("HuxJSONRequestOperation");

HuxJSONRequestOperation::HuxJSONRequestOperation()
{
    setAcceptableContentTypes(acceptableContentTypes());
    // Replies are objects or arrays; a bare scalar is not a reply.
    setAllowsFragments(false);
}

QSet<QString> HuxJSONRequestOperation::acceptableContentTypes()
{
    QSet<QString> types = defaultAcceptableContentTypes();
    types.insert(QStringLiteral("text/plain"));
    return types;
}

plat::HttpResult HuxJSONRequestOperation::processResponse(const plat::HttpResponse& response) const
{
    if (!isAcceptableStatus(response.statusCode))
        return plat::HttpResult::failure(plat::HttpError::badStatus(response.statusCode, response.url));
    // A reply without a body skips the type check, so it succeeds even when it names no content
    // type.
    if (!response.body.isEmpty()) {
        const QString mimeType =
            response.mimeType().isEmpty() ? QStringLiteral("application/octet-stream") : response.mimeType();
        // The call names the base class because this class's static method of the same name would
        // hide it.
        if (!JSONRequestOperation::acceptableContentTypes().contains(mimeType))
            return plat::HttpResult::failure(plat::HttpError::unacceptableContentType(mimeType, response.url));
    }
    plat::HttpResult result = responseJSON(response);
    if (result.error)
        return result;
    if (std::optional<plat::HttpError> refused = refusal(result.parsed, response.url))
        return plat::HttpResult::failure(*refused);
    return result;
}

plat::HttpResult HuxJSONRequestOperation::responseJSON(const plat::HttpResponse& response)
{
    if (response.body.isEmpty())
        return plat::HttpResult::success();
    const QString text = ReplyText::bodyText(response);
    if (text == QLatin1String(" "))
        return plat::HttpResult::success();

    plat::HttpResult whole = parseJson(text.toUtf8(), false, response.url);
    // An oversized body is returned at once, as a second parse of its first part is meant for
    // syntax errors alone.
    if (!whole.error || whole.error->isTooLarge())
        return whole;
    // Two objects written back to back, the first ending with a text value:
    // keep the first. Only a body that does not parse as a whole is cut, so
    // a text value that itself holds "}{" is never touched.
    const qsizetype seam = text.indexOf(QLatin1String("\"}{\""));
    // The cut keeps the closing quote and brace. For {"a":"x"}{"b":1} the seam is at 7, so left(9)
    // gives {"a":"x"}. If that part does not parse either, the error of the whole body is
    // returned.
    if (seam >= 0) {
        plat::HttpResult first = parseJson(text.left(seam + 2).toUtf8(), false, response.url);
        if (!first.error)
            return first;
    }
    return whole;
}

std::optional<plat::HttpError> HuxJSONRequestOperation::refusal(const QVariant& reply, const QUrl& url)
{
    if (!plat::isDictionary(reply))
        return std::nullopt;
    const QVariant result = plat::valueForKey(reply, QStringLiteral("result"));
    // Both the number -10000 and the text "-10000" count as refused; the type test comes first so
    // that other kinds of value are not converted.
    if (!(plat::isNumber(result) || plat::isText(result)) || plat::longLongValue(result) != ResultRefused)
        return std::nullopt;
    const QVariant desc = plat::valueForKey(reply, QStringLiteral("desc"));
    plat::HttpError error;
    error.code = ResultRefused;
    error.domain = ErrorDomain;
    error.description = plat::stringValue(desc);
    error.userInfo.insert(plat::HttpError::UrlKey, url);
    return error;
}

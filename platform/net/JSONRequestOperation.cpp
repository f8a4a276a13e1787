/*
 * Turns an HTTP reply into dynamic values or an error. processResponse() drives it: status,
 * content type, conversion to UTF-8, the preprocessBody() hook, parseJson(), then the
 * validateParsed() hook, and the first step that refuses ends the run. The bounds on size and list
 * length sit in parseJson(), so they hold for a direct caller too.
 */
#include "platform/net/JSONRequestOperation.h"

#include "platform/foundation/FoundationLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringDecoder>

namespace plat {

namespace {

// Drops parameters and case, so the Accept item " Text/JSON; q=0.5" is compared as "text/json".
QString bareMediaType(const QByteArray& item)
{
    const int semicolon = item.indexOf(';');
    return QString::fromLatin1(semicolon < 0 ? item : item.left(semicolon)).trimmed().toLower();
}

// The body as UTF-8 bytes, read in the charset the reply names.
QByteArray utf8Body(const HttpResponse& response)
{
    const QString charset = response.charset();
    QByteArray body = response.body;
    if (!charset.isEmpty() && charset != QLatin1String("utf-8") && charset != QLatin1String("utf8")) {
        QStringDecoder decoder(charset.toLatin1().constData());
        if (decoder.isValid())
            return QString(decoder(body)).toUtf8();
        // An unknown charset is no failure by itself: the bytes go on as they are, and the parser
        // decides whether they are JSON.
        qCWarning(lcPlatform) << "reply names an unknown charset, read as UTF-8:" << charset;
    }
    // parseJson() may put a "[" before the text, which would leave a byte order mark inside the
    // array, where JSON allows none. A body of nothing but the mark becomes empty and so counts as
    // no reply.
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    return body;
}

// The most entries of any list in the value, nested ones included (or
// the first count found beyond the bound).
qsizetype longestList(const QJsonValue& value)
{
    qsizetype longest = 0;
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        longest = array.size();
        // Both loops stop once the bound is passed, as the reply is refused whatever follows.
        // [[1,2],[3,4,5]] gives 3: the outer list has 2 entries, the longest inner one 3.
        for (qsizetype i = 0; i < array.size() && longest <= JSONRequestOperation::MaxListEntries; ++i)
            longest = qMax(longest, longestList(array.at(i)));
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end() && longest <= JSONRequestOperation::MaxListEntries; ++it)
            longest = qMax(longest, longestList(it.value()));
    }
    return longest;
}

// Empty when the value is within bounds: a list of 10000 entries passes, one of 10001 is refused.
// The count reported may be lower than the longest list's, since counting stops early.
std::optional<HttpError> beyondBounds(const QJsonValue& value, const QUrl& url)
{
    const qsizetype longest = longestList(value);
    if (longest <= JSONRequestOperation::MaxListEntries)
        return std::nullopt;
    qCWarning(lcPlatform).noquote() << "a reply with a list of" << longest << "entries was refused:" << url.toString();
    return HttpError::replyTooLarge(QStringLiteral("a list of %1 entries").arg(longest), url);
}

} // namespace

JSONRequestOperation::JSONRequestOperation() : acceptableContentTypes_(defaultAcceptableContentTypes()) {}

QSet<QString> JSONRequestOperation::defaultAcceptableContentTypes()
{
    return {QStringLiteral("application/json"), QStringLiteral("text/json"), QStringLiteral("text/javascript")};
}

void JSONRequestOperation::setAcceptableContentTypes(const QSet<QString>& types)
{
    // The given types replace the old set, defaults included. They are stored trimmed and in lower
    // case because lookups compare exact strings.
    acceptableContentTypes_.clear();
    for (const QString& type : types)
        acceptableContentTypes_.insert(type.trimmed().toLower());
}

bool JSONRequestOperation::canProcessRequest(const QNetworkRequest& request) const
{
    // The path excludes the query, so "/feed.json?page=2" matches as well.
    if (request.url().path().endsWith(QLatin1String(".json"), Qt::CaseInsensitive))
        return true;
    const QList<QByteArray> accepted = request.rawHeader("Accept").split(',');
    for (const QByteArray& item : accepted) {
        if (acceptableContentTypes_.contains(bareMediaType(item)))
            return true;
    }
    return false;
}

HttpResult JSONRequestOperation::processResponse(const HttpResponse& response) const
{
    // The status comes first, so an HTML error page is reported by its status and not by its
    // content type.
    if (!isAcceptableStatus(response.statusCode))
        return HttpResult::failure(HttpError::badStatus(response.statusCode, response.url));
    // A body-less answer (204, or an empty 200) needs no content type.
    if (!response.body.isEmpty() && !acceptableContentTypes_.contains(response.mimeType()))
        return HttpResult::failure(HttpError::unacceptableContentType(response.mimeType(), response.url));

    // The hook sees text already converted to UTF-8, and a body it empties never reaches the
    // parser or validateParsed().
    const QByteArray text = preprocessBody(utf8Body(response), response);
    if (text.isEmpty())
        return HttpResult::success();
    HttpResult result = parseJson(text, allowsFragments_, response.url);
    if (result.error)
        return result;
    if (std::optional<HttpError> rejected = validateParsed(result.parsed, response))
        return HttpResult::failure(*rejected);
    return result;
}

HttpResult JSONRequestOperation::parseJson(const QByteArray& utf8, bool allowFragments, const QUrl& url)
{
    // The size is that of the text handed in, after conversion and the hook. It can exceed the
    // bytes received: a Latin-1 "é" grows from one byte to two.
    if (utf8.size() > MaxReplyBytes) {
        qCWarning(lcPlatform).noquote() << "a reply of" << utf8.size() << "bytes was refused:" << url.toString();
        return HttpResult::failure(HttpError::replyTooLarge(QStringLiteral("%1 bytes").arg(utf8.size()), url));
    }
    QJsonParseError error{};
    if (!allowFragments) {
        const QJsonDocument document = QJsonDocument::fromJson(utf8, &error);
        if (error.error != QJsonParseError::NoError)
            return HttpResult::failure(
                HttpError::jsonParse(QStringLiteral("%1 at %2").arg(error.errorString()).arg(error.offset), url));
        // The lists are measured on the parsed document, before toVariant() builds a map or list
        // for every object and array in it.
        const QJsonValue top = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
        if (std::optional<HttpError> refused = beyondBounds(top, url))
            return HttpResult::failure(*refused);
        return HttpResult::success(document.toVariant());
    }
    // The document reader takes only an object or an array at the top; a
    // bare value is read as the one element of an array around it.
    const QJsonDocument document = QJsonDocument::fromJson("[" + utf8 + "]", &error);
    // The added "[" moves every offset up by one, so an error at 5 is reported at 4, and one at 0
    // stays 0.
    if (error.error != QJsonParseError::NoError)
        return HttpResult::failure(HttpError::jsonParse(
            QStringLiteral("%1 at %2").arg(error.errorString()).arg(qMax(0, error.offset - 1)), url));
    const QJsonArray wrapper = document.array();
    // The brackets make some bad texts valid arrays: "1,2" becomes two elements and a lone space
    // none. Only the count tells these from a single value.
    if (wrapper.size() != 1)
        return HttpResult::failure(HttpError::jsonParse(QStringLiteral("not one JSON value"), url));
    if (std::optional<HttpError> refused = beyondBounds(wrapper.first(), url))
        return HttpResult::failure(*refused);
    return HttpResult::success(wrapper.first().toVariant());
}

QByteArray JSONRequestOperation::preprocessBody(const QByteArray& utf8Body, const HttpResponse&) const
{
    return utf8Body;
}

// By default any value that parsed is accepted. An override's error replaces the value, which the
// caller then does not get.
std::optional<HttpError> JSONRequestOperation::validateParsed(const QVariant&, const HttpResponse&) const
{
    return std::nullopt;
}

} // namespace plat

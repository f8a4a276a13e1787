/*
 * Builds the error values that the network layer hands to failure blocks. Each factory picks a
 * code, a domain and a description and passes them to make(), which adds the address; the factory
 * then puts its own details into userInfo. Callers tell errors apart by domain and code together,
 * as isCancelled() and isTooLarge() do, so a factory that changed either one would break those
 * checks.
 */
#include "platform/net/HttpError.h"

namespace plat {

const QString HttpError::TransportDomain = QStringLiteral("plat.net.transport");
const QString HttpError::ResponseDomain = QStringLiteral("plat.net.response");
const QString HttpError::JsonDomain = QStringLiteral("plat.net.json");

const QString HttpError::UrlKey = QStringLiteral("url");
const QString HttpError::StatusCodeKey = QStringLiteral("statusCode");
const QString HttpError::ContentTypeKey = QStringLiteral("contentType");
const QString HttpError::DetailKey = QStringLiteral("detail");
// None of the factories below sets this key. ImageDownloader reads it with toInt(), so an error
// without it gives 0, which is neither GaveWay value and leads to no new attempt.
const QString HttpError::GaveWayKey = QStringLiteral("gaveWay");

namespace {

QString transportText(int code)
{
    switch (code) {
    case HttpError::Cancelled:
        return QStringLiteral("The request was cancelled.");
    case HttpError::BadURL:
        return QStringLiteral("The address is not valid.");
    case HttpError::TimedOut:
        return QStringLiteral("The request timed out.");
    case HttpError::UnsupportedURL:
        return QStringLiteral("The address's scheme is not supported.");
    case HttpError::CannotFindHost:
        return QStringLiteral("The server could not be found.");
    case HttpError::CannotConnectToHost:
        return QStringLiteral("Could not connect to the server.");
    case HttpError::NetworkConnectionLost:
        return QStringLiteral("The network connection was lost.");
    case HttpError::NotConnectedToInternet:
        return QStringLiteral("The network is not reachable.");
    case HttpError::CannotDecodeRawData:
        return QStringLiteral("The server's answer could not be decoded.");
    case HttpError::CannotParseResponse:
        return QStringLiteral("The server's answer could not be read.");
    case HttpError::ServerCertificateUntrusted:
        return QStringLiteral("The server's certificate is not trusted.");
    case HttpError::FileDoesNotExist:
        return QStringLiteral("The file to upload could not be read.");
    case HttpError::CannotWriteToFile:
        return QStringLiteral("The downloaded file could not be stored.");
    default:
        // Unknown and other codes without a case end here; the number itself is still kept in the
        // error's code.
        return QStringLiteral("The request failed.");
    }
}

HttpError make(int code, const QString& domain, const QString& description, const QUrl& url)
{
    HttpError error;
    error.code = code;
    error.domain = domain;
    error.description = description;
    // An invalid address, such as a default-constructed QUrl, is left out, so readers of UrlKey
    // must expect it to be absent.
    if (url.isValid())
        error.userInfo.insert(HttpError::UrlKey, url);
    return error;
}

} // namespace

HttpError HttpError::transport(int code, const QUrl& url, const QString& detail)
{
    HttpError error = make(code, TransportDomain, transportText(code), url);
    // An empty detail, the default, adds no key.
    if (!detail.isEmpty())
        error.userInfo.insert(DetailKey, detail);
    return error;
}

HttpError HttpError::badStatus(int statusCode, const QUrl& url)
{
    HttpError error = make(BadServerResponse, ResponseDomain,
                           QStringLiteral("The server answered with status %1.").arg(statusCode), url);
    // For a 404, code is BadServerResponse (-1011) and the 404 itself is found here, as an int.
    error.userInfo.insert(StatusCodeKey, statusCode);
    return error;
}

HttpError HttpError::unacceptableContentType(const QString& mimeType, const QUrl& url)
{
    const QString shown = mimeType.isEmpty() ? QStringLiteral("(none)") : mimeType;
    HttpError error =
        make(CannotDecodeContentData, ResponseDomain,
             QStringLiteral("The server answered with the unacceptable content type %1.").arg(shown), url);
    // The type is kept as it was passed: an empty one stays empty here, and "(none)" appears only
    // in the description.
    error.userInfo.insert(ContentTypeKey, mimeType);
    return error;
}

HttpError HttpError::jsonParse(const QString& detail, const QUrl& url)
{
    HttpError error = make(JsonParseFailed, JsonDomain, QStringLiteral("The reply is not valid JSON."), url);
    if (!detail.isEmpty())
        error.userInfo.insert(DetailKey, detail);
    return error;
}

HttpError HttpError::replyTooLarge(const QString& detail, const QUrl& url)
{
    HttpError error = make(ReplyTooLarge, ResponseDomain, QStringLiteral("The reply is too large to be read."), url);
    // Set even when detail is empty, unlike in transport() and jsonParse().
    error.userInfo.insert(DetailKey, detail);
    return error;
}

} // namespace plat

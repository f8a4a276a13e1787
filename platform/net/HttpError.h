#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>

namespace plat {

// A failed request as the caller sees it. The codes follow the phone
// platform's URL-loading codes so that callers ported from it keep their
// checks (-1001 timed out, -999 cancelled, ...); the domain tells the layer
// that failed: the transfer, the HTTP reply, or the reply's JSON.
struct HttpError {
    enum Code : int {
        Unknown = -1,
        Cancelled = -999,
        BadURL = -1000,
        TimedOut = -1001,
        UnsupportedURL = -1002,
        CannotFindHost = -1003,
        CannotConnectToHost = -1004,
        NetworkConnectionLost = -1005,
        NotConnectedToInternet = -1009,
        BadServerResponse = -1011,          // HTTP status outside 200-299
        CannotDecodeRawData = -1015,        // a body whose content encoding (gzip, ...) does not decode
        CannotDecodeContentData = -1016,    // reply of a content type the operation does not accept
        CannotParseResponse = -1017,        // not an HTTP answer at all
        FileDoesNotExist = -1100,           // a file to upload cannot be read
        ReplyTooLarge = -1103,              // a reply beyond what the app reads (ResponseDomain)
        ServerCertificateUntrusted = -1202, // the server's TLS certificate did not verify
        CannotWriteToFile = -3003,          // a download cannot be stored
        JsonParseFailed = 3840,             // the body is not JSON (JsonDomain)
    };

    static const QString TransportDomain; // the transfer itself failed, or was cancelled
    static const QString ResponseDomain;  // an HTTP answer came, but not an acceptable one
    static const QString JsonDomain;      // the body could not be parsed

    // userInfo keys
    static const QString UrlKey;         // the request address (QUrl)
    static const QString StatusCodeKey;  // int
    static const QString ContentTypeKey; // the reply's MIME type
    static const QString DetailKey;      // the lower layer's own text
    // A picture held in memory for want of disk gave its room in the
    // budget of replies in memory up (int: why); asked again, it waits its
    // turn. To others, when all that held room waited; or as it
    // brought too little for the room it held while others waited.
    static const QString GaveWayKey;
    enum GaveWay : int { GaveWayToOthers = 1, GaveWayTooSlow = 2 };

    int code = 0;
    QString domain;
    QString description;
    QVariantMap userInfo;

    bool isCancelled() const { return domain == TransportDomain && code == Cancelled; }
    bool isTimeout() const { return domain == TransportDomain && code == TimedOut; }
    bool isTooLarge() const { return domain == ResponseDomain && code == ReplyTooLarge; }

    static HttpError transport(int code, const QUrl& url, const QString& detail = QString());
    static HttpError badStatus(int statusCode, const QUrl& url);
    static HttpError unacceptableContentType(const QString& mimeType, const QUrl& url);
    static HttpError jsonParse(const QString& detail, const QUrl& url);
    // A reply too large to be read whole.
    static HttpError replyTooLarge(const QString& detail, const QUrl& url);
};

} // namespace plat

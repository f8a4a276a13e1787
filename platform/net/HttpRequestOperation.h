#pragma once

#include "platform/net/HttpError.h"
#include "platform/net/HttpResponse.h"

#include <QNetworkRequest>
#include <QVariant>

#include <optional>

namespace plat {

// The outcome of judging one answer: a parsed value, or an error.
struct HttpResult {
    QVariant parsed;
    std::optional<HttpError> error;

    static HttpResult success(const QVariant& parsed = QVariant()) { return HttpResult{parsed, std::nullopt}; }
    static HttpResult failure(const HttpError& error) { return HttpResult{QVariant(), error}; }
};

// The plain operation: it judges an HTTP answer by its status only (200-299
// succeed) and hands on no parsed value; the body is in the response.
//
// An HttpClient makes one operation object per request from the factories
// registered on it (HttpClient::registerOperationClass); the first whose
// canProcessRequest() accepts the request runs it. Subclasses decide how an
// answer is judged and parsed. processResponse() runs on a worker thread, so
// it and everything it calls must only read the operation and the response.
class HttpRequestOperation {
public:
    virtual ~HttpRequestOperation();

    virtual bool canProcessRequest(const QNetworkRequest& request) const;
    virtual HttpResult processResponse(const HttpResponse& response) const;

    static bool isAcceptableStatus(int statusCode) { return statusCode >= 200 && statusCode <= 299; }
};

} // namespace plat

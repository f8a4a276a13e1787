/*
 * Accepts any request and judges its answer by the status alone: 204 succeeds with no parsed
 * value, while 304 becomes a badStatus error.
 */
#include "platform/net/HttpRequestOperation.h"

namespace plat {

HttpRequestOperation::~HttpRequestOperation() = default;

bool HttpRequestOperation::canProcessRequest(const QNetworkRequest&) const
{
    return true;
}

HttpResult HttpRequestOperation::processResponse(const HttpResponse& response) const
{
    if (!isAcceptableStatus(response.statusCode))
        return HttpResult::failure(HttpError::badStatus(response.statusCode, response.url));
    return HttpResult::success();
}

} // namespace plat

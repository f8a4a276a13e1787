#pragma once

#include "imkit/http/MQHttpRequset.h"
#include "platform/net/HttpError.h"

#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace plat {
class HttpClient;
}

// Runs the kit's requests to its HTTP server: each is tried up to its
// attempt limit, 1 s after each failure, and its finish block gets the JSON
// reply, or nothing after the last failed attempt. Attempt ends, retries,
// cancels and finish blocks all run on the facade's send-file queue.
class MQHttpRquestManager {
public:
    using Finish = std::function<void(const QString& url, const QVariant& reply)>;
    using Progress = MQHttpRequset::Progress;

    static MQHttpRquestManager* getInstance();

    // A form POST (no body fields when `postData` is empty).
    MQHttpRequsetPtr doRequestRawHttp(const QString& url, int maxRetryCount, const plat::FormFields& postData,
                                      Finish finish, Progress progress);
    // A multipart POST of the fields and one file part "filedata".
    MQHttpRequsetPtr doUploadFile(const QString& url, const QByteArray& data, const plat::FormFields& params,
                                  const QString& filename, Finish finish, Progress progress);
    // A GET whose body goes to `filename`; finish gets empty bytes.
    MQHttpRequsetPtr doDownloadFile(const QString& url, const QString& filename, Finish finish, Progress progress);

    void cancelRequestByToken(const MQHttpRequsetPtr& token, bool softCancel = false);

    void enqueueRawHttpRequest(const MQHttpRequsetPtr& request);
    void rawHttpRequestCompleted(const MQHttpRequsetPtr& request, const QVariant& response,
                                 const std::optional<plat::HttpError>& error);

private:
    MQHttpRquestManager();
    MQHttpRequsetPtr submit(const MQHttpRequsetPtr& request, const QString& url, Finish finish, Progress progress);

    std::unique_ptr<plat::HttpClient> client_;
};

#pragma once

#include "services/ServiceHttpClient.h"

#include <QVariant>

#include <functional>

// The news screens' client of the content server: form-encoded POSTs with
// JSON replies, a check of the reply's kind, and, when asked, the disk cache
// (FADiskCache): every good reply is kept under its key, and when a request
// fails the kept copy is handed to the success block instead.
class ZXHTTPClient : public ServiceHttpClient {
    Q_OBJECT
public:
    // The kind of reply a caller takes; another kind reaches it as nothing.
    enum class MatchClass { Dictionary, Array };
    using Success = std::function<void(const plat::HttpTaskPtr& operation, const QVariant& object)>;
    using Failure = std::function<void(const plat::HttpTaskPtr& operation, const plat::HttpError& error)>;

    static ZXHTTPClient& sharedClient();

    plat::HttpTaskPtr postPath(const QString& path, const plat::FormFields& parameters, Success success,
                               Failure failure, MatchClass match);
    // With `cache`, the key (the request's address when empty) names the
    // entry the reply is kept under and read back from.
    plat::HttpTaskPtr postPath(const QString& path, const plat::FormFields& parameters, Success success,
                               Failure failure, MatchClass match, bool cache, const QString& cacheKey);

private:
    ZXHTTPClient();
};

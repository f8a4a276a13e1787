#pragma once

#include "platform/net/HttpClient.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

// The multipart boundary every service upload uses (servers expect it).
inline constexpr char kMultipartBoundary[] = "7cd4a6d158c";

// What the service clients share: an HttpClient on a fixed base address with
// HuxJSONRequestOperation registered and "Accept: application/json", whose
// requests end in exactly one of two blocks on the main thread: success with
// the parsed reply (nil for an empty or one-blank body), or failure with the
// error. A request cancelled before its answer calls neither. Every form
// POST writes its parameters and then the request to the log.
class ServiceHttpClient : public plat::HttpClient {
    Q_OBJECT
public:
    using JSONSuccess = std::function<void(const QVariant& reply)>;
    using JSONFailure = std::function<void(const plat::HttpError& error)>;
    // The completion of the community and account clients: a success gives
    // only the reply, a failure only the error.
    using Completion = std::function<void(const QVariant& reply, const std::optional<plat::HttpError>& error)>;

    explicit ServiceHttpClient(const QString& baseUrl, QObject* parent = nullptr);
    // On the server address in effect at each request (a shared client
    // follows a change of the addresses).
    explicit ServiceHttpClient(QString (*baseUrl)(), QObject* parent = nullptr);

    plat::HttpTaskPtr postJSON(const QString& path, const plat::FormFields& fields, JSONSuccess success,
                               JSONFailure failure, const plat::HttpRequestOptions& options = {});
    plat::HttpTaskPtr postMultipartJSON(const QString& path, const plat::MultipartForm& form, JSONSuccess success,
                                        JSONFailure failure, const plat::HttpRequestOptions& options = {});
    plat::HttpTaskPtr getJSON(const QString& path, const plat::FormFields& query, JSONSuccess success,
                              JSONFailure failure, const plat::HttpRequestOptions& options = {});

    // The fields of a terminal command: `commandtype`, `origin` (the sign-in
    // state's unless one is given), `extend` (made from the sign-in state's
    // token, anew for every request), then the command's own fields.
    static plat::FormFields terminalCommand(const QString& commandtype, const plat::FormFields& own = {},
                                            const QString& origin = QString());

    // A multipart form with the service boundary and the fields as text parts.
    static plat::MultipartForm multipartForm(const plat::FormFields& fields = {});

    // The two blocks as one completion.
    static JSONSuccess successOf(const Completion& completion);
    static JSONFailure failureOf(const Completion& completion);

private:
    Success wrap(JSONSuccess success) const;
    Failure wrap(JSONFailure failure) const;
};

// Reads an upload's reply the way the upload screens expect it: JSON of any
// kind (a bare value too); a body that is empty or not JSON is an error.
class UploadReplyOperation : public plat::HttpRequestOperation {
public:
    plat::HttpResult processResponse(const plat::HttpResponse& response) const override;
};

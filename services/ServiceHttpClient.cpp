/*
 * Gives the service clients JSON requests with plain callbacks on top of plat::HttpClient.
 * postJSON, postMultipartJSON and getJSON log the address, pass the caller's two blocks through
 * wrap and hand over to the base class; wrap drops the response object and swallows cancellations.
 * The static helpers build the fields or form to send and split one completion into the two
 * blocks. UploadReplyOperation is a separate reply reader that a request can choose through its
 * options.
 */
#include "services/ServiceHttpClient.h"

#include "app/base/globinfo.h"
#include "services/HuxJSONRequestOperation.h"
#include "services/ReplyText.h"
#include "services/ServicesLog.h"

#include "platform/foundation/Values.h"
#include "platform/net/FormFields.h"

// Captures the function, not its result, so the address is worked out anew when the base class
// asks for it.
ServiceHttpClient::ServiceHttpClient(QString (*baseUrl)(), QObject* parent)
    : plat::HttpClient([baseUrl] { return QUrl(baseUrl()); }, parent)
{
    registerOperationClass([] { return std::make_unique<HuxJSONRequestOperation>(); });
    setDefaultHeader("Accept", "application/json");
}

ServiceHttpClient::ServiceHttpClient(const QString& baseUrl, QObject* parent) : plat::HttpClient(QUrl(baseUrl), parent)
{
    registerOperationClass([] { return std::make_unique<HuxJSONRequestOperation>(); });
    setDefaultHeader("Accept", "application/json");
}

plat::HttpClient::Success ServiceHttpClient::wrap(JSONSuccess success) const
{
    // An empty block is allowed here and in the failure wrapper; without the test, calling an
    // empty std::function would throw.
    return [success = std::move(success)](const plat::HttpResponse&, const QVariant& parsed) {
        if (success)
            success(parsed);
    };
}

plat::HttpClient::Failure ServiceHttpClient::wrap(JSONFailure failure) const
{
    return [failure = std::move(failure)](const plat::HttpResponse&, const plat::HttpError& error) {
        // Tested before the log line, so a cancelled request leaves no "request failed" entry and
        // the caller hears nothing.
        if (error.isCancelled())
            return;
        qCInfo(lcServices).noquote() << "request failed:" << error.code << error.domain << error.description;
        if (failure)
            failure(error);
    };
}

plat::HttpTaskPtr ServiceHttpClient::postJSON(const QString& path, const plat::FormFields& fields, JSONSuccess success,
                                              JSONFailure failure, const plat::HttpRequestOptions& options)
{
    // "extend" carries the sign-in token, encrypted: as secret as the token.
    qCInfo(lcServices).noquote() << "parameters=" << plat::formFieldsForLog(fields, {QStringLiteral("extend")});
    qCInfo(lcServices).noquote() << "POST" << plat::addressForLog(urlForPath(path));
    return postForm(path, fields, wrap(std::move(success)), wrap(std::move(failure)), options);
}

plat::HttpTaskPtr ServiceHttpClient::postMultipartJSON(const QString& path, const plat::MultipartForm& form,
                                                       JSONSuccess success, JSONFailure failure,
                                                       const plat::HttpRequestOptions& options)
{
    qCInfo(lcServices).noquote() << "POST multipart" << plat::addressForLog(urlForPath(path));
    return postMultipart(path, form, wrap(std::move(success)), wrap(std::move(failure)), options);
}

plat::HttpTaskPtr ServiceHttpClient::getJSON(const QString& path, const plat::FormFields& query, JSONSuccess success,
                                             JSONFailure failure, const plat::HttpRequestOptions& options)
{
    // Logs the address made from the path alone; the query fields are not part of this line.
    qCInfo(lcServices).noquote() << "GET" << plat::addressForLog(urlForPath(path));
    return get(path, query, wrap(std::move(success)), wrap(std::move(failure)), options);
}

plat::FormFields ServiceHttpClient::terminalCommand(const QString& commandtype, const plat::FormFields& own,
                                                    const QString& origin)
{
    const globinfo& signIn = globinfo::getInstance();
    // Only a null origin falls back to the sign-in state's; an empty, non-null one is sent as it
    // is. The command's own fields follow these three.
    plat::FormFields fields{
        {QStringLiteral("commandtype"), commandtype},
        {QStringLiteral("origin"), origin.isNull() ? signIn.origin() : origin},
        {QStringLiteral("extend"), signIn.getextend()},
    };
    fields += own;
    return fields;
}

plat::MultipartForm ServiceHttpClient::multipartForm(const plat::FormFields& fields)
{
    plat::MultipartForm form(kMultipartBoundary);
    for (const auto& [name, value] : fields)
        form.addField(name, value);
    return form;
}

ServiceHttpClient::JSONSuccess ServiceHttpClient::successOf(const Completion& completion)
{
    // Holds its own copy of the completion. The same completion can go to successOf and failureOf,
    // because a request ends in one block at most.
    return [completion](const QVariant& reply) {
        if (completion)
            completion(reply, std::nullopt);
    };
}

ServiceHttpClient::JSONFailure ServiceHttpClient::failureOf(const Completion& completion)
{
    return [completion](const plat::HttpError& error) {
        if (completion)
            completion(QVariant(), error);
    };
}

plat::HttpResult UploadReplyOperation::processResponse(const plat::HttpResponse& response) const
{
    // The status is judged first, so an error page with a bad status is reported as that status
    // and not as broken JSON.
    if (!isAcceptableStatus(response.statusCode))
        return plat::HttpResult::failure(plat::HttpError::badStatus(response.statusCode, response.url));
    // A body of blanks or line ends alone counts as empty and gets its own message instead of a
    // parser error.
    if (response.body.trimmed().isEmpty())
        return plat::HttpResult::failure(plat::HttpError::jsonParse(QStringLiteral("empty reply"), response.url));
    return plat::JSONRequestOperation::parseJson(ReplyText::bodyText(response).toUtf8(), true, response.url);
}

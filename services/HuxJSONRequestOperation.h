#pragma once

#include "platform/net/JSONRequestOperation.h"

#include <QSet>
#include <QString>

// The JSON reply operation of every service client: it runs each request
// whose "Accept" names one of its content types (or whose path ends in
// ".json"), judges the answer on the one processing thread of the HTTP
// client, and the client then calls exactly one block on the main thread.
//
// An answer fails when its status is outside 200-299, when it has a body of
// a content type other than acceptableContentTypes() (no content type counts
// as "application/octet-stream"), when its body is not a JSON object or
// array, or when it is an object whose `result` reads as -10000 (the
// service's own "request refused", whatever the HTTP status); that failure
// carries the error ResultRefused with the reply's `desc` as description.
//
// Otherwise it succeeds with the parsed reply; an empty body and a body of
// one blank succeed with no reply. The body is read in the charset the reply
// names; with none, as UTF-8 in which stray bytes read as Latin-1 letters.
// Some servers write two objects back to back ({...,"desc":"x"}{...}): when
// the whole body does not parse, the part up to the first `"}{"` is tried.
class HuxJSONRequestOperation : public plat::JSONRequestOperation {
public:
    static constexpr int ResultRefused = -10000;
    static const QString ErrorDomain; // domain of the ResultRefused error

    HuxJSONRequestOperation();

    // "application/json", "text/json", "text/javascript", "text/plain".
    static QSet<QString> acceptableContentTypes();

    plat::HttpResult processResponse(const plat::HttpResponse& response) const override;

    // The body's reading as a reply: the parsed JSON, nothing for an empty or
    // one-blank body, or the parse error. Status and content type are not
    // looked at.
    static plat::HttpResult responseJSON(const plat::HttpResponse& response);

    // The error of a reply whose `result` reads as -10000; none for any other
    // value (a reply that is no object, or whose `result` is neither a number
    // nor a text, is not refused).
    static std::optional<plat::HttpError> refusal(const QVariant& reply, const QUrl& url = QUrl());
};

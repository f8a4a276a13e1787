#pragma once

#include "platform/net/HttpRequestOperation.h"
#include "platform/net/ReplyLimits.h"

#include <QSet>
#include <QString>

namespace plat {

// The JSON reply operation: an answer succeeds when its status is 200-299,
// its content type is acceptable (a body-less answer needs none) and its body
// parses as JSON. The body is read in the charset the Content-Type names,
// UTF-8 when it names none (JSON's own encoding). An empty body succeeds with
// no value (an invalid QVariant).
//
// Values come out as the platform's dynamic values: objects as QVariantMap,
// arrays as QVariantList, JSON null as a null QVariant (std::nullptr_t),
// numbers without fraction as qlonglong, others as double.
//
// Client subclasses widen what is accepted, or add their own rules, in a
// subclass: setAcceptableContentTypes() in its constructor, preprocessBody()
// to mend a body before parsing, validateParsed() to turn a parsed reply into
// a failure. Those hooks run on the processing thread.
class JSONRequestOperation : public HttpRequestOperation {
public:
    JSONRequestOperation();

    static QSet<QString> defaultAcceptableContentTypes(); // application/json, text/json, text/javascript

    QSet<QString> acceptableContentTypes() const { return acceptableContentTypes_; }
    void setAcceptableContentTypes(const QSet<QString>& types);

    // Whether a bare scalar ("5", "null", "\"x\"") is a valid reply; yes by default.
    bool allowsFragments() const { return allowsFragments_; }
    void setAllowsFragments(bool allow) { allowsFragments_ = allow; }

    // Runs the request when its path ends in ".json" or its Accept header
    // names one of the acceptable types.
    bool canProcessRequest(const QNetworkRequest& request) const override;
    HttpResult processResponse(const HttpResponse& response) const override;

    // What a reply may hold at most: a phone screen shows a few dozen rows,
    // and building a reply far past that whole would freeze the app and eat
    // its memory. A longer text, or a list anywhere in it with more entries,
    // is refused whole (HttpError::replyTooLarge) before it is built.
    static constexpr qsizetype MaxReplyBytes = ReplyLimits::ReplyBytes;
    static constexpr qsizetype MaxListEntries = 10000;

    // Parses UTF-8 JSON text into dynamic values, within the bounds above.
    static HttpResult parseJson(const QByteArray& utf8, bool allowFragments, const QUrl& url = QUrl());

protected:
    // The body as UTF-8 text, before parsing; returning an empty array means
    // "no reply" (success without a value).
    virtual QByteArray preprocessBody(const QByteArray& utf8Body, const HttpResponse& response) const;
    // A parsed reply that the caller must see as a failure gets an error here.
    virtual std::optional<HttpError> validateParsed(const QVariant& parsed, const HttpResponse& response) const;

private:
    QSet<QString> acceptableContentTypes_;
    bool allowsFragments_ = true;
};

} // namespace plat

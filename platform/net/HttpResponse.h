#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

namespace plat {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// First value of a header, names compared without case; empty when absent.
QByteArray headerValue(const HttpHeaders& headers, const QByteArray& name);

// What came back for one request: empty (status 0) when the transfer failed
// before any answer.
struct HttpResponse {
    QUrl url; // the address that answered (after redirects)
    int statusCode = 0;
    HttpHeaders headers;
    QByteArray body;

    // First value of a header (headerValue).
    QByteArray header(const QByteArray& name) const { return headerValue(headers, name); }
    // The Content-Type's type/subtype in lower case; empty when none was sent.
    QString mimeType() const;
    // The Content-Type's charset parameter, lower case; empty when none was named.
    QString charset() const;
};

} // namespace plat

#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

namespace plat {

// Request fields in the order they were given: servers and logs see them in
// that order, so a form is a list of pairs, never a map.
using FormFields = QList<QPair<QString, QVariant>>;

// The text a field value travels as: its loose description (plat::description:
// texts as they are, numbers in decimal, booleans as "1"/"0"), except that
// nil and null travel as the empty text and bytes as they are.
QByteArray formValueBytes(const QVariant& value);

// Percent-escapes every byte of the UTF-8 text outside the unreserved set
// (letters, digits, "-", ".", "_", "~"), so "+", "&", "=", "?", "%" and
// blanks (as "%20") decode the same in every form parser.
QByteArray percentEscaped(const QByteArray& utf8);

// name=value pairs joined by "&", in field order (an
// application/x-www-form-urlencoded body or a query text without "?").
QByteArray encodeFormFields(const FormFields& fields);

// The fields as a log line shows them: "name = value" joined by "; ", in
// field order, with the value of every secret field masked as "***". Logs
// end up where other programs read them, so what signs the user in or
// vouches for a request stays out: a field is secret when its name (in any
// case) holds "password", "passwd", "pwd", "token" or "secret", ends in
// "key", is "sig", "sign" or "signature" or ends in one of them after "_",
// or is one of `alsoSecret` (a service's own name for such a field).
QString formFieldsForLog(const FormFields& fields, const QStringList& alsoSecret = {});

// A reply as a log line shows it: its description (plat::description), with
// the value of every secret key of its dictionaries, at any depth, masked as
// "***", by the same names as formFieldsForLog.
QString replyForLog(const QVariant& reply, const QStringList& alsoSecret = {});

// An address as a log line shows it: the value of every secret field of its
// query masked as "***", by the same names as formFieldsForLog.
QString addressForLog(const QUrl& url, const QStringList& alsoSecret = {});

// The fields in ascending order of their names ignoring case: names compared
// by their lower-case form, then as written (so "Aid" comes before "aid"),
// the original order kept between equal names. Some servers take fields in
// that order.
FormFields sortedIgnoringCase(FormFields fields);

} // namespace plat

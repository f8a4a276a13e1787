#pragma once

#include <QString>
#include <QUrl>

namespace plat {

// The address a text names, read as the phone's address parser reads it:
// the whole text must be a well-formed address (RFC 3986) in ASCII, with any
// other character percent-encoded. Anything else, a blank, a Chinese
// character or a lone "%" for instance, names no address: the answer is an
// empty QUrl. Relative addresses ("news/1.html") are addresses too.
QUrl URLWithString(const QString& text);

// Whether the address is a web page's (http or https, in any case).
bool isWebAddress(const QUrl& url);

// Whether the address's scheme is a standard one, of the web, the system or
// the desktop (http, mailto, tel, sms, file, ftp, data, javascript, about,
// blob, ...), in any case, rather than an installed app's own. An address
// without a scheme counts as standard: it names no app.
bool hasStandardScheme(const QUrl& url);

// Whether `name` may be used as a file's name inside a folder the app
// chooses: not empty, not "." or "..", without "/", "\\" or NUL. Names
// taken from received addresses must pass this before they become paths, or
// "..%2F.." would reach outside the folder.
bool isSafeFileName(const QString& name);

// The last part of the address's path, decoded, when it is a safe file name;
// empty otherwise.
QString safeLastPathComponent(const QUrl& url);

} // namespace plat

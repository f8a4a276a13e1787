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

} // namespace plat

#pragma once

#include "platform/net/HttpResponse.h"

#include <QByteArray>
#include <QString>

// Reading reply bodies as text.
class ReplyText {
public:
    // UTF-8, except that a byte which does not start a valid UTF-8 sequence
    // is read as its Latin-1 letter. Chinese written in UTF-8 arrives intact,
    // and a body in a single-byte encoding still reads as text.
    static QString decodeUtf8WithLatin1Fallback(const QByteArray& bytes);

    // The body in the charset its Content-Type names; with no charset (or
    // one that is not known) as decodeUtf8WithLatin1Fallback reads it.
    static QString bodyText(const plat::HttpResponse& response);
};

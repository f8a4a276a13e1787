/*
 * Looks up headers by name and takes the Content-Type value apart.
 */
#include "platform/net/HttpResponse.h"

namespace plat {

QByteArray headerValue(const HttpHeaders& headers, const QByteArray& name)
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QString HttpResponse::mimeType() const
{
    const QByteArray type = header("Content-Type");
    const int semicolon = type.indexOf(';');
    // "Text/HTML; charset=UTF-8" gives "text/html"; without a semicolon the whole value is used.
    return QString::fromLatin1(semicolon < 0 ? type : type.left(semicolon)).trimmed().toLower();
}

QString HttpResponse::charset() const
{
    const QList<QByteArray> pieces = header("Content-Type").split(';');
    // Piece 0 is the type itself, so parameters start at 1.
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QByteArray piece = pieces[i].trimmed();
        const int equals = piece.indexOf('=');
        if (equals < 0 || piece.left(equals).trimmed().toLower() != "charset")
            continue;
        QByteArray value = piece.mid(equals + 1).trimmed();
        // The size check keeps a lone quote, which both starts and ends the value, from reaching
        // mid() with a length of -1.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return QString::fromLatin1(value).toLower();
    }
    return {};
}

} // namespace plat

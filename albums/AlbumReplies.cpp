/*
 * Turns loosely typed service replies into text and dictionaries, falling back to empty values
 * where the type does not fit. It also logs replies and failures, and encodes pictures in memory
 * for sending.
 */
#include "AlbumReplies.h"

#include "AlbumsLog.h"

#include <QBuffer>

namespace albumreply {

QString valueText(const QVariantMap& map, const char* key)
{
    const QVariant value = map.value(QString::fromLatin1(key));
    return plat::isNil(value) || plat::isNull(value) ? QString() : plat::stringValue(value);
}

QVariantMap dictionary(const QVariant& reply)
{
    return plat::isDictionary(reply) ? reply.toMap() : QVariantMap();
}

void logReply(const char* logLabel, const QVariant& reply)
{
    qCInfo(lcAlbums).noquote() << logLabel << plat::description(reply);
}

ServiceHttpClient::JSONFailure reportFailure(const char* logLabel, ServiceHttpClient::JSONFailure failure)
{
    // The label is kept as a bare pointer, so it must outlive the request; a string literal does.
    return [logLabel, failure = std::move(failure)](const plat::HttpError& error) {
        qCWarning(lcAlbums).noquote() << logLabel << error.description;
        if (failure)
            failure(error);
    };
}

QByteArray jpeg(const QImage& image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return bytes;
}

} // namespace albumreply

/*
 * Builds the requests of the second album stack and turns the JSON answers into text records. The
 * plain commands pass their fields through `withOriginAndExtend` and then `post`, which hooks up
 * the two callbacks; the upload carries a file, so it fills a multipart form itself and adds the
 * same two fields there. Account values come from the user defaults at the moment of the call, so
 * a changed login shows in the next request. `orientationOfFile` and `fixOrientation` belong
 * together: the first names how a picture lies, the second undoes it before the upload.
 */
#include "AlbumClient.h"

#include "albums/AlbumReplies.h"

#include "app/base/ServerConstants.h"
#include "app/base/ZELKEncrypt.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Values.h"

#include <QImageIOHandler>
#include <QImageReader>
#include <QTransform>

namespace {

using albumreply::itemsOf;
using albumreply::jpeg;
using albumreply::valueText;

QString userDefault(const char* key)
{
    return plat::UserDefaults::standard().stringForKey(QString::fromLatin1(key));
}

// All commands go to this one path; the `commandtype` field is what tells them apart.
const QString kTerminal = QStringLiteral("/") + QLatin1String(kTerminalPath);

} // namespace

AlbumInfo AlbumInfo::fromDict(const QVariantMap& e)
{
    // The values fill the struct by position, so their order has to follow the field order in the
    // header. All fields are texts, so two swapped entries would still compile and quietly
    // exchange, say, `uid` and `name`. The same holds for the two records below.
    return {valueText(e, "aid"),         valueText(e, "url"),         valueText(e, "uid"), valueText(e, "name"),
            valueText(e, "create_time"), valueText(e, "description"), valueText(e, "size")};
}

AlbumDetailInfo AlbumDetailInfo::fromDict(const QVariantMap& e)
{
    return {valueText(e, "aid"),           valueText(e, "pid"),       valueText(e, "uid"),     valueText(e, "url_tiny"),
            valueText(e, "url_head"),      valueText(e, "url_large"), valueText(e, "caption"), valueText(e, "time"),
            valueText(e, "comment_count"), valueText(e, "source")};
}

AlbumCommentInfo AlbumCommentInfo::fromDict(const QVariantMap& e)
{
    return {valueText(e, "username"), valueText(e, "comment_id"), valueText(e, "time"),
            valueText(e, "text"),     valueText(e, "source"),     valueText(e, "userimage")};
}

AlbumList AlbumList::fromDict(const QVariantMap& reply)
{
    // `result` stays a text here, which is why the screens compare it with "1" and not with a
    // number.
    return {valueText(reply, "result"), valueText(reply, "desc"), itemsOf<AlbumInfo>(reply)};
}

AlbumDetailList AlbumDetailList::fromDict(const QVariantMap& reply)
{
    return {valueText(reply, "result"), valueText(reply, "desc"), itemsOf<AlbumDetailInfo>(reply)};
}

AlbumCommentList AlbumCommentList::fromDict(const QVariantMap& reply)
{
    return {valueText(reply, "result"), valueText(reply, "desc"), itemsOf<AlbumCommentInfo>(reply)};
}

AlbumClient& AlbumClient::sharedClient()
{
    // Made at the first call and deliberately held by a pointer that is not deleted, so no
    // destructor runs during program exit. The language makes the initialisation of a local static
    // run once even if two threads arrive together.
    static AlbumClient* const instance = new AlbumClient();
    return *instance;
}

AlbumClient::AlbumClient() : ServiceHttpClient(&ServerConstants::terminalBaseURL) {}

// Takes the fields by value, so a caller can pass a braced list and have the two common entries
// appended to that copy, after the command's own.
plat::FormFields AlbumClient::withOriginAndExtend(plat::FormFields fields)
{
    fields.append({QStringLiteral("origin"), QString::fromLatin1(kFixedOrigin)});
    // Computed again for each request, so a token stored since the last call is picked up without
    // resetting the client.
    fields.append({QStringLiteral("extend"), ZELKEncrypt::extendDES(userDefault("accessToken"))});
    return fields;
}

// Wraps both callbacks and sends the fields; `Record` decides which record type the success
// callback gets. A null label stands for a reply that is not to be logged. The body sits in this
// source file because the methods below are its callers; a call from another source file would
// find no definition to instantiate.
template <typename Record>
void AlbumClient::post(const plat::FormFields& fields, Success<Record> success, Failure failure, bool logReply)
{
    postJSON(kTerminal, fields, albumreply::deliver(std::move(success), logReply ? "result =" : nullptr),
             albumreply::reportFailure("send sms error,reason =", std::move(failure)));
}

void AlbumClient::getalbums(const QString& msgid, const QString& pageSize, const QString& clazzId,
                            Success<AlbumList> success, Failure failure)
{
    post<AlbumList>(withOriginAndExtend({{QStringLiteral("msgid"), msgid},
                                         {QStringLiteral("page_size"), pageSize},
                                         {QStringLiteral("clazz_id"), clazzId},
                                         {QStringLiteral("commandtype"), QStringLiteral("getalbums")}}),
                    std::move(success), std::move(failure), false);
}

// `msgid` is the paging cursor: the grid screen sends "0" for the first page and the `pid` of its
// last photo for the next. That screen leaves `pids` empty.
void AlbumClient::getalbumdetail(const QString& msgid, const QString& pageSize, const QString& clazzId,
                                 const QString& aid, const QString& pids, Success<AlbumDetailList> success,
                                 Failure failure)
{
    post<AlbumDetailList>(withOriginAndExtend({{QStringLiteral("msgid"), msgid},
                                               {QStringLiteral("page_size"), pageSize},
                                               {QStringLiteral("clazz_id"), clazzId},
                                               {QStringLiteral("aid"), aid},
                                               {QStringLiteral("pids"), pids},
                                               {QStringLiteral("commandtype"), QStringLiteral("getalbumsdetail")}}),
                          std::move(success), std::move(failure), true);
}

// Class, user name and user id come from the user defaults, so the caller gives just the name; in
// `getalbums` the class is an argument instead.
void AlbumClient::addAlbum(const QString& albumName, Success<ResultMsg> success, Failure failure)
{
    post<ResultMsg>(withOriginAndExtend({{QStringLiteral("album_name"), albumName},
                                         {QStringLiteral("clazz_id"), userDefault("classid")},
                                         {QStringLiteral("username"), userDefault("userName")},
                                         {QStringLiteral("user_id"), userDefault("id")},
                                         {QStringLiteral("sendorigin"), QStringLiteral("I01")},
                                         {QStringLiteral("commandtype"), QStringLiteral("addclazzalbum")}}),
                    std::move(success), std::move(failure), true);
}

void AlbumClient::addalbumcomment(const QString& photoId, const QString& content, Success<ResultMsg> success,
                                  Failure failure)
{
    post<ResultMsg>(withOriginAndExtend({{QStringLiteral("photo_id"), photoId},
                                         {QStringLiteral("content"), content},
                                         {QStringLiteral("username"), userDefault("userName")},
                                         {QStringLiteral("sendorigin"), QStringLiteral("I01")},
                                         {QStringLiteral("commandtype"), QStringLiteral("addalbumcomment")}}),
                    std::move(success), std::move(failure), true);
}

// Pages like the photo list, but the cursor is the `comment_id` of the last comment held, with "0"
// for the first page.
void AlbumClient::albumcommentlist(const QString& aid, const QString& photoId, const QString& msgid,
                                   const QString& pageSize, Success<AlbumCommentList> success, Failure failure)
{
    post<AlbumCommentList>(withOriginAndExtend({{QStringLiteral("photo_id"), photoId},
                                                {QStringLiteral("aid"), aid},
                                                {QStringLiteral("msgid"), msgid},
                                                {QStringLiteral("page_size"), pageSize},
                                                {QStringLiteral("commandtype"), QStringLiteral("getalbumcomment")}}),
                           std::move(success), std::move(failure), true);
}

void AlbumClient::uploadPic(const QImage& image, ImageOrientation orientation, const QString& caption,
                            const QString& aid, const QString& clazzId, const QString& username,
                            Success<ResultMsg> success, Failure failure)
{
    // The picture goes through JPEG twice at quality 20: packed and decoded here, then turned
    // upright and packed again for sending. If the first result cannot be decoded, `once` is null
    // and the picture as given is used, so the upload does not end up with an empty image.
    const QImage once = QImage::fromData(jpeg(image, 20), "JPEG");
    const QByteArray data = jpeg(fixOrientation(once.isNull() ? image : once, orientation), 20);
    // The `extend` and `origin` entries are written out by hand here, so a change in
    // `withOriginAndExtend` has to be repeated in this list.
    plat::MultipartForm form = multipartForm({
        {QStringLiteral("caption"), caption},
        {QStringLiteral("aid"), aid},
        {QStringLiteral("clazz_id"), clazzId},
        {QStringLiteral("username"), username},
        {QStringLiteral("sendorigin"), QStringLiteral("I01")},
        {QStringLiteral("commandtype"), QStringLiteral("send_photo")},
        {QStringLiteral("extend"), ZELKEncrypt::extendDES(userDefault("accessToken"))},
        {QStringLiteral("origin"), QString::fromLatin1(kFixedOrigin)},
    });
    // The fixed name and type fit whatever the source was, since `data` has just been encoded as
    // JPEG.
    form.addFile(QStringLiteral("fileupload"), QStringLiteral("pic.jpg"), QStringLiteral("image/jpg"), data);
    postMultipartJSON(kTerminal, form, albumreply::deliver(std::move(success), "data1 ="),
                      albumreply::reportFailure("send sms error,reason =", std::move(failure)));
}

QImage AlbumClient::fixOrientation(const QImage& image, ImageOrientation orientation)
{
    // The turn (and mirror) that brings the recorded pixels upright.
    switch (orientation) {
    case ImageOrientation::Up:
        return image;
    case ImageOrientation::Down:
        // Qt turns clockwise for positive angles, as y grows downwards. With 90 degrees a 400x300
        // picture becomes 300x400 and its top left corner moves to the top right.
        return image.transformed(QTransform().rotate(180));
    case ImageOrientation::Left:
        return image.transformed(QTransform().rotate(270));
    case ImageOrientation::Right:
        return image.transformed(QTransform().rotate(90));
    case ImageOrientation::UpMirrored:
        return image.mirrored(true, false);
    case ImageOrientation::DownMirrored:
        return image.mirrored(false, true);
    case ImageOrientation::LeftMirrored:
        // The mirroring has to come before the turn. Turning by 270 first and mirroring afterwards
        // would give the result of the `RightMirrored` case.
        return image.mirrored(true, false).transformed(QTransform().rotate(270));
    case ImageOrientation::RightMirrored:
        return image.mirrored(true, false).transformed(QTransform().rotate(90));
    }
    // The eight cases all return, so this is reached just for a number outside the enumerators,
    // and the picture then stays as it is.
    return image;
}

ImageOrientation AlbumClient::orientationOfFile(const QString& path)
{
    QImageReader reader(path);
    using T = QImageIOHandler::Transformation;
    // `transformation()` returns a flags type, so it is converted to an int for the switch. A file
    // without a recorded orientation, or one that cannot be read, reports no transformation and
    // ends in the default case as `Up`.
    switch (int(reader.transformation())) {
    case T::TransformationMirror:
        return ImageOrientation::UpMirrored;
    case T::TransformationRotate180:
        return ImageOrientation::Down;
    case T::TransformationFlip:
        return ImageOrientation::DownMirrored;
    // Qt names this as a flip and then 90 degrees, while `fixOrientation` mirrors and then turns
    // by 270. Both are the same step: apart from the shift back into view, each sends the point
    // (x, y) to (y, x).
    case T::TransformationFlipAndRotate90:
        return ImageOrientation::LeftMirrored;
    case T::TransformationRotate90:
        return ImageOrientation::Right;
    case T::TransformationMirrorAndRotate90:
        return ImageOrientation::RightMirrored;
    case T::TransformationRotate270:
        return ImageOrientation::Left;
    default:
        return ImageOrientation::Up;
    }
}

/*
 * Sends class album commands to one terminal address and turns the replies into records of text
 * fields. Each command lists its own fields, commandFields adds the shared ones and sorts them,
 * and post or upload hands them to the inherited HTTP client together with the success and failure
 * callbacks. The class id, user name and `extend` are read from globinfo when the command is
 * called, so they must be set by then. makeProfileimagePath stands apart: it only builds a path
 * and sends nothing.
 */
#include "AlbumClient_sq.h"

#include "albums/AlbumReplies.h"

#include "app/base/ServerConstants.h"
#include "app/base/globinfo.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Values.h"

#include <QUrl>

namespace {

using albumreply::jpeg;
using albumreply::valueText;

QString pageSize(int page)
{
    // A later page asks for a longer list, not for the next slice: page 1 gives 15, page 2 gives
    // 30 and page 3 gives 45. Pages count from 1, as page 0 would ask for 0 entries.
    return QString::number(15 * page);
}

const QString kTerminal = QStringLiteral("/") + QLatin1String(kTerminalPath);

// Every command also carries the app's origin and the user's `extend`, and goes
// out in ascending key order ignoring case.
plat::FormFields commandFields(plat::FormFields fields)
{
    fields.append({QStringLiteral("origin"), QString::fromLatin1(kFixedOrigin)});
    fields.append({QStringLiteral("extend"), globinfo::getInstance().getextend()});
    // Sorting comes last so that the two shared fields take their places too: getalbums goes out
    // as clazz_id, commandtype, extend, msgid, origin, page_size.
    return plat::sortedIgnoringCase(std::move(fields));
}

} // namespace

AlbumInfo_sq AlbumInfo_sq::fromDict(const QVariantMap& e)
{
    // The values fill the members by position, so this order must match the struct's declaration.
    // They all come from valueText, so the compiler would not notice two that are swapped.
    return {valueText(e, "aid"),           valueText(e, "url"),         valueText(e, "uid"),      valueText(e, "name"),
            valueText(e, "create_time"),   valueText(e, "upload_time"), valueText(e, "location"), valueText(e, "size"),
            valueText(e, "comment_count"), valueText(e, "description")};
}

AlbumDetailInfo_sq AlbumDetailInfo_sq::fromDict(const QVariantMap& e)
{
    // Filled by name, so the order here is free, unlike in the records built from a braced list.
    AlbumDetailInfo_sq d;
    d.aid = valueText(e, "aid");
    d.caption = valueText(e, "caption");
    d.comment_count = valueText(e, "comment_count");
    d.pid = valueText(e, "pid");
    d.time = valueText(e, "time");
    d.uid = valueText(e, "uid");
    d.url_head = valueText(e, "url_head");
    d.url_large = valueText(e, "url_large");
    d.url_tiny = valueText(e, "url_tiny");
    d.source = valueText(e, "source");
    return d;
}

AlbumCommentInfo_sq AlbumCommentInfo_sq::fromDict(const QVariantMap& e)
{
    return {valueText(e, "comment_id"), valueText(e, "source"),    valueText(e, "text"),    valueText(e, "time"),
            valueText(e, "userid"),     valueText(e, "userimage"), valueText(e, "username")};
}

template <typename Item>
AlbumListOf_sq<Item> AlbumListOf_sq<Item>::fromDict(const QVariantMap& reply)
{
    AlbumListOf_sq<Item> list;
    // The result is copied as text and not judged here; the items are read whatever it says.
    list.result = valueText(reply, "result");
    list.desc = valueText(reply, "desc");
    list.albumList = albumreply::itemsOf<Item>(reply);
    return list;
}

// The template's body is in this source file, so other files can link only the versions
// instantiated here. A new item type needs its own line.
template struct AlbumListOf_sq<AlbumInfo_sq>;
template struct AlbumListOf_sq<AlbumDetailInfo_sq>;
template struct AlbumListOf_sq<AlbumCommentInfo_sq>;

IMUploadResult_sq IMUploadResult_sq::fromDict(const QVariantMap& reply)
{
    return {valueText(reply, "result"), valueText(reply, "desc")};
}

AlbumClient_sq& AlbumClient_sq::sharedClient()
{
    // Created at the first call and not deleted, so the client stays valid for code that still
    // runs while the program shuts down.
    static AlbumClient_sq* const instance = new AlbumClient_sq();
    return *instance;
}

AlbumClient_sq::AlbumClient_sq() : ServiceHttpClient(&ServerConstants::terminalBaseURL) {}

// Callers name Record explicitly; it sets which type the success callback receives. Both callbacks
// are moved on, so they can't be used here after the call.
template <typename Record>
void AlbumClient_sq::post(plat::FormFields fields, Success<Record> success, Failure failure)
{
    postJSON(kTerminal, commandFields(std::move(fields)), albumreply::deliver(std::move(success)),
             albumreply::reportFailure("space album request failed:", std::move(failure)));
}

template <typename Record>
void AlbumClient_sq::upload(plat::FormFields fields, const QString& fileName, const QString& type,
                            const QByteArray& data, Success<Record> success, Failure failure)
{
    plat::MultipartForm form = multipartForm(commandFields(std::move(fields)));
    // The file part is added after the sorted fields and takes no part in the sorting. Its part
    // name is the same for each upload; only the file name, type and bytes differ.
    form.addFile(QStringLiteral("fileupload"), fileName, type, data);
    postMultipartJSON(kTerminal, form, albumreply::deliver(std::move(success)),
                      albumreply::reportFailure("space album upload failed:", std::move(failure)));
}

void AlbumClient_sq::getalbums(int page, Success<AlbumList_sq> success, Failure failure)
{
    const globinfo& info = globinfo::getInstance();
    post<AlbumList_sq>({{QStringLiteral("commandtype"), QStringLiteral("getalbums")},
                        {QStringLiteral("msgid"), QStringLiteral("0")},
                        {QStringLiteral("page_size"), pageSize(page)},
                        {QStringLiteral("clazz_id"), info.classid()}},
                       std::move(success), std::move(failure));
}

void AlbumClient_sq::getalbumDetail(int page, const QString& aid, const QString& pids,
                                    Success<AlbumDetailList_sq> success, Failure failure)
{
    const globinfo& info = globinfo::getInstance();
    post<AlbumDetailList_sq>({{QStringLiteral("commandtype"), QStringLiteral("getalbumsdetail")},
                              {QStringLiteral("aid"), aid},
                              {QStringLiteral("pids"), pids},
                              {QStringLiteral("msgid"), QStringLiteral("0")},
                              {QStringLiteral("page_size"), pageSize(page)},
                              {QStringLiteral("clazz_id"), info.classid()}},
                             std::move(success), std::move(failure));
}

void AlbumClient_sq::addalbumcomment(const QString& photoId, const QString& content, Success<ResultMsg> success,
                                     Failure failure)
{
    const globinfo& info = globinfo::getInstance();
    post<ResultMsg>({{QStringLiteral("commandtype"), QStringLiteral("addalbumcomment")},
                     {QStringLiteral("photo_id"), photoId},
                     {QStringLiteral("content"), content},
                     {QStringLiteral("username"), info.name()},
                     {QStringLiteral("sendorigin"), QStringLiteral("a03")}},
                    std::move(success), std::move(failure));
}

void AlbumClient_sq::albumcommentlist(int page, const QString& photoId, qint64 msgId,
                                      Success<AlbumCommentList_sq> success, Failure failure)
{
    // The album id is no parameter: it comes from the user defaults under "aid". It must be stored
    // there before this call, or the request carries the id of an earlier album or none. msgId is
    // the caller's, while the album lists send a fixed 0.
    post<AlbumCommentList_sq>({{QStringLiteral("commandtype"), QStringLiteral("getalbumcomment")},
                               {QStringLiteral("aid"), plat::UserDefaults::standard().stringForKey("aid")},
                               {QStringLiteral("msgid"), QString::number(msgId)},
                               {QStringLiteral("page_size"), pageSize(page)},
                               {QStringLiteral("photo_id"), photoId}},
                              std::move(success), std::move(failure));
}

void AlbumClient_sq::uploadPic(const QImage& image, ImageOrientation orientation, const QString& caption,
                               const QString& albumId, Success<IMUploadResult_sq> success, Failure failure)
{
    const globinfo& info = globinfo::getInstance();
    // The orientation is not among the fields sent, so fixOrientation has to work it into the
    // picture before jpeg makes the bytes.
    upload<IMUploadResult_sq>({{QStringLiteral("commandtype"), QStringLiteral("send_photo")},
                               {QStringLiteral("caption"), caption},
                               {QStringLiteral("aid"), albumId},
                               {QStringLiteral("clazz_id"), info.classid()},
                               {QStringLiteral("username"), info.name()},
                               {QStringLiteral("sendorigin"), QStringLiteral("a03")}},
                              QStringLiteral("upload.jpg"), QStringLiteral("image/jpg"),
                              jpeg(fixOrientation(image, orientation), 10), std::move(success), std::move(failure));
}

void AlbumClient_sq::profileimage(const QImage& image, ImageOrientation orientation, Success<ResultMsg> success,
                                  Failure failure)
{
    // The picture is encoded and decoded once before it is turned and encoded again.
    // QImage::fromData gives a null image when decoding fails, and the original picture is then
    // used below.
    const QImage once = QImage::fromData(jpeg(image, 20), "JPEG");
    upload<ResultMsg>({{QStringLiteral("commandtype"), QStringLiteral("send_avatar")}},
                      QStringLiteral("news_image.jpg"), QStringLiteral("image/png"),
                      jpeg(fixOrientation(once.isNull() ? image : once, orientation), 20), std::move(success),
                      std::move(failure));
}

QString AlbumClient_sq::makeProfileimagePath(const QString& sig)
{
    // One arg() call with all four values fills the places in a single pass, so a percent sign
    // inside a value isn't taken for a place marker. With chained calls, the "%2" of an encoded
    // slash "%2F" could be. Only the token is percent-encoded here; sig goes in as given and must
    // already fit a query string. Without a stored token the path ends in an empty access_token.
    return QStringLiteral("%1?equip=ios&equipSoftware=1&equipVersion=%2&v=1.0&sig=%3&access_token=%4")
        .arg(QStringLiteral("/api/account.profileimage"), QString::fromLatin1(kFixedOrigin), sig,
             QString::fromLatin1(QUrl::toPercentEncoding(
                 plat::UserDefaults::standard().stringForKey(QStringLiteral("im_access_token")))));
}

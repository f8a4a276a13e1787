#pragma once

#include "services/ResultMsg.h"
#include "services/ServiceHttpClient.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>

// The records of the second album stack's replies: every field a text as
// the reply gives it (absent keys stay empty).
struct AlbumInfo {
    QString aid, url, uid, name, create_time, description, size;
    static AlbumInfo fromDict(const QVariantMap& entry);
};

struct AlbumDetailInfo {
    QString aid, pid, uid, url_tiny, url_head, url_large, caption, time, comment_count, source;
    static AlbumDetailInfo fromDict(const QVariantMap& entry);
};

struct AlbumCommentInfo {
    QString username, comment_id, time, text, source, userimage;
    static AlbumCommentInfo fromDict(const QVariantMap& entry);
};

// A list reply: its `result` and `desc`, and one item per entry of its
// `msglist` in reply order (none when it has no list).
struct AlbumList {
    QString result, desc;
    QList<AlbumInfo> albumList;
    static AlbumList fromDict(const QVariantMap& reply);
};

struct AlbumDetailList {
    QString result, desc;
    QList<AlbumDetailInfo> albumDetailList;
    static AlbumDetailList fromDict(const QVariantMap& reply);
};

struct AlbumCommentList {
    QString result, desc;
    QList<AlbumCommentInfo> albumCommentlList;
    static AlbumCommentList fromDict(const QVariantMap& reply);
};

// How a picture's pixels stand relative to upright (as a camera records it).
enum class ImageOrientation { Up, Down, Left, Right, UpMirrored, DownMirrored, LeftMirrored, RightMirrored };

// The client of the second album stack: class albums, their photos and
// comments, and the photo upload, as terminal commands. Every request sends
// `origin` "J78H47Z9.2.9" and an `extend` made from the token kept under the
// user default `accessToken`. Exactly one block runs for each request, on
// the main thread; a refusal (`result` other than "1") is a success whose
// record the screen reads.
class AlbumClient : public ServiceHttpClient {
    Q_OBJECT
public:
    template <typename Record>
    using Success = std::function<void(const Record& record)>;
    using Failure = std::function<void(const plat::HttpError& error)>;

    static AlbumClient& sharedClient();

    void getalbums(const QString& msgid, const QString& pageSize, const QString& clazzId, Success<AlbumList> success,
                   Failure failure);
    void getalbumdetail(const QString& msgid, const QString& pageSize, const QString& clazzId, const QString& aid,
                        const QString& pids, Success<AlbumDetailList> success, Failure failure);
    void addAlbum(const QString& albumName, Success<ResultMsg> success, Failure failure);
    void addalbumcomment(const QString& photoId, const QString& content, Success<ResultMsg> success, Failure failure);
    // The comments of a photo: the album id first, then the photo id.
    void albumcommentlist(const QString& aid, const QString& photoId, const QString& msgid, const QString& pageSize,
                          Success<AlbumCommentList> success, Failure failure);
    // Uploads a picture (upright, JPEG at quality 0.2). A reply that is not
    // JSON is a failure.
    void uploadPic(const QImage& image, ImageOrientation orientation, const QString& caption, const QString& aid,
                   const QString& clazzId, const QString& username, Success<ResultMsg> success, Failure failure);

    // The picture redrawn so that it stands upright.
    static QImage fixOrientation(const QImage& image, ImageOrientation orientation);
    // The orientation a picture file records (EXIF), upright when none.
    static ImageOrientation orientationOfFile(const QString& path);

private:
    AlbumClient();
    static plat::FormFields withOriginAndExtend(plat::FormFields fields);
    template <typename Record>
    void post(const plat::FormFields& fields, Success<Record> success, Failure failure, bool logReply);
};

#pragma once

#include "albums/terminal/AlbumClient.h"

#include "services/ResultMsg.h"
#include "services/ServiceHttpClient.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>

// The records of the space stack's replies: texts as the reply gives them,
// empty when a key is missing.
struct AlbumInfo_sq {
    QString aid, url, uid, name, create_time, upload_time, location, size, comment_count, desc;
    static AlbumInfo_sq fromDict(const QVariantMap& entry);
};

struct AlbumDetailInfo_sq {
    QString aid, caption, comment_count, pid, time, uid, url_head, url_large, url_tiny, source;
    QString view_count, href, text; // never in a reply's record
    static AlbumDetailInfo_sq fromDict(const QVariantMap& entry);
};

struct AlbumCommentInfo_sq {
    QString m_strCommentId, m_strSource, m_strContent, m_strTime, m_strUserId, m_strUserHeadImageUrl, m_strName;
    static AlbumCommentInfo_sq fromDict(const QVariantMap& entry);
};

template <typename Item>
struct AlbumListOf_sq {
    QList<Item> albumList; // one per entry of the reply's "msglist"
    QString result, desc;  // as the reply gives them, for the screens to judge
    static AlbumListOf_sq fromDict(const QVariantMap& reply);
};
using AlbumList_sq = AlbumListOf_sq<AlbumInfo_sq>;
using AlbumDetailList_sq = AlbumListOf_sq<AlbumDetailInfo_sq>;
using AlbumCommentList_sq = AlbumListOf_sq<AlbumCommentInfo_sq>;

struct IMUploadResult_sq {
    QString result, desc;
    static IMUploadResult_sq fromDict(const QVariantMap& reply);
};

// The space stack's terminal commands: albums, photos and comments (pages of
// 15 × page), a comment, the photo and avatar uploads. Fields go out in
// ascending order of their names ignoring case. Exactly one block runs for
// each request, on the main thread; a reply that is not JSON is a failure.
class AlbumClient_sq : public ServiceHttpClient {
    Q_OBJECT
public:
    template <typename Record>
    using Success = std::function<void(const Record& record)>;
    using Failure = std::function<void(const plat::HttpError& error)>;

    static AlbumClient_sq& sharedClient();

    void getalbums(int page, Success<AlbumList_sq> success, Failure failure);
    void getalbumDetail(int page, const QString& aid, const QString& pids, Success<AlbumDetailList_sq> success,
                        Failure failure);
    void addalbumcomment(const QString& photoId, const QString& content, Success<ResultMsg> success, Failure failure);
    // The comments of a photo of the album kept under the user default `aid`.
    void albumcommentlist(int page, const QString& photoId, qint64 msgId, Success<AlbumCommentList_sq> success,
                          Failure failure);
    void uploadPic(const QImage& image, ImageOrientation orientation, const QString& caption, const QString& albumId,
                   Success<IMUploadResult_sq> success, Failure failure);
    void profileimage(const QImage& image, ImageOrientation orientation, Success<ResultMsg> success, Failure failure);

    // The avatar address of the space service, signed with `sig`.
    static QString makeProfileimagePath(const QString& sig);
    static QImage fixOrientation(const QImage& image, ImageOrientation orientation)
    {
        return AlbumClient::fixOrientation(image, orientation);
    }

private:
    AlbumClient_sq();
    template <typename Record>
    void post(plat::FormFields fields, Success<Record> success, Failure failure);
    template <typename Record>
    void upload(plat::FormFields fields, const QString& fileName, const QString& type, const QByteArray& data,
                Success<Record> success, Failure failure);
};

#pragma once

#include "favItem.h"
#include "sendItem.h"
#include "services/AlbumRecords.h"
#include "services/CommunityModel.h"
#include "services/CommunityUserInfo.h"
#include "services/FDModel.h"
#include "services/LearnResource.h"
#include "services/NetDiskItemModel.h"
#include "services/ServiceHttpClient.h"
#include "services/ServiceItem.h"
#include "services/appItem.h"
#include "services/appYunItem.h"
#include "textItem.h"

#include <QImage>
#include <QString>

#include <memory>
#include <optional>

// The client of the community server. Feature screens send three kinds of
// request through it: terminal commands, signed "api/" calls, and plain
// posts to a full address of another server. It also holds the community
// sign-in: the access token that signed calls carry and the signed-in user.
// Every completion runs once on the main thread: the reply, or the error.
class CommunityClient : public ServiceHttpClient {
    Q_OBJECT
public:
    using UserCompletion =
        std::function<void(const std::optional<CommunityUserInfo>& user, const std::optional<plat::HttpError>& error)>;

    static CommunityClient& sharedClient();

    // Unset until a sign-in gives them; nothing clears them.
    QString access_token() const { return access_token_; }
    std::optional<CommunityUserInfo> userInfo() const { return userInfo_; }

    // The OAuth password grant, then the user fetch. The completion gets the
    // user, or the error of whichever step failed (a grant reply without an
    // access token, or a user reply that does not read, is such an error).
    void signIn(const QString& loginName, const QString& password, const QString& userType, UserCompletion completion);
    // The second step of the sign-in, with the grant's reply.
    void getLoggedInUser(const CommunityModel& model, UserCompletion completion);

    // `sig` of a signed call: the upper-case MD5 of the base text the
    // request fixes (its fields as name=value in its own order, nothing
    // between them, "v=1.0" among them; no secret takes part).
    static QString sig(const QString& baseText);
    // The fields a signed call sends: access_token, v "1.0", sig, then its own.
    plat::FormFields signedFields(const QString& baseText, const plat::FormFields& own) const;
    // A signed GET: the fields as the query text after "?", nothing more.
    void getSigned(const QString& path, const plat::FormFields& fields, Completion completion);
    // A signed POST: the fields as a form body.
    void postSigned(const QString& path, const plat::FormFields& fields, Completion completion);

    // A terminal command (commandtype, origin, extend, then its own fields)
    // posted to the terminal path on this client's server, or to `address`
    // when one is given.
    void postCommand(const QString& commandtype, const plat::FormFields& own, Completion completion,
                     const QString& address = QString());
    // The request's own fields posted to a full address.
    void postToAddress(const QString& address, const plat::FormFields& fields, Completion completion);

    // The first page (25 entries) of a content-server topic: one item per
    // entry of the reply's `msglist` (none when it has no list), or the error.
    using ServiceListCompletion =
        std::function<void(const std::optional<QList<ServiceItem>>& list, const std::optional<plat::HttpError>& error)>;
    void getServiceList(const QString& topicId, const QString& siteId, ServiceListCompletion completion);
    // The same request, for the activities' topic.
    void getActivityList(const QString& topicId, const QString& siteId, ServiceListCompletion completion);

    // Sends the user's feedback as it was typed ("feedback" on the terminal
    // interface). The list holds the reply's `result` and, after it, its
    // `desc` when there is one; it is empty for a reply without `result`.
    using AdviceCompletion =
        std::function<void(const std::optional<QVariantList>& list, const std::optional<plat::HttpError>& error)>;
    void BoolSendAdvice(const QString& content, AdviceCompletion completion);

    // Family-school requests. Each completion gets the models built from the
    // reply's list (in reply order; none when the reply has no list), or the
    // transport error. A refused request is a success with what it holds.
    template <typename Item>
    using ItemsCompletion =
        std::function<void(const std::optional<QList<Item>>& items, const std::optional<plat::HttpError>& error)>;
    // The delivery report of one sent message ("send_box_report"): `list`.
    void getSendPeopleList(const QString& msgId, const QString& time, ItemsCompletion<sendItem> completion);
    // The signed-in user's family numbers ("query_familiarity_number") on the
    // terminal server: `qqlist`, an entry missing a key left out. The
    // argument is not sent.
    void getphoneList(unsigned long unused, ItemsCompletion<textItem> completion);
    // The favourites whose text holds the keyword: the same command, user
    // and fields as the favourites listing ("iclass_favorite_list" on the
    // terminal server), so a search and a load read the same box:
    // `favoritelist`.
    void getfavBoxList(const QString& keyword, ItemsCompletion<favItem> completion);
    // Deletes a favourite on the favourites service; the completion gets the
    // reply's `value`.
    void delfavBoxList(const QString& favoriteId, Completion completion);

    // Net-disk lists: the first page (25 entries) of files. Each completion
    // gets the list in reply order (empty when the reply holds no
    // `netdisklist`: a refusal through `result` alone reads as no files), or
    // the transport error.
    using NetDiskCompletion = ItemsCompletion<appYunItem>;
    using NetDiskModelCompletion = ItemsCompletion<NetDiskItemModel>;
    // The signed-in user's own files ("getNetDiskList" on the terminal
    // server); the argument is not sent.
    void getMyNetDiskList(const QString& unused, NetDiskCompletion completion);
    // The files users of one type share ("get_shared_files": "1" teachers,
    // "3" parents) on the terminal server.
    void getappYunList(const QString& userType, NetDiskCompletion completion);
    // The signed-in user's files ("getNetDiskList") on this client's own
    // server, as models (entries lacking a required key left out); the class
    // id is not sent.
    void getNetDiskList(const QString& classId, NetDiskModelCompletion completion);
    // The files one user shares ("getOtherSharedFiles") on this client's own
    // server.
    void getotherNetDiskList(const QString& userId, NetDiskModelCompletion completion);

    // The app centre. The list ("getspecialapp") goes to the terminal
    // server; the argument is not sent. Its completion gets one app per
    // entry of the reply's `applist`, in reply order (none when the reply
    // has no list, whatever its `result`), or the error.
    using AppListCompletion = ItemsCompletion<appItem>;
    void getappBoxList(const QString& unused, AppListCompletion completion);
    // A launch of an app ("app_hit") and the token a native app is opened
    // with ("and_get_token", read `result` and `token`), both on this
    // client's own server; each completion gets the reply object as it came.
    void addAppHitWithAppId(const QString& appId, Completion completion);
    void getAppTokenCompletion(Completion completion);

    // The community disk's picture upload ("api/disk/uploadtonetdisk",
    // multipart, the picture as JPEG under `filename` in the part "file");
    // the completion gets the reply's JSON, or the transport error, or
    // neither for a reply that is not JSON.
    void uploadFile(const QImage& picture, const QString& fileDesc, const QString& classId, const QString& filename,
                    Completion completion);

    // The community-side feed and moods, signed calls that need the access
    // token of a community sign-in (and `fetchMoodList` the user-defaults
    // `login_name`): without them the call is refused at once, without a
    // request, with an error to its completion.
    //
    // The user's moods: the reply goes to the log only.
    void fetchMoodList(const QString& page);
    // The friends' and the class's feed. `feedType` never reaches the
    // server: 0 takes every entry that reads as a feed entry, another value
    // only the entries of that feed type. The completion gets the entries
    // in reply order, or nothing (neither entries nor error) when none was
    // taken, or the error.
    using FeedCompletion =
        std::function<void(const std::optional<QList<FDModel>>& feeds, const std::optional<plat::HttpError>& error)>;
    void fetchFriendDynamicWithType(const QString& type, int feedType, const QString& page, const QString& count,
                                    FeedCompletion completion);
    void fetchClassDynamicWithType(const QString& type, int feedType, const QString& page, const QString& count,
                                   FeedCompletion completion);
    void addMood(const QString& content, Completion completion);
    void addComment(const QString& moodId, const QString& content, const QString& uid, Completion completion);
    // The first argument travels in no field.
    void addCommentWithPhoto(const QString& unused, const QString& content, const QString& uid, const QString& photoId,
                             Completion completion);
    // A mood's comments: every element that reads as a comment, in reply
    // order (an empty list too), or the error.
    using MoodCommentsCompletion = std::function<void(const std::optional<QList<MoodCommentModel>>& comments,
                                                      const std::optional<plat::HttpError>& error)>;
    void getMoodComment(const QString& moodId, MoodCommentsCompletion completion);

    // Album requests. The lists ask for the newest page of 25 (the page
    // and class arguments are not sent, except the personal photo page);
    // each completion gets the records of the reply's list in reply order,
    // an entry that does not read left out, or the error.
    void getPhotoAlbumsClassFolderList(quint64 classId, quint64 page,
                                       ItemsCompletion<ClassPhotoGetAlbumsModel> completion);
    void getPhotoAlbumsPersonFolderList(const QString& unused, quint64 page,
                                        ItemsCompletion<PersonPhotoGetAlbumsModel> completion);
    // `msgid` "0" asks for the newest photos; a photo id asks for the page
    // of photos older than that one.
    void getPhotoAlbumsClassPictureList(quint64 aid, quint64 page, ItemsCompletion<ClassAlbumsPhoto> completion,
                                        const QString& msgid = QStringLiteral("0"));
    // Signed: the photos of a personal album, one page.
    void getPhotoAlbumsPersonPictureList(quint64 aid, quint64 page, ItemsCompletion<PersonAlbumsPhoto> completion);
    // Signed: a new personal album; the reply object as it came.
    void addPhotoAlbume(const QString& name, const QString& description, Completion completion);
    // The comments of a class photo (every entry becomes a comment).
    void getPhotoTopicList(const QString& pid, const QString& aid, ItemsCompletion<PTopicItem> completion);
    // Adds a comment to a class photo: the list holds the reply's `result`
    // and `desc` (an absent one as an invalid value).
    void SendPinlunList(const QString& type, const QString& content, const QString& userid, const QString& pid,
                        AdviceCompletion completion);
    // Signed: the comments of a photo, and a new one (the reply object).
    void getPhotoComment(quint64 pid, ItemsCompletion<PhotoCommentModel> completion);
    void addPhotoComment(quint64 pid, const QString& content, Completion completion);
    // Deletes a photo; the reply object as it came.
    void delphoto(const QString& aid, const QString& pid, Completion completion);
    // Uploads a picture (JPEG at quality 0.5; no file part for a null
    // image) with its caption into an album; the reply as it came, or an
    // error for a body that is not JSON.
    void uploadPhoto(const QImage& image, const QString& caption, quint64 album_id, quint64 aid, Completion completion);
    // A picture as the album uploads send it: JPEG at `quality` (0 to 1),
    // or PNG when it does not encode as JPEG; empty for a null image.
    static QByteArray albumPictureData(const QImage& image, double quality);

    // Learning resources, signed calls that need the access token of a
    // community sign-in (without it the call is refused at once, without a
    // request, with an error). A reply that does not read as its record
    // gives the reading error; a refusal (`result` other than 1) gives
    // neither a result nor an error.
    using ResourceListCompletion = std::function<void(const std::optional<QList<LearnResourceItem>>& items,
                                                      const std::optional<plat::HttpError>& error)>;
    void getResourceList(const QString& keystring, const QString& typeId, const QString& subjectId,
                         const QString& grade, qint64 tag, ResourceListCompletion completion);
    using ResourceDetailCompletion =
        std::function<void(const std::optional<ResourceObj>& resource, const std::optional<plat::HttpError>& error)>;
    void getResourceDetail(qint64 resId, ResourceDetailCompletion completion);

    // An address on the favourites service: port 9040 of the terminal
    // server's host.
    static QString favoriteServiceURL(const QString& path);

private:
    CommunityClient();
    // Whether a signed call has what it signs with; when not, the
    // completion hears an error on the main queue.
    bool canSign(bool needsUser, const std::function<void(const plat::HttpError&)>& fail) const;

    void fetchDynamic(const QString& path, const QString& type, int feedType, const QString& page, const QString& count,
                      FeedCompletion completion);

    QString access_token_;
    std::optional<CommunityUserInfo> userInfo_;
    // The sign-in's own client (the shared one carries no sign-in request).
    std::unique_ptr<ServiceHttpClient> signInClient_;
};

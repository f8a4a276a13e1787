#pragma once

#include "favItem.h"
#include "sendItem.h"
#include "services/CommunityModel.h"
#include "services/CommunityUserInfo.h"
#include "services/NetDiskItemModel.h"
#include "services/ServiceHttpClient.h"
#include "services/ServiceItem.h"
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

    // The community disk's picture upload ("api/disk/uploadtonetdisk",
    // multipart, the picture as JPEG under `filename` in the part "file");
    // the completion gets the reply's JSON, or the transport error, or
    // neither for a reply that is not JSON.
    void uploadFile(const QImage& picture, const QString& fileDesc, const QString& classId, const QString& filename,
                    Completion completion);

    // An address on the favourites service: port 9040 of the terminal
    // server's host.
    static QString favoriteServiceURL(const QString& path);

private:
    CommunityClient();

    QString access_token_;
    std::optional<CommunityUserInfo> userInfo_;
    // The sign-in's own client (the shared one carries no sign-in request).
    std::unique_ptr<ServiceHttpClient> signInClient_;
};

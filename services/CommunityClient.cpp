/*
 * Sends the community requests for sign-in, albums, photos, comments, favourites and advice, and
 * hands the parsed replies to completions. signIn fetches a token and then the user, filling
 * access_token_ and userInfo_; the signed photo calls read these after canSign has checked them,
 * and a move of the home empties both. Command calls carry a command type instead of a signature
 * and go to a terminal address, either the community's own path or the one from ServerConstants.
 * List replies become models in shared adapters, where a missing list counts as an empty one and
 * not as an error.
 */
#include "services/CommunityClient.h"

#include "app/base/LoginUserUtil.h"
#include "app/base/ServerConstants.h"
#include "app/base/ZELKEncrypt.h"
#include "app/base/globinfo.h"
#include "services/NSDictionary_NSURL.h"
#include "services/ServicesLog.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/AppFolders.h"
#include "platform/foundation/Values.h"
#include "platform/net/FormFields.h"

#include <QBuffer>
#include <QRandomGenerator>

namespace {

// Bodies go out as form fields, so both clients need this content type; the sign-in client is a
// separate object and does not share the headers set on this one.
void setCommunityHeaders(ServiceHttpClient& client)
{
    client.setDefaultHeader("Content-Type", "application/x-www-form-urlencoded");
}

plat::HttpError unreadable(const QString& what)
{
    return plat::HttpError::jsonParse(what, QUrl());
}

} // namespace

// Built on first use, once even if several threads ask together, and never deleted, so callbacks
// that captured this client stay valid until the process ends.
CommunityClient& CommunityClient::sharedClient()
{
    static CommunityClient* client = new CommunityClient();
    return *client;
}

CommunityClient::CommunityClient()
    : ServiceHttpClient(&ServerConstants::communityBaseURL)
    , signInClient_(std::make_unique<ServiceHttpClient>(&ServerConstants::communitySignInBaseURL))
{
    setCommunityHeaders(*this);
    setCommunityHeaders(*signInClient_);
    // The community sign-in is that of the home's user.
    plat::AppFolders::whenHomeMoves([this] {
        // With the token gone canSign refuses signed calls, so none goes out with the former
        // user's token.
        access_token_.clear();
        userInfo_.reset();
    });
}

// Makes two requests in a row: the password grant and, once its token is stored, getLoggedInUser,
// which then takes over calling the completion. The completion gets a user or an error, not both,
// and may be empty.
void CommunityClient::signIn(const QString& loginName, const QString& password, const QString& userType,
                             UserCompletion completion)
{
    const plat::FormFields fields{
        {QStringLiteral("username"), loginName},
        {QStringLiteral("password"), password},
        {QStringLiteral("client_secret"), QString::fromLatin1(kCommunityOAuthClientSecret)},
        {QStringLiteral("client_id"), QString::fromLatin1(kCommunityOAuthClientId)},
        {QStringLiteral("grant_type"), QString::fromLatin1(kOAuthGrantType)},
        {QStringLiteral("user_type"), userType},
    };
    // The address is logged and kept by servers and proxies: the password and
    // the client secret travel in the body only.
    plat::FormFields inAddress;
    // Four of the six fields pass: username, client_id, grant_type and user_type. A new secret
    // field has to be named in this condition too, as anything not listed here ends up in the
    // address.
    for (const auto& field : fields) {
        if (field.first != QLatin1String("password") && field.first != QLatin1String("client_secret"))
            inAddress.append(field);
    }
    const QString path =
        QStringLiteral("%1?&%2").arg(QLatin1String(kOAuthTokenPath), NSDictionary_NSURL::getAsQueryParams(inAddress));
    signInClient_->postJSON(
        path, fields,
        [this, completion](const QVariant& reply) {
            qCInfo(lcServices).noquote() << "password grant reply:" << plat::replyForLog(reply);
            const CommunityModel model = CommunityModel::fromJSON(reply);
            if (model.accessToken.isEmpty()) {
                if (completion)
                    completion(std::nullopt, unreadable(QStringLiteral("the grant reply holds no access token")));
                return;
            }
            // Stored before the next call because getLoggedInUser signs with access_token_ but
            // sends the token of the model; the two have to be equal.
            access_token_ = model.accessToken;
            getLoggedInUser(model, completion);
        },
        [completion](const plat::HttpError& error) {
            if (completion)
                completion(std::nullopt, error);
        });
}

// With token abc the signed text is v=1.0access-token=abcpic=, its parts joined without
// separators. The field pic is sent empty to agree with its empty place in that text.
void CommunityClient::getLoggedInUser(const CommunityModel& model, UserCompletion completion)
{
    const plat::FormFields fields{
        {QStringLiteral("sig"), sig(QStringLiteral("v=1.0access-token=") + access_token_ + QStringLiteral("pic="))},
        {QStringLiteral("access_token"), model.accessToken},
        {QStringLiteral("v"), QStringLiteral("1.0")},
        {QStringLiteral("pic"), QStringLiteral("")},
    };
    // The fields travel in the address and, as the request's parameters,
    // once more after it.
    const QString path = QStringLiteral("/api/account.getLoggedInUser?") + NSDictionary_NSURL::getAsQueryParams(fields);
    signInClient_->getJSON(
        path, fields,
        [this, completion](const QVariant& reply) {
            QString error;
            // Replaces the stored user even when the reply cannot be read. userInfo_ is then
            // empty, so canSign refuses calls that need a user, while those that need just the
            // token still go out.
            userInfo_ = CommunityUserInfo::fromJSON(reply, &error);
            if (!userInfo_) {
                qCWarning(lcServices).noquote() << "user reply not read:" << error;
                if (completion)
                    completion(std::nullopt, unreadable(error));
                return;
            }
            if (completion)
                completion(userInfo_, std::nullopt);
        },
        [completion](const plat::HttpError& error) {
            qCWarning(lcServices).noquote() << "user fetch failed:" << error.code << error.description;
            if (completion)
                completion(std::nullopt, error);
        });
}

// The result depends on every character of the text, so a caller has to build it from the same
// values, written the same way, as the fields it sends.
QString CommunityClient::sig(const QString& baseText)
{
    return ZELKEncrypt::ZELKmd5(baseText);
}

// Puts the token, version and signature first and the call's own fields after them. Names are not
// checked for repeats, and own is not added to baseText, which has to be complete when it comes
// in.
plat::FormFields CommunityClient::signedFields(const QString& baseText, const plat::FormFields& own) const
{
    plat::FormFields fields{
        {QStringLiteral("access_token"), access_token_},
        {QStringLiteral("v"), QStringLiteral("1.0")},
        {QStringLiteral("sig"), sig(baseText)},
    };
    fields += own;
    return fields;
}

// The fields travel in the address alone; the empty parameter list keeps them from being sent a
// second time, as getLoggedInUser does. The one completion is split into the success and failure
// handlers that getJSON takes.
void CommunityClient::getSigned(const QString& path, const plat::FormFields& fields, Completion completion)
{
    getJSON(path + QLatin1Char('?') + NSDictionary_NSURL::getAsQueryParams(fields), {}, successOf(completion),
            failureOf(completion));
}

void CommunityClient::postSigned(const QString& path, const plat::FormFields& fields, Completion completion)
{
    postJSON(path, fields, successOf(completion), failureOf(completion));
}

// An empty address means the terminal path on this client's own base address; calls such as
// getphoneList pass ServerConstants::terminalURL() to go there instead.
void CommunityClient::postCommand(const QString& commandtype, const plat::FormFields& own, Completion completion,
                                  const QString& address)
{
    const plat::FormFields fields = terminalCommand(commandtype, own);
    const QString path = address.isEmpty() ? QStringLiteral("/") + QLatin1String(kTerminalPath) : address;
    postJSON(path, fields, successOf(completion), failureOf(completion));
}

// Sends the fields as given, without terminalCommand, so callers that need commandtype, origin and
// extend put them in themselves.
void CommunityClient::postToAddress(const QString& address, const plat::FormFields& fields, Completion completion)
{
    postJSON(address, fields, successOf(completion), failureOf(completion));
}

// Asks for page 1 with 25 entries. A reply without a msglist array gives an empty list and no
// error, and entries that are not objects are skipped, so the list can be shorter than the
// reply's.
void CommunityClient::getServiceList(const QString& topicId, const QString& siteId, ServiceListCompletion completion)
{
    const plat::FormFields fields{
        {QStringLiteral("topic_id"), topicId},
        {QStringLiteral("site_id"), siteId},
        {QStringLiteral("pages"), QStringLiteral("1")},
        {QStringLiteral("page_size"), QStringLiteral("25")},
    };
    postJSON(
        ServerConstants::contentBaseURL() + QStringLiteral("/cms/client/getimagelist/"), fields,
        [completion](const QVariant& reply) {
            QList<ServiceItem> items;
            const QVariant list = plat::valueForKey(reply, QStringLiteral("msglist"));
            if (plat::isArray(list)) {
                for (const QVariant& entry : list.toList()) {
                    if (plat::isDictionary(entry))
                        items.append(ServiceItem::fromDictionary(entry.toMap()));
                }
            }
            if (completion)
                completion(items, std::nullopt);
        },
        [completion](const plat::HttpError& error) {
            if (completion)
                completion(std::nullopt, error);
        });
}

void CommunityClient::getActivityList(const QString& topicId, const QString& siteId, ServiceListCompletion completion)
{
    getServiceList(topicId, siteId, std::move(completion));
}

// Answers with a list read by position: result and desc, result alone when desc is missing or
// null, or nothing when result is. desc is looked at only if result is there, so the first entry
// is never desc.
void CommunityClient::BoolSendAdvice(const QString& content, AdviceCompletion completion)
{
    const globinfo& info = globinfo::getInstance();
    const plat::FormFields fields{
        {QStringLiteral("commandtype"), QStringLiteral("feedback")},
        {QStringLiteral("content"), content},
        {QStringLiteral("origin"), info.origin()},
        {QStringLiteral("extend"), info.getextend()},
    };
    postJSON(
        ServerConstants::terminalURL(), fields,
        [completion](const QVariant& reply) {
            QVariantList list;
            const QVariant result = plat::valueForKey(reply, QStringLiteral("result"));
            if (!plat::isNil(result) && !plat::isNull(result)) {
                list.append(result);
                const QVariant desc = plat::valueForKey(reply, QStringLiteral("desc"));
                if (!plat::isNil(desc) && !plat::isNull(desc))
                    list.append(desc);
            }
            if (completion)
                completion(list, std::nullopt);
        },
        [completion](const plat::HttpError& error) {
            if (completion)
                completion(std::nullopt, error);
        });
}

namespace {

// The list under `key` as models, in reply order; entries that are not
// objects are skipped.
template <typename Item, typename Make>
QList<Item> itemsUnder(const QVariant& reply, const QString& key, Make make)
{
    QList<Item> items;
    const QVariant list = plat::valueForKey(reply, key);
    // A missing key and a value that is not a list both end as an empty result, which the caller
    // cannot tell from an empty list in the reply.
    if (!plat::isArray(list))
        return items;
    for (const QVariant& entry : list.toList()) {
        if (std::optional<Item> item = make(entry))
            items.append(std::move(*item));
    }
    return items;
}

// Adapts a list completion to the reply-and-error form that postCommand takes. The key, make and
// completion are captured by value, since the reply arrives after the caller has returned. An
// error is passed on without a list, so a list, even an empty one, means that the request
// succeeded.
template <typename Item, typename Make>
ServiceHttpClient::Completion itemsCompletion(const QString& key, Make make,
                                              CommunityClient::ItemsCompletion<Item> completion)
{
    return [key, make, completion](const QVariant& reply, const std::optional<plat::HttpError>& error) {
        if (!completion)
            return;
        if (error) {
            completion(std::nullopt, error);
            return;
        }
        completion(itemsUnder<Item>(reply, key, make), std::nullopt);
    };
}

std::optional<sendItem> sendItemOf(const QVariant& entry)
{
    if (!plat::isDictionary(entry))
        return std::nullopt;
    return sendItem::fromDictionary(entry.toMap());
}

std::optional<favItem> favItemOf(const QVariant& entry)
{
    if (!plat::isDictionary(entry))
        return std::nullopt;
    return favItem::fromDictionary(entry.toMap());
}

// fromJSON tells why it refused an entry; the reason is logged and that one number is lost, not
// the whole list.
std::optional<textItem> textItemOf(const QVariant& entry)
{
    QString error;
    std::optional<textItem> item = textItem::fromJSON(entry, &error);
    if (!item)
        qCInfo(lcServices).noquote() << "family number left out:" << error;
    return item;
}

} // namespace

void CommunityClient::getSendPeopleList(const QString& msgId, const QString& time, ItemsCompletion<sendItem> completion)
{
    postCommand(QStringLiteral("send_box_report"),
                {{QStringLiteral("timestamp"), time}, {QStringLiteral("msg_id"), msgId}},
                itemsCompletion<sendItem>(QStringLiteral("list"), sendItemOf, std::move(completion)));
}

// Wraps the list completion once more to log the reply before it is turned into items. done needs
// no check before it is called, as itemsCompletion deals with an empty completion inside.
void CommunityClient::getphoneList(unsigned long, ItemsCompletion<textItem> completion)
{
    Completion done = itemsCompletion<textItem>(QStringLiteral("qqlist"), textItemOf, std::move(completion));
    postCommand(
        QStringLiteral("query_familiarity_number"), {},
        [done](const QVariant& reply, const std::optional<plat::HttpError>& error) {
            if (!error)
                qCInfo(lcServices).noquote() << "responseObject=" + plat::description(reply);
            done(reply, error);
        },
        ServerConstants::terminalURL());
}

void CommunityClient::getfavBoxList(const QString& keyword, ItemsCompletion<favItem> completion)
{
    const plat::FormFields own{{QStringLiteral("currentuserid"), LoginUserUtil::userId()},
                               {QStringLiteral("keyword"), keyword}};
    qCInfo(lcServices).noquote() << "paramter" + plat::formFieldsForLog(own);
    postCommand(QStringLiteral("iclass_favorite_list"), own,
                itemsCompletion<favItem>(QStringLiteral("favoritelist"), favItemOf, std::move(completion)),
                ServerConstants::terminalURL());
}

// Goes to the favourite service's address without a command type. On success the completion gets
// just the reply's value entry, on failure an empty QVariant with the error.
void CommunityClient::delfavBoxList(const QString& favoriteId, Completion completion)
{
    const plat::FormFields fields{
        {QStringLiteral("favoriteid"), favoriteId},
        {QStringLiteral("currentuserid"), globinfo::getInstance().imuser_id()},
        // The access token of the sign-in, which the chat client also keeps.
        {QStringLiteral("token"), LoginUserUtil::accessToken()},
    };
    postToAddress(favoriteServiceURL(QStringLiteral("/favorite/del")), fields,
                  [completion](const QVariant& reply, const std::optional<plat::HttpError>& error) {
                      if (completion)
                          completion(error ? QVariant() : plat::valueForKey(reply, QStringLiteral("value")), error);
                  });
}

// Keeps the scheme and host of the terminal's base address and replaces port and path: host:8080/x
// with /favorite/del becomes host:9040/favorite/del. The path has to begin with a slash, or QUrl
// treats the result as invalid.
QString CommunityClient::favoriteServiceURL(const QString& path)
{
    QUrl url(ServerConstants::terminalBaseURL());
    url.setPort(9040);
    url.setPath(path);
    return url.toString();
}

namespace {

const QString kTerminalOnCommunity = QStringLiteral("/") + QLatin1String(kTerminalPath);

// Works for an Item whose static fromJSON takes the entry and an error text and returns an
// optional. One unreadable record is logged and left out without costing the caller the others.
template <typename Item>
std::optional<Item> recordOf(const QVariant& entry)
{
    QString error;
    std::optional<Item> item = Item::fromJSON(entry, &error);
    if (!item)
        qCInfo(lcServices).noquote() << "album entry left out:" << error;
    return item;
}

// Differs from sendItemOf and favItemOf: an entry that is not an object becomes a blank item
// instead of being skipped, so the comment list keeps the length and order of the reply.
std::optional<PTopicItem> topicOf(const QVariant& entry)
{
    if (!plat::isDictionary(entry))
        return PTopicItem();
    return PTopicItem::fromDictionary(entry.toMap());
}

// The records of a reply that is itself the list (the signed calls).
template <typename Item>
ServiceHttpClient::Completion arrayCompletion(CommunityClient::ItemsCompletion<Item> completion)
{
    // Works like itemsCompletion, except that the reply itself is the list. A reply of another
    // shape, such as an object, ends as an empty list without an error.
    return [completion](const QVariant& reply, const std::optional<plat::HttpError>& error) {
        if (!completion)
            return;
        if (error) {
            completion(std::nullopt, error);
            return;
        }
        QList<Item> items;
        if (plat::isArray(reply)) {
            for (const QVariant& entry : reply.toList()) {
                if (std::optional<Item> item = recordOf<Item>(entry))
                    items.append(std::move(*item));
            }
        }
        completion(items, std::nullopt);
    };
}

// msgid has to stay the last entry, because getPhotoAlbumsClassPictureList overwrites it through
// own.last(); a field added after it would be changed in its place.
plat::FormFields albumListFields(const QString& type)
{
    return {{QStringLiteral("type"), type},
            {QStringLiteral("id"), globinfo::getInstance().user_id()},
            {QStringLiteral("page_size"), QStringLiteral("25")},
            {QStringLiteral("msgid"), QStringLiteral("0")}};
}

} // namespace

// Gate for the signed calls. True promises a token and, with needsUser, a userInfo_ that holds an
// id, which lets callers read userInfo_->id without a check of their own. On false, fail is
// already queued, so the caller just returns; calling the completion as well would run it twice.
bool CommunityClient::canSign(bool needsUser, const std::function<void(const plat::HttpError&)>& fail) const
{
    QString missing;
    if (access_token_.isEmpty())
        missing = QStringLiteral("no community access token: not signed in to the community");
    else if (needsUser && (!userInfo_ || userInfo_->id.isEmpty()))
        missing = QStringLiteral("no community user: not signed in to the community");
    if (missing.isEmpty())
        return true;
    qCWarning(lcServices).noquote() << "signed call not sent:" << missing;
    // A request signed over a missing value would be refused anyway; the
    // caller hears of it the way it hears of any failure, later.
    plat::mainQueue().async(
        [fail, missing] { fail(plat::HttpError::transport(plat::HttpError::BadURL, QUrl(), missing)); });
    return false;
}

// Class albums use type 1 and the ServerConstants terminal address, personal albums type 2 and the
// community's terminal path. In both, the id sent is globinfo's user id and not an argument.
void CommunityClient::getPhotoAlbumsClassFolderList(quint64, quint64,
                                                    ItemsCompletion<ClassPhotoGetAlbumsModel> completion)
{
    postCommand(QStringLiteral("getalbums"), albumListFields(QStringLiteral("1")),
                itemsCompletion<ClassPhotoGetAlbumsModel>(QStringLiteral("msglist"), recordOf<ClassPhotoGetAlbumsModel>,
                                                          std::move(completion)),
                ServerConstants::terminalURL());
}

void CommunityClient::getPhotoAlbumsPersonFolderList(const QString&, quint64,
                                                     ItemsCompletion<PersonPhotoGetAlbumsModel> completion)
{
    postCommand(QStringLiteral("getalbums"), albumListFields(QStringLiteral("2")),
                itemsCompletion<PersonPhotoGetAlbumsModel>(QStringLiteral("msglist"),
                                                           recordOf<PersonPhotoGetAlbumsModel>, std::move(completion)),
                kTerminalOnCommunity);
}

void CommunityClient::getPhotoAlbumsClassPictureList(quint64 aid, quint64, ItemsCompletion<ClassAlbumsPhoto> completion,
                                                     const QString& msgid)
{
    plat::FormFields own = albumListFields(QStringLiteral("1"));
    // Puts the caller's msgid in place of the "0" that albumListFields sets last. This has to
    // happen before aid is appended, since aid then becomes the last entry.
    own.last().second = msgid;
    own.append({QStringLiteral("aid"), QString::number(aid)});
    postCommand(
        QStringLiteral("getalbumsdetail"), own,
        itemsCompletion<ClassAlbumsPhoto>(QStringLiteral("msglist"), recordOf<ClassAlbumsPhoto>, std::move(completion)),
        ServerConstants::terminalURL());
}

// The check has to come before the signed text is built, because that reads userInfo_->id, which
// is undefined behaviour on an empty optional.
void CommunityClient::getPhotoAlbumsPersonPictureList(quint64 aid, quint64 page,
                                                      ItemsCompletion<PersonAlbumsPhoto> completion)
{
    if (!canSign(true, [completion](const plat::HttpError& e) {
            if (completion)
                completion(std::nullopt, e);
        }))
        return;
    // User 3, album 12, page 1 and token abc give uid=3v=1.0aid=12pidspage=1access-token=abc. The
    // order is that of the signed text and differs from the order of the fields below.
    const QString base = QStringLiteral("uid=%1v=1.0aid=%2pidspage=%3access-token=%4")
                             .arg(userInfo_->id, QString::number(aid), QString::number(page), access_token_);
    const plat::FormFields fields{
        {QStringLiteral("access_token"), access_token_},
        {QStringLiteral("v"), QStringLiteral("1.0")},
        {QStringLiteral("aid"), QString::number(aid)},
        {QStringLiteral("sig"), sig(base)},
        {QStringLiteral("pids"), QString()},
        {QStringLiteral("page"), QString::number(page)},
    };
    getSigned(QStringLiteral("/api/photo.get"), fields, arrayCompletion<PersonAlbumsPhoto>(std::move(completion)));
}

// The user is not part of the signed text, so the token is enough and the call works even when the
// user reply could not be read.
void CommunityClient::addPhotoAlbume(const QString& name, const QString& description, Completion completion)
{
    if (!canSign(false, [completion](const plat::HttpError& e) {
            if (completion)
                completion(QVariant(), e);
        }))
        return;
    // One arg call fills all places in a single pass. With chained calls a description such as
    // "50%3" would have its %3 replaced by the name, and the signed text would no longer match the
    // field sent.
    const QString base =
        QStringLiteral("v=1.0access-token=%1description=%2name=%3").arg(access_token_, description, name);
    const plat::FormFields fields{
        {QStringLiteral("access_token"), access_token_},
        {QStringLiteral("v"), QStringLiteral("1.0")},
        {QStringLiteral("sig"), sig(base)},
        {QStringLiteral("description"), description},
        {QStringLiteral("name"), name},
    };
    getSigned(QStringLiteral("/api/photo.addalbum"), fields, std::move(completion));
}

void CommunityClient::getPhotoTopicList(const QString& pid, const QString& aid, ItemsCompletion<PTopicItem> completion)
{
    const globinfo& info = globinfo::getInstance();
    const plat::FormFields fields{
        {QStringLiteral("commandtype"), QStringLiteral("getalbumcomment")},
        {QStringLiteral("photo_id"), pid},
        {QStringLiteral("aid"), aid},
        {QStringLiteral("type"), QStringLiteral("1")},
        {QStringLiteral("msgid"), QStringLiteral("0")},
        {QStringLiteral("page_size"), QStringLiteral("25")},
        {QStringLiteral("origin"), info.origin()},
        {QStringLiteral("extend"), info.getextend()},
    };
    postToAddress(ServerConstants::terminalURL(), fields,
                  itemsCompletion<PTopicItem>(QStringLiteral("msglist"), topicOf, std::move(completion)));
}

// A successful reply gives two entries, result and then desc, whether or not the reply holds them,
// so callers can read both positions; BoolSendAdvice leaves missing ones out.
void CommunityClient::SendPinlunList(const QString& type, const QString& content, const QString& userid,
                                     const QString& pid, AdviceCompletion completion)
{
    const globinfo& info = globinfo::getInstance();
    const plat::FormFields fields{
        {QStringLiteral("commandtype"), QStringLiteral("addalbumcomment")},
        {QStringLiteral("type"), type},
        {QStringLiteral("sendorigin"), QStringLiteral("a03")},
        {QStringLiteral("content"), content},
        {QStringLiteral("photo_id"), pid},
        {QStringLiteral("username"), info.name()},
        {QStringLiteral("userid"), userid},
        {QStringLiteral("origin"), info.origin()},
        {QStringLiteral("extend"), info.getextend()},
    };
    postToAddress(ServerConstants::terminalURL(), fields,
                  [completion](const QVariant& reply, const std::optional<plat::HttpError>& error) {
                      if (!completion)
                          return;
                      if (error) {
                          completion(std::nullopt, error);
                          return;
                      }
                      completion(QVariantList{plat::valueForKey(reply, QStringLiteral("result")),
                                              plat::valueForKey(reply, QStringLiteral("desc"))},
                                 std::nullopt);
                  });
}

void CommunityClient::getPhotoComment(quint64 pid, ItemsCompletion<PhotoCommentModel> completion)
{
    if (!canSign(true, [completion](const plat::HttpError& e) {
            if (completion)
                completion(std::nullopt, e);
        }))
        return;
    // Token abc, photo 7 and user 3 give v=1.0access-token=abcphoto_id7uid=3; a change of spelling
    // or order gives another signature.
    const QString base =
        QStringLiteral("v=1.0access-token=%1photo_id%2uid=%3").arg(access_token_, QString::number(pid), userInfo_->id);
    const plat::FormFields fields{
        {QStringLiteral("access_token"), access_token_},
        {QStringLiteral("v"), QStringLiteral("1.0")},
        {QStringLiteral("sig"), sig(base)},
        {QStringLiteral("photo_id"), QString::number(pid)},
        {QStringLiteral("uid"), userInfo_->id},
    };
    getSigned(QStringLiteral("/api/photo.getComments"), fields,
              arrayCompletion<PhotoCommentModel>(std::move(completion)));
}

void CommunityClient::addPhotoComment(quint64 pid, const QString& content, Completion completion)
{
    if (!canSign(true, [completion](const plat::HttpError& e) {
            if (completion)
                completion(QVariant(), e);
        }))
        return;
    // The comment goes into the signed text as it was passed in, and the same string goes into the
    // fields; trimming or altering one alone would make them disagree.
    const QString base = QStringLiteral("v=1.0access_token=%1photo_id%2uid=%3content=%4")
                             .arg(access_token_, QString::number(pid), userInfo_->id, content);
    const plat::FormFields fields{
        {QStringLiteral("access_token"), access_token_},
        {QStringLiteral("v"), QStringLiteral("1.0")},
        {QStringLiteral("sig"), sig(base)},
        {QStringLiteral("photo_id"), QString::number(pid)},
        {QStringLiteral("uid"), userInfo_->id},
        {QStringLiteral("content"), content},
    };
    getSigned(QStringLiteral("/api/photo.addComment"), fields, std::move(completion));
}

// The completion gets the reply as it came, so judging whether the photo was deleted is left to
// the caller.
void CommunityClient::delphoto(const QString& aid, const QString& pid, Completion completion)
{
    postCommand(QStringLiteral("delete_photo"), {{QStringLiteral("album_id"), aid}, {QStringLiteral("photo_id"), pid}},
                std::move(completion), kTerminalOnCommunity);
}

// Tries JPEG first and falls back to PNG when the JPEG writer fails or writes nothing. A null
// image gives empty bytes.
QByteArray CommunityClient::albumPictureData(const QImage& image, double quality)
{
    if (image.isNull())
        return {};
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    // Quality from 0 to 1 becomes 0 to 100 with rounding: 0.5 gives int(50.5), which is 50, 0.456
    // gives 46, and 1.5 is held at 100.
    if (image.save(&buffer, "JPEG", qBound(0, int(quality * 100 + 0.5), 100)) && !data.isEmpty())
        return data;
    // Drops whatever the JPEG attempt left behind, so that the PNG starts in an empty array.
    data.clear();
    QBuffer png(&data);
    png.open(QIODevice::WriteOnly);
    image.save(&png, "PNG");
    return data;
}

void CommunityClient::uploadPhoto(const QImage& image, const QString& caption, quint64 album_id, quint64 aid,
                                  Completion completion)
{
    const globinfo& info = globinfo::getInstance();
    plat::MultipartForm form = multipartForm({
        {QStringLiteral("id"), info.user_id()},
        {QStringLiteral("album_id"), QString::number(album_id)},
        {QStringLiteral("username"), info.name()},
        {QStringLiteral("caption"), caption},
        {QStringLiteral("aid"), QString::number(aid)},
        {QStringLiteral("type"), QStringLiteral("1")},
        {QStringLiteral("sendorigin"), QStringLiteral("a03")},
        {QStringLiteral("commandtype"), QStringLiteral("send_photo")},
        {QStringLiteral("origin"), info.origin()},
        {QStringLiteral("extend"), info.getextend()},
    });
    // A null image still sends the form with its text fields, just without a file part.
    if (!image.isNull()) {
        form.addFile(QStringLiteral("fileupload"),
                     QStringLiteral("%1.png").arg(QRandomGenerator::global()->bounded(1 << 30)),
                     QStringLiteral("image/jpeg"), albumPictureData(image, 0.5));
    }
    postMultipartJSON(kTerminalOnCommunity, form, successOf(completion), failureOf(completion));
}

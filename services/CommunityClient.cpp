#include "services/CommunityClient.h"

#include "app/base/LoginUserUtil.h"
#include "app/base/ServerConstants.h"
#include "app/base/ZELKEncrypt.h"
#include "app/base/globinfo.h"
#include "services/NSDictionary_NSURL.h"
#include "services/ServicesLog.h"

#include "platform/foundation/Values.h"

namespace {

void setCommunityHeaders(ServiceHttpClient& client)
{
    client.setDefaultHeader("Content-Type", "application/x-www-form-urlencoded");
}

plat::HttpError unreadable(const QString& what)
{
    return plat::HttpError::jsonParse(what, QUrl());
}

} // namespace

CommunityClient& CommunityClient::sharedClient()
{
    static CommunityClient* client = new CommunityClient();
    return *client;
}

CommunityClient::CommunityClient()
    : ServiceHttpClient(ServerConstants::communityBaseURL())
    , signInClient_(std::make_unique<ServiceHttpClient>(ServerConstants::communitySignInBaseURL()))
{
    setCommunityHeaders(*this);
    setCommunityHeaders(*signInClient_);
}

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
    for (const auto& field : fields) {
        if (field.first != QLatin1String("password") && field.first != QLatin1String("client_secret"))
            inAddress.append(field);
    }
    const QString path =
        QStringLiteral("%1?&%2").arg(QLatin1String(kOAuthTokenPath), NSDictionary_NSURL::getAsQueryParams(inAddress));
    signInClient_->postJSON(
        path, fields,
        [this, completion](const QVariant& reply) {
            qCInfo(lcServices).noquote() << "password grant reply:" << plat::description(reply);
            const CommunityModel model = CommunityModel::fromJSON(reply);
            if (model.accessToken.isEmpty()) {
                if (completion)
                    completion(std::nullopt, unreadable(QStringLiteral("the grant reply holds no access token")));
                return;
            }
            access_token_ = model.accessToken;
            getLoggedInUser(model, completion);
        },
        [completion](const plat::HttpError& error) {
            if (completion)
                completion(std::nullopt, error);
        });
}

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

QString CommunityClient::sig(const QString& baseText)
{
    return ZELKEncrypt::ZELKmd5(baseText);
}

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

void CommunityClient::getSigned(const QString& path, const plat::FormFields& fields, Completion completion)
{
    getJSON(path + QLatin1Char('?') + NSDictionary_NSURL::getAsQueryParams(fields), {}, successOf(completion),
            failureOf(completion));
}

void CommunityClient::postSigned(const QString& path, const plat::FormFields& fields, Completion completion)
{
    postJSON(path, fields, successOf(completion), failureOf(completion));
}

void CommunityClient::postCommand(const QString& commandtype, const plat::FormFields& own, Completion completion,
                                  const QString& address)
{
    const plat::FormFields fields = terminalCommand(commandtype, own);
    const QString path = address.isEmpty() ? QStringLiteral("/") + QLatin1String(kTerminalPath) : address;
    postJSON(path, fields, successOf(completion), failureOf(completion));
}

void CommunityClient::postToAddress(const QString& address, const plat::FormFields& fields, Completion completion)
{
    postJSON(address, fields, successOf(completion), failureOf(completion));
}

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
    if (!plat::isArray(list))
        return items;
    for (const QVariant& entry : list.toList()) {
        if (std::optional<Item> item = make(entry))
            items.append(std::move(*item));
    }
    return items;
}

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
    QStringList logged;
    for (const auto& [name, value] : own)
        logged << name + QStringLiteral(" = ") + plat::description(value);
    qCInfo(lcServices).noquote() << "paramter" + logged.join(QStringLiteral("; "));
    postCommand(QStringLiteral("iclass_favorite_list"), own,
                itemsCompletion<favItem>(QStringLiteral("favoritelist"), favItemOf, std::move(completion)),
                ServerConstants::terminalURL());
}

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

QString CommunityClient::favoriteServiceURL(const QString& path)
{
    QUrl url(ServerConstants::terminalBaseURL());
    url.setPort(9040);
    url.setPath(path);
    return url.toString();
}

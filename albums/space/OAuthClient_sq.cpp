/*
 * Signs a user in to the community server and then asks who the user is. Each of the two clients
 * is one shared instance made on first use. The access token from signIn() goes to getUser_sq(),
 * which sends it with a signature built over it. Replies pass through the albumreply helpers,
 * which turn them into the plain structs filled by the fromDict functions, and a failure goes to
 * the caller's failure handler.
 */
#include "OAuthClient_sq.h"

#include "albums/AlbumReplies.h"

#include "app/base/ServerConstants.h"
#include "app/base/ZELKEncrypt.h"

#include "platform/foundation/Values.h"
#include "platform/net/FormFields.h"

namespace {

using albumreply::valueText;

// The text is escaped as UTF-8 bytes, which leaves plain ASCII, so reading the result back as
// Latin-1 loses nothing. For example "a&b" becomes "a%26b".
QString escaped(const QString& text)
{
    return QString::fromLatin1(plat::percentEscaped(text.toUtf8()));
}

} // namespace

OAuthToken_sq OAuthToken_sq::fromDict(const QVariantMap& reply)
{
    // The values fill the struct by position, so their order here must follow the order in which
    // the fields are declared.
    return {valueText(reply, "access_token"), valueText(reply, "refresh_token"), valueText(reply, "expires_in"),
            valueText(reply, "scope")};
}

UserInfo_Class_sq UserInfo_Class_sq::fromDict(const QVariantMap& entry)
{
    return {valueText(entry, "id"), valueText(entry, "name")};
}

UserInfo_sq UserInfo_sq::fromDict(const QVariantMap& r)
{
    // Filled by position as well: a field added to the struct needs its value at the same place
    // here. The closing {} is the class list, which is filled below.
    UserInfo_sq u{valueText(r, "id"),         valueText(r, "name"),        valueText(r, "type"),
                  valueText(r, "sex"),        valueText(r, "remote_id"),   valueText(r, "province_add"),
                  valueText(r, "nickname"),   valueText(r, "profile_url"), valueText(r, "tel"),
                  valueText(r, "login_name"), valueText(r, "dn"),          {}};
    const QVariant classes = r.value(QStringLiteral("clazz"));
    if (plat::isArray(classes)) {
        for (const QVariant& entry : classes.toList())
            u.user_class.append(UserInfo_Class_sq::fromDict(albumreply::dictionary(entry)));
    }
    return u;
}

// The space service is the community server's sign-in and API, with the
// community's OAuth client.
OAuthClient_sq::OAuthClient_sq() : ServiceHttpClient(&ServerConstants::communitySignInBaseURL)
{
    setDefaultHeader("Content-Type", "application/x-www-form-urlencoded");
}

OAuthClient_sq& OAuthClient_sq::sharedClient()
{
    // Made on the first call and never deleted, so replies that come late while the application
    // ends still find the client.
    static OAuthClient_sq* const instance = new OAuthClient_sq();
    return *instance;
}

// All places are filled by one arg() call. This matters because an escaped name can hold text such
// as "%26": with chained arg() calls the "%26" would itself be taken for a place to fill.
void OAuthClient_sq::signIn(const QString& username, const QString& password,
                            std::function<void(const OAuthToken_sq&)> success,
                            std::function<void(const plat::HttpError&)> failure)
{
    // Escaped so that "&", "=", "+" or a blank in them cannot change the
    // address's other fields.
    const QString path =
        QStringLiteral("%1?equip=ios&equipSoftware=1&equipVersion=%2&username=%3&password=%4&grant_type=password"
                       "&scope=code&client_id=%5&client_secret=%6")
            .arg(QLatin1String(kOAuthTokenPath), QString::fromLatin1(kFixedOrigin), escaped(username),
                 escaped(password), QString::fromLatin1(kCommunityOAuthClientId),
                 QString::fromLatin1(kCommunityOAuthClientSecret));
    postJSON(path, {}, albumreply::deliver(std::move(success)),
             albumreply::reportFailure("get token failure,reason =", std::move(failure)));
}

UserInfoClient_sq::UserInfoClient_sq() : ServiceHttpClient(&ServerConstants::communityBaseURL)
{
    setDefaultHeader("Accept", "text/plain");
}

UserInfoClient_sq& UserInfoClient_sq::sharedClient()
{
    static UserInfoClient_sq* const instance = new UserInfoClient_sq();
    return *instance;
}

QString UserInfoClient_sq::userSig(const QString& accessToken)
{
    // The fields are joined with no separator and in this fixed order, which is not the sorted
    // order of the query. A value changed here must change in getUser_sq() too, or the signature
    // covers something other than what is sent.
    return ZELKEncrypt::ZELKmd5(
        QStringLiteral("equip=iosequipSoftware=1equipVersion=%1access_token=%2v=1.0%3")
            .arg(QString::fromLatin1(kFixedOrigin), accessToken, QString::fromLatin1(kCommunityOAuthClientSecret)));
}

void UserInfoClient_sq::getUser_sq(const QString& accessToken, std::function<void(const UserInfo_sq&)> success,
                                   std::function<void(const plat::HttpError&)> failure)
{
    // The signature is taken from the raw token, and escaping follows only when the whole list is
    // encoded. Sorted by name the fields run access_token, equip, equipSoftware, equipVersion,
    // sig, v.
    const plat::FormFields query = plat::sortedIgnoringCase({
        {QStringLiteral("equip"), QStringLiteral("ios")},
        {QStringLiteral("equipSoftware"), QStringLiteral("1")},
        {QStringLiteral("equipVersion"), QString::fromLatin1(kFixedOrigin)},
        {QStringLiteral("access_token"), accessToken},
        {QStringLiteral("sig"), userSig(accessToken)},
        {QStringLiteral("v"), QStringLiteral("1.0")},
    });
    getJSON(QStringLiteral("/api/account.getLoggedInUser?") + QString::fromLatin1(plat::encodeFormFields(query)), {},
            albumreply::deliver(std::move(success), "result ="),
            albumreply::reportFailure("get token failure,reason =", std::move(failure)));
}

/*
 * Reads the token reply into a CommunityModel, the texts through textUnder and the expiry as a
 * number. There is no failure result, so a caller has to check accessToken itself.
 */
#include "services/CommunityModel.h"

#include "platform/foundation/Values.h"

namespace {

// A number is accepted and turned into text; a list, dictionary or null gives a null string.
QString textUnder(const QVariant& reply, const QString& key)
{
    const QVariant value = plat::valueForKey(reply, key);
    if (plat::isText(value) || plat::isNumber(value))
        return plat::stringValue(value);
    return {};
}

} // namespace

CommunityModel CommunityModel::fromJSON(const QVariant& reply)
{
    CommunityModel model;
    model.accessToken = textUnder(reply, QStringLiteral("access_token"));
    model.refreshToken = textUnder(reply, QStringLiteral("refresh_token"));
    model.scope = textUnder(reply, QStringLiteral("scope"));
    model.expiresIn = plat::doubleValue(plat::valueForKey(reply, QStringLiteral("expires_in")));
    return model;
}

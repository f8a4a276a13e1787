#pragma once

#include <QString>
#include <QVariant>

// The reply of the community password grant. A key that is missing or null
// leaves its text unset and expiresIn 0; a reply that is no object gives a
// model with nothing set.
struct CommunityModel {
    QString accessToken;  // "access_token"
    QString refreshToken; // "refresh_token"
    QString scope;        // "scope"
    double expiresIn = 0; // "expires_in": its number ("3600" reads 3600)

    static CommunityModel fromJSON(const QVariant& reply);
};

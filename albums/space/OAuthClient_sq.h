#pragma once

#include "services/ServiceHttpClient.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>

// The space service's token.
struct OAuthToken_sq {
    QString access_token, refresh_token, expires_in, last_gettoken;
    static OAuthToken_sq fromDict(const QVariantMap& reply);
};

struct UserInfo_Class_sq {
    QString class_id, class_name;
    static UserInfo_Class_sq fromDict(const QVariantMap& entry);
};

struct UserInfo_sq {
    QString sq_id, sq_name, sq_type, sex, remote_id, province_add, nickname, profile_url, tel, login_name, dn;
    QList<UserInfo_Class_sq> user_class; // empty when "clazz" is no list
    static UserInfo_sq fromDict(const QVariantMap& reply);
};

// The space service's password grant. The user name and password travel in
// the address, percent-escaped.
class OAuthClient_sq : public ServiceHttpClient {
    Q_OBJECT
public:
    static OAuthClient_sq& sharedClient();
    void signIn(const QString& username, const QString& password, std::function<void(const OAuthToken_sq&)> success,
                std::function<void(const plat::HttpError&)> failure);

private:
    OAuthClient_sq();
};

// The signed-in user of the space service.
class UserInfoClient_sq : public ServiceHttpClient {
    Q_OBJECT
public:
    static UserInfoClient_sq& sharedClient();
    void getUser_sq(const QString& accessToken, std::function<void(const UserInfo_sq&)> success,
                    std::function<void(const plat::HttpError&)> failure);
    // `sig` of the user request: the upper-case MD5 of the fixed fields, the
    // token and the client secret.
    static QString userSig(const QString& accessToken);

private:
    UserInfoClient_sq();
};

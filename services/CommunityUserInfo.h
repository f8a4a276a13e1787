#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

// The signed-in user of the community server, with the classes the album
// and net-disk screens offer. Every property is required, at every level:
// a reply lacking any key gives no user.

struct CommunityUserInfoSchool {
    int type = 0;
    QString name; // the school's name: second line of a class menu entry
    QString id;
    QString province_add;
    QString remote_id;
    QString city_name;

    static std::optional<CommunityUserInfoSchool> fromJSON(const QVariant& object, QString* error = nullptr);
};

struct CommunityUserInfoClazz {
    QString id;
    CommunityUserInfoSchool school;
    QString css_style;
    int type = 0;
    int available_space = 0;
    QString province_add;
    QString grade_name;
    int template_id = 0;
    int zelk_flag = 0;
    int display_order = 0;
    QString create_at;
    QString name;      // the class name: first line of a class menu entry
    int remote_id = 0; // the class id the album and net-disk requests send

    static std::optional<CommunityUserInfoClazz> fromJSON(const QVariant& object, QString* error = nullptr);
};

struct CommunityUserInfo {
    QString id; // the user's community id
    QString profile_url;
    QString sex;
    QList<CommunityUserInfoClazz> clazz;
    int type = 0;
    QString province_add;
    QString login_name;
    QString name;
    QString remote_id;
    QString nickname;
    QString tel;
    QString dn;

    static std::optional<CommunityUserInfo> fromJSON(const QVariant& reply, QString* error = nullptr);
};

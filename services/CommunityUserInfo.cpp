/*
 * Builds the signed-in user from the server's reply, working inwards: the user reads its list of
 * classes, and each class reads its school. Each level opens a JSONModelReader on its object,
 * pulls the keys one by one and lets finish decide between a model and an error. The reads
 * themselves are not checked, so a partly filled struct exists until finish, and only what finish
 * returns may be used.
 */
#include "services/CommunityUserInfo.h"

#include "services/JSONModelReader.h"

namespace {
// Passed with every key in this file; a key that the server may leave out needs the reader's
// Optional instead, or the whole user is lost with it.
constexpr auto R = JSONModelReader::Required;
}

std::optional<CommunityUserInfoSchool> CommunityUserInfoSchool::fromJSON(const QVariant& object, QString* error)
{
    JSONModelReader in(object, QStringLiteral("school"));
    CommunityUserInfoSchool s;
    s.type = in.int32(QStringLiteral("type"), R);
    s.name = in.text(QStringLiteral("name"), R);
    s.id = in.text(QStringLiteral("id"), R);
    s.province_add = in.text(QStringLiteral("province_add"), R);
    s.remote_id = in.text(QStringLiteral("remote_id"), R);
    s.city_name = in.text(QStringLiteral("city_name"), R);
    return in.finish(s, error);
}

std::optional<CommunityUserInfoClazz> CommunityUserInfoClazz::fromJSON(const QVariant& object, QString* error)
{
    JSONModelReader in(object, QStringLiteral("clazz"));
    CommunityUserInfoClazz c;
    c.id = in.text(QStringLiteral("id"), R);
    // The school is required in turn, so a school without its city_name fails the class, and
    // through it the user.
    c.school = in.object<CommunityUserInfoSchool>(QStringLiteral("school"), R);
    c.css_style = in.text(QStringLiteral("css_style"), R);
    c.type = in.int32(QStringLiteral("type"), R);
    c.available_space = in.int32(QStringLiteral("available_space"), R);
    c.province_add = in.text(QStringLiteral("province_add"), R);
    c.grade_name = in.text(QStringLiteral("grade_name"), R);
    c.template_id = in.int32(QStringLiteral("template_id"), R);
    c.zelk_flag = in.int32(QStringLiteral("zelk_flag"), R);
    c.display_order = in.int32(QStringLiteral("display_order"), R);
    c.create_at = in.text(QStringLiteral("create_at"), R);
    c.name = in.text(QStringLiteral("name"), R);
    // A number here, while the school and the user carry their remote_id as text, so the three
    // cannot be compared without converting.
    c.remote_id = in.int32(QStringLiteral("remote_id"), R);
    return in.finish(c, error);
}

std::optional<CommunityUserInfo> CommunityUserInfo::fromJSON(const QVariant& reply, QString* error)
{
    JSONModelReader in(reply, QStringLiteral("user"));
    CommunityUserInfo u;
    u.id = in.text(QStringLiteral("id"), R);
    u.profile_url = in.text(QStringLiteral("profile_url"), R);
    u.sex = in.text(QStringLiteral("sex"), R);
    // The key must be there even for a user without classes.
    u.clazz = in.list<CommunityUserInfoClazz>(QStringLiteral("clazz"), R);
    u.type = in.int32(QStringLiteral("type"), R);
    u.province_add = in.text(QStringLiteral("province_add"), R);
    u.login_name = in.text(QStringLiteral("login_name"), R);
    u.name = in.text(QStringLiteral("name"), R);
    u.remote_id = in.text(QStringLiteral("remote_id"), R);
    u.nickname = in.text(QStringLiteral("nickname"), R);
    u.tel = in.text(QStringLiteral("tel"), R);
    u.dn = in.text(QStringLiteral("dn"), R);
    return in.finish(u, error);
}

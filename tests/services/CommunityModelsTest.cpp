/*
 * Checks how parsed replies become models, with no server involved. The grant reply is read
 * loosely and falls back to defaults, while a user is accepted only when it is complete down to
 * the school inside a class. The sample texts are nested by joining strings, school into class
 * into user, so a test can drop one key at one level.
 */
#include "services/CommunityModel.h"
#include "services/CommunityUserInfo.h"

#include "platform/foundation/Values.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Text that does not parse, or is not an object, gives an empty map instead of a failure, so a
// typo in a sample shows up later as a rejected user or default values.
QVariantMap json(const QByteArray& text)
{
    return QJsonDocument::fromJson(text).toVariant().toMap();
}

const QByteArray kSchool =
    R"({"type":1,"name":"实验小学","id":"s1","province_add":"p","remote_id":"r","city_name":"c"})";
const QByteArray kClazz = R"({"id":"c1","school":)" + kSchool + R"(,"css_style":"x","type":1,"available_space":5,
    "province_add":"p","grade_name":"三年级","template_id":2,"zelk_flag":0,"display_order":1,
    "create_at":"2016-05-04","name":"三年二班","remote_id":"4711"})";
// The argument goes verbatim between the array brackets: "" gives an empty class list, kClazz a
// list of one.
QByteArray user(const QByteArray& clazz)
{
    return R"({"id":"u1","profile_url":"http://p","sex":"男","clazz":[)" + clazz
           + R"(],"type":1,"province_add":"p","login_name":"wang","name":"王老师","remote_id":"9","nickname":"w",
        "tel":"1","dn":"138"})";
}

TEST(CommunityModelsTest, GrantReplyReadsLoosely)
{
    struct Case {
        QVariant reply;
        QString accessToken;
        double expiresIn;
    };
    // expires_in may be a number or a numeric string, so "7200" reads as 7200. Null values, a list
    // and an invalid variant all end in "" and 0.
    const QList<Case> cases{
        {json(R"({"access_token":"T1","refresh_token":"R","scope":"all","expires_in":3600})"), "T1", 3600},
        {json(R"({"access_token":"T2","expires_in":"7200"})"), "T2", 7200},
        {json(R"({"access_token":null,"expires_in":null})"), "", 0},
        {QVariant(QVariantList{1}), "", 0},
        {QVariant(), "", 0},
    };
    for (const Case& c : cases) {
        const CommunityModel model = CommunityModel::fromJSON(c.reply);
        EXPECT_EQ(model.accessToken, c.accessToken);
        EXPECT_EQ(model.expiresIn, c.expiresIn);
    }
    const CommunityModel nulls = CommunityModel::fromJSON(json(R"({"refresh_token":null,"scope":null})"));
    EXPECT_TRUE(nulls.refreshToken.isNull());
    EXPECT_TRUE(nulls.scope.isNull());
}

TEST(CommunityModelsTest, UserNeedsEveryKeyAtEveryLevel)
{
    const std::optional<CommunityUserInfo> full = CommunityUserInfo::fromJSON(json(user(kClazz)));
    ASSERT_TRUE(full.has_value());
    ASSERT_EQ(full->clazz.size(), 1);
    EXPECT_EQ(full->clazz[0].name, QString::fromUtf8("三年二班"));
    // The sample has remote_id as the string "4711"; the model holds a number.
    EXPECT_EQ(full->clazz[0].remote_id, 4711);
    EXPECT_EQ(full->clazz[0].school.name, QString::fromUtf8("实验小学"));

    const std::optional<CommunityUserInfo> noClasses = CommunityUserInfo::fromJSON(json(user("")));
    ASSERT_TRUE(noClasses.has_value());
    EXPECT_TRUE(noClasses->clazz.isEmpty());

    // One key is missing per level: user, school, class. A gap deep down rejects the whole user,
    // not just the class it sits in.
    QVariantMap withoutDn = json(user(kClazz));
    withoutDn.remove("dn");
    EXPECT_FALSE(CommunityUserInfo::fromJSON(withoutDn).has_value());
    QByteArray schoolWithoutCity = kClazz;
    // The replace matches exact bytes; if kSchool is reworded it changes nothing and the check
    // below fails on a complete user.
    schoolWithoutCity.replace(R"(,"city_name":"c")", "");
    EXPECT_FALSE(CommunityUserInfo::fromJSON(json(user(schoolWithoutCity))).has_value());
    QByteArray clazzWithoutName = kClazz;
    clazzWithoutName.replace(R"("name":"三年二班",)", "");
    EXPECT_FALSE(CommunityUserInfo::fromJSON(json(user(clazzWithoutName))).has_value());
}

} // namespace

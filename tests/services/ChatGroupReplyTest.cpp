/*
 * Checks how the replies for a group list and for individual info are mapped from parsed JSON to
 * their models. json() turns a literal into the QVariant that fromJSON takes, and fromJSON answers
 * with a model or, when a required key is missing or unreadable, with none. The tests cover
 * conversions between text and number, the required keys and the text getLastName derives from a
 * member's name.
 */
#include "services/IMClientGroupListModel.h"
#include "services/IMClientIndividualInfoModel.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// A literal with a syntax error is reported here, so that a typo in a broken reply below is not
// mistaken for the rejection under test.
QVariant json(const char* text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return document.toVariant();
}

// Numbers come both plain and as text: the group's role is "2" and the second member's usertype
// "3". The second member also lacks userid, remoteid and other keys that may be absent.
const char* kGroupList = R"({
  "code": "0", "value": "成功",
  "list": [{
    "desc": "三年级", "type": 1, "id": "88", "name": "三年二班", "classid": "88", "role": "2", "count": 2,
    "memberlist": [
      {"userid": "501", "usertype": 1, "groupid": "88", "groupType": 1, "remoteid": "9501", "role": 1000,
       "groupName": "三年二班", "groupDesc": "d", "classid": "88", "name": "王老师"},
      {"usertype": "3", "groupType": 1, "role": 1, "name": "Li Lei"}
    ]
  }]
})";

TEST(ChatGroupReplyTest, GroupListReplyMapsWithConversions)
{
    const std::optional<IMClientGroupListModel> model = IMClientGroupListModel::fromJSON(json(kGroupList));
    ASSERT_TRUE(model.has_value());
    EXPECT_EQ(model->code, "0");
    EXPECT_EQ(model->value, QString::fromUtf8("成功"));
    ASSERT_EQ(model->list.size(), 1);
    const IMClientGroupList& group = model->list[0];
    EXPECT_EQ(group.id, "88");
    EXPECT_EQ(group.classid, "88");
    EXPECT_EQ(group.name, QString::fromUtf8("三年二班"));
    EXPECT_EQ(group.role, 2); // arrived as the text "2"
    EXPECT_EQ(group.type, 1);
    EXPECT_EQ(group.count, 2);
    ASSERT_EQ(group.memberlist.size(), 2);
    EXPECT_EQ(group.memberlist[0].userid, "501");
    EXPECT_EQ(group.memberlist[0].remoteid, "9501");
    EXPECT_EQ(group.memberlist[0].role, 1000);
    // Sent as the text "3". Text that holds a number converts, while a type of "x" makes the whole
    // reply unreadable, as the next test shows.
    EXPECT_EQ(group.memberlist[1].usertype, 3);
    EXPECT_TRUE(group.memberlist[1].userid.isNull()); // optional and missing
    // A code sent as a number reads as its text.
    EXPECT_EQ(IMClientGroupListModel::fromJSON(json(R"({"code":0,"value":"","list":[]})"))->code, "0");
}

TEST(ChatGroupReplyTest, MissingOrUnreadableRequiredKeyGivesNoModel)
{
    // The cases cover code, value and list of the reply, type, role, count and memberlist of a
    // group, and usertype, groupType and role of a member. One bad member rejects the whole reply.
    // The count 9999999999 is over the 32-bit limit of 2147483647 and is refused, not cut down.
    const char* broken[] = {
        R"({"value":"v","list":[]})",
        R"({"code":"0","list":[]})",
        R"({"code":"0","value":"v"})",
        R"({"code":"0","value":"v","list":null})",
        R"({"code":"0","value":"v","list":{}})",
        R"({"code":{},"value":"v","list":[]})",
        R"({"code":"0","value":"v","list":[{"role":1,"count":0,"memberlist":[]}]})",
        R"({"code":"0","value":"v","list":[{"type":1,"count":0,"memberlist":[]}]})",
        R"({"code":"0","value":"v","list":[{"type":1,"role":1,"memberlist":[]}]})",
        R"({"code":"0","value":"v","list":[{"type":1,"role":1,"count":0}]})",
        R"({"code":"0","value":"v","list":[{"type":"x","role":1,"count":0,"memberlist":[]}]})",
        R"({"code":"0","value":"v","list":[{"type":1,"role":1,"count":0,"memberlist":[{"groupType":1,"role":1}]}]})",
        R"({"code":"0","value":"v","list":[{"type":1,"role":1,"count":0,"memberlist":[{"usertype":1,"role":1}]}]})",
        R"({"code":"0","value":"v","list":[{"type":1,"role":1,"count":0,"memberlist":[{"usertype":1,"groupType":1}]}]})",
        R"({"code":"0","value":"v","list":[{"type":1,"role":1,"count":0,"memberlist":[7]}]})",
        R"({"code":"0","value":"v","list":[{"type":1,"role":1,"count":9999999999,"memberlist":[]}]})",
        R"([1,2])",
    };
    for (const char* text : broken) {
        QString error;
        EXPECT_FALSE(IMClientGroupListModel::fromJSON(json(text), &error).has_value()) << text;
        EXPECT_FALSE(error.isEmpty()) << text;
    }
    // An invalid QVariant is refused too, here without the optional error argument.
    EXPECT_FALSE(IMClientGroupListModel::fromJSON(QVariant()).has_value());
    // An empty group list is a valid reply.
    const std::optional<IMClientGroupListModel> empty =
        IMClientGroupListModel::fromJSON(json(R"({"code":"0","value":"v","list":[]})"));
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->list.isEmpty());
}

TEST(ChatGroupReplyTest, LastNameIsTheAsciiNameOrThePinyinInitial)
{
    // One member serves for all cases, so getLastName has to work from the current name on each
    // call. 王 is read wang and 张 zhang, giving w and z.
    IMClientMemberList member;
    const QList<QPair<QString, QString>> cases{
        {"Li Lei", "Li Lei"},
        {QString::fromUtf8("王老师"), "w"},
        {QString::fromUtf8("张三"), "z"},
        {"", ""},
    };
    for (const auto& [name, expected] : cases) {
        member.name = name;
        EXPECT_EQ(member.getLastName(), expected) << name.toStdString();
    }
}

TEST(ChatGroupReplyTest, IndividualInfoNeedsOnlyResult)
{
    // dn arrives as a number too large for 32 bits and has to come out as its plain digits,
    // without an exponent. A null remark reads as empty text.
    const std::optional<IMClientIndividualInfoModel> info =
        IMClientIndividualInfoModel::fromJSON(json(R"({"result":"1","name":"王老师","dn":13800000000,"remark":null})"));
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->result, 1);
    EXPECT_EQ(info->name, QString::fromUtf8("王老师"));
    EXPECT_EQ(info->dn, "13800000000");
    EXPECT_TRUE(info->remark.isEmpty());
    EXPECT_FALSE(IMClientIndividualInfoModel::fromJSON(json(R"({"desc":"x","name":"n"})")).has_value());
}

} // namespace

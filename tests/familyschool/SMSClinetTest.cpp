#include "FamilySchoolTest.h"

#include "familyschool/ContactClient.h"
#include "familyschool/SMSClinet.h"

#include "services/CommunityClient.h"
#include "services/HuxJSONRequestOperation.h"

#include "platform/foundation/Values.h"

#include <functional>
#include <optional>

using testsupport::StandInReply;
using testsupport::StandInRequest;

class SMSClinetTest : public FamilySchoolTest {
protected:
    void SetUp() override
    {
        FamilySchoolTest::SetUp();
        signInAsTeacher();
    }
    // Runs `send`, waits for its one request and answers it.
    StandInRequest requestOf(const std::function<void()>& send)
    {
        // Counted before sending, so the wait looks for one request more than earlier calls in the
        // same test have left behind. With two requests already in, `before` is 2 and the wait is
        // for 3.
        const int before = server.requestCount();
        send();
        // EXPECT rather than ASSERT, because a failed ASSERT returns without a value and does not
        // compile in a function that returns a request.
        EXPECT_TRUE(server.waitForRequests(before + 1));
        return server.lastRequest();
    }
};

TEST_F(SMSClinetTest, EveryCommandSendsItsFieldsInTheServicesOrder)
{
    SMSClinet& sms = SMSClinet::sharedClient();
    CommunityClient& community = CommunityClient::sharedClient();
    // Read from the running app instead of being written out. The two favourite cases expect a
    // fixed text of their own in this field.
    const QString origin = globinfo::getInstance().origin();
    struct Case {
        const char* name;
        std::function<void()> send;
        QString path;
        // Compared as a whole list, so a missing, extra or reordered field fails the case.
        QStringList fields;
        // May cover just some of the fields. Those left out are still checked by name and
        // position, but not by value.
        QList<QPair<QString, QString>> values;
    };
    const QString terminal = "/classSpace/module/terminal/terminal";
    // Some arguments are replaced on the way out. SMSbox is given "send_box" and still sends
    // "receive_box"; sendMsg is given "3" and "77" but sends "0" for sendmode and msgid;
    // getContact is given "5" and "6" and sends "0" for grouptype and groupid. Null texts get
    // defaults: a null message type goes as "2", a null student as "0", a null sender name as an
    // empty text. The favourites search passes just its keyword, so the user id "4711" has to come
    // from the sign-in state.
    const QList<Case> cases{
        {"inbox listing",
         [&] { sms.sendbox("2", "receive_box", "202405", "0", "25", "", {}, {}); },
         terminal,
         {"query_type", "month", "page_size", "keystring", "commandtype", "msgid", "origin", "extend"},
         {{"query_type", "2"},
          {"month", "202405"},
          {"page_size", "25"},
          {"keystring", ""},
          {"commandtype", "receive_box"},
          {"msgid", "0"},
          {"origin", origin}}},
        {"sent box, next page with search words",
         [&] { sms.sendbox("1", "send_box", "202312", "981", "25", "作业", {}, {}); },
         terminal,
         {"query_type", "month", "page_size", "keystring", "commandtype", "msgid", "origin", "extend"},
         {{"commandtype", "send_box"}, {"msgid", "981"}, {"keystring", "作业"}, {"month", "202312"}}},
        {"inbox listing whatever box is named",
         [&] { sms.SMSbox("2", "send_box", "202405", "0", "25", "", {}, {}); },
         terminal,
         {"query_type", "month", "page_size", "keystring", "commandtype", "msgid", "origin", "extend"},
         {{"commandtype", "receive_box"}}},
        {"send",
         [&] { sms.sendMsg("1", "4711", "3", "1,2,3", "88", "77", "2024-05-01 08:00:00", "明天春游", true, {}, {}); },
         terminal,
         {"msgtype", "sendid", "sendmode", "recivid", "sendtime", "msgid", "messagecontent", "commandtype", "origin",
          "extend", "issign"},
         {{"msgtype", "1"},
          {"sendid", "4711"},
          {"sendmode", "0"},
          {"recivid", "1,2,3"},
          {"sendtime", "2024-05-01 08:00:00"},
          {"msgid", "0"},
          {"messagecontent", "明天春游"},
          {"commandtype", "sendmsg"},
          {"issign", "0"}}},
        {"send without a type",
         [&] { sms.sendMsg(QString(), "4711", "0", "9", "", "0", "2024-05-01 08:00:00", "x", false, {}, {}); },
         terminal,
         {"msgtype", "sendid", "sendmode", "recivid", "sendtime", "msgid", "messagecontent", "commandtype", "origin",
          "extend", "issign"},
         {{"msgtype", "2"}}},
        {"family number",
         [&] { sms.sendNumAndName("爸爸", "0", "3", "13800000000", {}, {}); },
         terminal,
         {"position", "tel", "name", "type", "commandtype", "origin", "extend"},
         {{"position", "3"},
          {"tel", "13800000000"},
          {"name", "爸爸"},
          {"type", "0"},
          {"commandtype", "editteacherfamiliaritynumber"}}},
        {"dial",
         [&] { sms.PlayNumAndName("爸爸", "13800000000", {}, {}); },
         terminal,
         {"tel", "studentid", "commandtype", "origin", "extend"},
         {{"tel", "13800000000"}, {"studentid", "0"}, {"commandtype", "teacher_p2p_dial"}}},
        {"favourite",
         [&] { sms.Fav_msg("55", "7", "4711", QString(), "内容", "2024-05-01", QString(), {}, {}); },
         terminal,
         {"msg_id", "msg_type", "send_id", "send_name", "send_content", "send_date", "student_id", "commandtype",
          "origin", "extend"},
         {{"send_id", "0"},
          {"send_name", ""},
          {"student_id", "0"},
          {"commandtype", "fav_msg"},
          {"origin", "J78H47Z9.2.9"}}},
        {"unfavourite",
         [&] { sms.unFav_msg("55", {}, {}); },
         terminal,
         {"msg_id", "commandtype", "origin", "extend"},
         {{"commandtype", "cancelfav_msg"}, {"origin", "J78H47Z9.2.9"}}},
        {"report",
         [&] { sms.report("照片不合适", {}, {}); },
         terminal,
         {"content", "commandtype", "origin", "extend"},
         {{"content", "照片不合适"}, {"commandtype", "feedback"}}},
        {"delivery report",
         [&] { community.getSendPeopleList("981", "2024-05-01 08:00:00", {}); },
         terminal,
         {"commandtype", "origin", "extend", "timestamp", "msg_id"},
         {{"commandtype", "send_box_report"}, {"msg_id", "981"}}},
        {"family numbers",
         [&] { community.getphoneList(1, {}); },
         terminal,
         {"commandtype", "origin", "extend"},
         {{"commandtype", "query_familiarity_number"}}},
        {"favourites search",
         [&] { community.getfavBoxList("春游", {}); },
         terminal,
         {"commandtype", "origin", "extend", "currentuserid", "keyword"},
         {{"commandtype", "iclass_favorite_list"}, {"currentuserid", "4711"}, {"keyword", "春游"}}},
        {"contact groups",
         [&] { ContactClient::sharedClient().getContact("2", "5", "6", {}, {}); },
         terminal,
         {"commandtype", "origin", "extend", "type", "grouptype", "groupid"},
         {{"commandtype", "getgroupinfo"}, {"type", "2"}, {"grouptype", "0"}, {"groupid", "0"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // requestOf answers the latest request, so a case has to send exactly one. A second, late
        // one could be taken for the request of the next case.
        const StandInRequest request = requestOf(c.send);
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, c.path);
        EXPECT_EQ(request.fieldNames(), c.fields);
        for (const auto& [name, value] : c.values)
            EXPECT_EQ(request.field(name), value) << name.toStdString();
        // The content of this field is not pinned down; it just has to be there and not be empty.
        EXPECT_FALSE(request.field("extend").isEmpty());
    }
}

// The caller passes "2" and the request must carry "8", so the type depends on the signed-in role
// and not on the argument alone. For the teacher above, a given "1" stays "1".
TEST_F(SMSClinetTest, AParentsMessageGoesAsTypeEight)
{
    // Replaces the teacher that SetUp signed in, and so has to come before the send.
    signInAsParent();
    const StandInRequest request = requestOf([] {
        SMSClinet::sharedClient().sendMsg("2", "5001", "0", "4711", "", "0", "2024-05-01 08:00:00", "老师好", true, {},
                                          {});
    });
    EXPECT_EQ(request.field("msgtype"), "8");
}

// The crossed keys are the two sender ids: the reply's sendUserId lands in senderid, while the
// reply's senderid lands in senderidd. Mixing them up would give "1023_4711" where "4711" is
// expected.
TEST_F(SMSClinetTest, BoxRepliesBecomeMessagesWithTheCrossedKeys)
{
    struct Case {
        const char* name;
        QByteArray reply;
        QString result;
        QString desc;
        QStringList ids;
    };
    // A null list and an absent list both give an empty message list, not a failure, and result
    // "0" still reaches the success callback. Ids may be numbers or texts: 7 and "8" become "7"
    // and "8". An absent desc reads as an empty text.
    const QList<Case> cases{
        {"null list", R"({"result":1,"desc":"ok","msglist":null})", "1", "ok", {}},
        {"no list", R"({"result":"0","desc":"无权限"})", "0", "无权限", {}},
        {"two messages", R"({"result":1,"msglist":[{"msg_id":7},{"msg_id":"8"}]})", "1", "", {"7", "8"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to be in place before the call below, and takes over from the reply of the previous
        // case.
        server.onCommand("receive_box", StandInReply::json(c.reply));
        // An optional tells "no reply yet" apart from a reply with an empty list, which two of the
        // cases expect.
        std::optional<SMSMsgList> got;
        SMSClinet::sharedClient().sendbox("2", "receive_box", "202405", "0", "25", "",
                                          [&](const SMSMsgList& list) { got = list; }, {});
        // ASSERT, because the lines below dereference `got`. The callback writes to this local by
        // reference, so the wait also keeps it in scope until the reply is in.
        ASSERT_TRUE(testsupport::waitUntil([&] { return got.has_value(); }));
        // The result can arrive as a number or a text, so it is turned into text before comparing:
        // 1 and "1" both give "1".
        EXPECT_EQ(plat::description(got->result), c.result);
        EXPECT_EQ(plat::stringValue(got->desc), c.desc);
        QStringList ids;
        for (const SMSMsg& msg : got->msgList)
            ids << msg.msg_id;
        EXPECT_EQ(ids, c.ids);
    }

    // One full row, mixing nulls, numbers and texts. Null content and weburl must read as empty
    // texts, and the numbers 14 and 3 as "14" and "3".
    server.onCommand("receive_box", StandInReply::json(R"({"result":1,"msglist":[{"msg_id":9,"content":null,
        "weburl":null,"sendUserId":"4711","senderid":"1023_4711","sendername":"王老师","msg_type":14,
        "timestamp":"2024-05-01 08:00:00","cnt":3,"receviceid":"5001","student_id":"66","receiver":"李明"}]})"));
    std::optional<SMSMsgList> got;
    SMSClinet::sharedClient().sendbox("2", "receive_box", "202405", "0", "25", "",
                                      [&](const SMSMsgList& list) { got = list; }, {});
    ASSERT_TRUE(testsupport::waitUntil([&] { return got.has_value(); }));
    // Guards first() below, which must not be called on an empty list.
    ASSERT_EQ(got->msgList.size(), 1);
    const SMSMsg msg = got->msgList.first();
    EXPECT_EQ(msg.senderid, "4711");
    EXPECT_EQ(msg.senderidd, "1023_4711");
    EXPECT_TRUE(msg.content.isEmpty());
    EXPECT_TRUE(msg.weburl.isEmpty());
    EXPECT_EQ(msg.msg_type, "14");
    EXPECT_EQ(msg.cnt, "3");
    EXPECT_EQ(msg.receiver, "李明");
}

// An entry is dropped when one of its keys is absent or null. Of the four entries, the second has
// no isYd and the third has a null one, so the first and fourth remain, in that order. The number
// 0 in the fourth counts as a value.
TEST_F(SMSClinetTest, AFamilyNumberMissingAKeyIsLeftOutAndTheOthersKeepTheirOrder)
{
    server.onCommand("query_familiarity_number", StandInReply::json(R"({"result":1,"qqlist":[
        {"dn":"13800000001","isYd":"1","number":"1","relation":"爸爸"},
        {"dn":"13800000002","number":"2","relation":"妈妈"},
        {"dn":"13800000003","isYd":null,"number":"3","relation":"爷爷"},
        {"dn":13800000004,"isYd":0,"number":4,"relation":"奶奶"}]})"));
    std::optional<QList<textItem>> got;
    // On failure `items` would be empty and `got` would stay unset, so an error shows up as a
    // timeout of the wait below.
    CommunityClient::sharedClient().getphoneList(
        1, [&](const std::optional<QList<textItem>>& items, const std::optional<plat::HttpError>&) { got = items; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return got.has_value(); }));
    ASSERT_EQ(got->size(), 2);
    EXPECT_EQ(got->at(0).relation, "爸爸");
    EXPECT_EQ(got->at(1).relation, "奶奶");
    // 13800000004 arrives as a JSON number and does not fit in 32 bits. It must come back with all
    // its digits, neither cut off nor in exponent form.
    EXPECT_EQ(got->at(1).dn, "13800000004");
    EXPECT_EQ(got->at(1).number, "4");
}

// Covers two things: the rows of a delivery report, and the way a failed send is reported to its
// caller.
TEST_F(SMSClinetTest, DeliveryRowsKeepKnownKeysAndAFailureReachesTheFailureBlock)
{
    // The reply has no result key and its rows are still read. The unknown key "extra" is ignored,
    // and a row holding nothing but a receiver is kept.
    server.onCommand("send_box_report", StandInReply::json(R"({"list":[
        {"receiver":"李明家长","status":"2","msg_id":"9","extra":"x"},{"receiver":"张🌸"}]})"));
    std::optional<QList<sendItem>> rows;
    CommunityClient::sharedClient().getSendPeopleList(
        "9", "t",
        [&](const std::optional<QList<sendItem>>& items, const std::optional<plat::HttpError>&) { rows = items; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return rows.has_value(); }));
    ASSERT_EQ(rows->size(), 2);
    EXPECT_EQ(rows->at(0).receiver, "李明家长");
    EXPECT_EQ(rows->at(0).status, "2");
    EXPECT_EQ(rows->at(1).receiver, "张🌸");

    // The service's "refused" code, an HTTP error and a body that is not
    // JSON all reach the failure block, with nothing as the first value.
    const QList<StandInReply> failures{StandInReply::json(R"({"result":-10000,"desc":"登录超时"})"),
                                       StandInReply::json("{}", 500), StandInReply::text("<html>", "text/html")};
    for (const StandInReply& failure : failures) {
        // Replaces the answer for the same command, so each pass of the loop meets a different
        // kind of failure.
        server.onCommand("sendmsg", failure);
        bool succeeded = false;
        std::optional<plat::HttpError> error;
        SMSClinet::sharedClient().sendMsg(
            "2", "4711", "0", "1", "", "0", "t", "x", false, [&](const ResultMsg&) { succeeded = true; },
            [&](const QVariant& nothing, const plat::HttpError& e) {
                EXPECT_FALSE(nothing.isValid());
                error = e;
            });
        // Waits for either callback, so a wrong success ends the wait at once and is reported by
        // the next check instead of as a timeout.
        ASSERT_TRUE(testsupport::waitUntil([&] { return error.has_value() || succeeded; }));
        EXPECT_FALSE(succeeded);
    }
    server.onCommand("sendmsg", StandInReply::json(R"({"result":-10000,"desc":"登录超时"})"));
    // The loop shows that a failure arrives; this second refusal checks what it says. The code
    // must be ResultRefused and the description must be the reply's own desc.
    std::optional<plat::HttpError> refused;
    SMSClinet::sharedClient().sendMsg("2", "4711", "0", "1", "", "0", "t", "x", false, {},
                                      [&](const QVariant&, const plat::HttpError& e) { refused = e; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return refused.has_value(); }));
    EXPECT_EQ(refused->code, HuxJSONRequestOperation::ResultRefused);
    EXPECT_EQ(refused->description, "登录超时");
}

// Of four groups, those with id 0, with no id and with the id "abc" are dropped, which leaves
// "12". An id therefore has to be a number other than zero, though it may be written as text.
TEST_F(SMSClinetTest, ContactGroupsWithoutAUsableIdAreLeftOut)
{
    server.onCommand("getgroupinfo", StandInReply::json(R"({"result":1,"groupList":[
        {"group_id":0,"group_name":"零"},{"group_name":"无号"},{"group_id":"abc","group_name":"字母"},
        {"group_id":"12","group_name":"一年级","group_members_count":"40",
         "group_members":[{"id":1,"name":"甲","order_status":"0"}]}]})"));
    std::optional<ContactGroup> got;
    ContactClient::sharedClient().getContact("2", "0", "", [&](const ContactGroup& g) { got = g; }, {});
    ASSERT_TRUE(testsupport::waitUntil([&] { return got.has_value(); }));
    ASSERT_EQ(got->groupList.size(), 1);
    EXPECT_EQ(got->groupList.first().groupKey(), "12");
    // The reply claims 40 members but lists one. The size follows the list, not the count.
    EXPECT_EQ(got->groupList.first().group_members.size(), 1);
}

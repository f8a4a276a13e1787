#include "services/CommunityClient.h"

#include "app/base/ServerConstants.h"

#include "tests/services/CommunityTest.h"
#include "tests/support/AppTest.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/Waits.h"

#include <QCryptographicHash>

using testsupport::StandInFields;
using testsupport::StandInReply;

namespace {

// Hashes the UTF-8 bytes and gives 32 upper-case hex digits. Signatures are compared as text, so
// both the encoding and the letter case matter.
QString md5Upper(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
}

// A complete detail record that mixes numbers and numbers written as text: view_count is "12" and
// has to be read as 12, while down_count is a plain 3. The last test changes a copy of it to make
// a refusal.
const char kDetail[] = R"({"result":1,"desc":"","obj":{"grade":"三年级","subject":"语文","res_size":"2.4MB",
    "version":"人教版","res_url":"http://c/r/7.ppt","id":7,"res_info":"课件 📘","view_count":"12","res_type":"ppt",
    "down_count":3,"remote_download_path":"/r/7.ppt","res_id":7,"res_name":"第一单元课件","upload_time":"2026-11-01"}})";

class LearnResourceRequestsTest : public servicetest::CommunityTest {
protected:
    // Result and error are both optional because a refusal by the server sets neither. A caller
    // that checks the error alone would take a refusal for a success.
    template <typename Result>
    struct Outcome {
        int calls = 0;
        std::optional<Result> result;
        std::optional<plat::HttpError> error;
    };
    // The default search text holds a blank, an ampersand and a plus, which mean something else in
    // a form body unless they are escaped. The server has to get them back unchanged.
    Outcome<QList<LearnResourceItem>> list(const QString& keystring = QStringLiteral("古诗 & 词+"))
    {
        Outcome<QList<LearnResourceItem>> outcome;
        // The arguments appear in the form as type_id "2", subject_id "1", the grade and tag 5.
        // The last_id of 0 and the empty version are not passed here, yet they are sent and signed
        // too.
        CommunityClient::sharedClient().getResourceList(keystring, "2", "1", QStringLiteral("三年级"), 5,
                                                        [&](const auto& items, const auto& error) {
                                                            ++outcome.calls;
                                                            outcome.result = items;
                                                            outcome.error = error;
                                                        });
        // The wait's own result is not checked. If no callback comes in time, calls stays 0 and
        // the caller's check fails.
        testsupport::waitUntil([&] { return outcome.calls > 0; });
        // Runs what is still queued on the main thread, so that a second callback would be counted
        // as well.
        testsupport::drainMainQueue();
        return outcome;
    }
    Outcome<ResourceObj> detail(qint64 id)
    {
        Outcome<ResourceObj> outcome;
        CommunityClient::sharedClient().getResourceDetail(id, [&](const auto& obj, const auto& error) {
            ++outcome.calls;
            outcome.result = obj;
            outcome.error = error;
        });
        testsupport::waitUntil([&] { return outcome.calls > 0; });
        testsupport::drainMainQueue();
        return outcome;
    }
};

} // namespace

TEST_F(LearnResourceRequestsTest, RequestsCarryTheirFieldsAndASignatureOverTheirParameterText)
{
    signIn();
    // The result is the text "1" here and a number in the detail reply. Both have to count as
    // success.
    server.onPath(
        "/api/res/getreslist",
        StandInReply::json(R"({"desc":"","result":"1","obj":[{"res_type":"doc","res_name":"古诗词","res_id":3}]})"));
    server.onPath("/api/res/getresinfo", StandInReply::json(kDetail));

    const auto listed = list();
    ASSERT_EQ(listed.calls, 1);
    ASSERT_TRUE(listed.result);
    ASSERT_EQ(listed.result->size(), 1);
    EXPECT_EQ(listed.result->first().res_name, QStringLiteral("古诗词"));
    EXPECT_EQ(listed.result->first().res_id, 3);
    // value(0) gives a default-made record when no request arrived, so the comparison below fails
    // instead of reading past the end.
    const auto request = server.requestsTo("/api/res/getreslist").value(0);
    // The signed text joins name=value pairs with nothing between them, in a fixed order that
    // differs from the order of the fields listed below. Values go in unescaped, and the token is
    // named access-token here although its form field is access_token. Changing any of this
    // changes the hash.
    const QString sig = md5Upper(QStringLiteral("keystring=古诗 & 词+v=1.0last_id=0tag=5subject_id=1grade=三年级"
                                                "access-token=TOK&1type_id=2version="));
    EXPECT_EQ(request.formFields, (StandInFields{{"keystring", "古诗 & 词+"},
                                                 {"access_token", "TOK&1"},
                                                 {"subject_id", "1"},
                                                 {"v", "1.0"},
                                                 {"sig", sig},
                                                 {"last_id", "0"},
                                                 {"type_id", "2"},
                                                 {"grade", "三年级"},
                                                 {"version", ""},
                                                 {"tag", "5"}}));
    // The text holds no time or random part: the same call signs the same.
    list();
    EXPECT_EQ(server.requestsTo("/api/res/getreslist").value(1).field("sig"), sig);

    const auto detailed = detail(7);
    ASSERT_TRUE(detailed.result);
    EXPECT_FALSE(detailed.error);
    EXPECT_EQ(detailed.result->view_count, 12);
    EXPECT_EQ(detailed.result->res_info, QStringLiteral("课件 📘"));
    EXPECT_EQ(detailed.result->remote_download_path, "/r/7.ppt");
    // The detail request signs its own shorter text: v, access-token and res_id, again without
    // separators.
    EXPECT_EQ(server.requestsTo("/api/res/getresinfo").value(0).formFields,
              (StandInFields{{"access_token", "TOK&1"},
                             {"v", "1.0"},
                             {"sig", md5Upper("v=1.0access-token=TOK&1res_id=7")},
                             {"res_id", "7"}}));
}

TEST_F(LearnResourceRequestsTest, RefusalsUnreadableRepliesFailuresAndNoSignInEachReportTheirWay)
{
    // Without a community sign-in nothing is sent and the caller hears an error.
    const auto unsigned_ = list();
    // The callback still comes exactly once, so a caller waiting for an answer is not left hanging
    // when nothing is sent.
    EXPECT_EQ(unsigned_.calls, 1);
    EXPECT_TRUE(unsigned_.error);
    EXPECT_EQ(server.requestCount(), 0);

    signIn();
    // The two flags tell which of the optionals should be set. Both are false for a refusal, where
    // result is 0.
    struct Case {
        const char* name;
        StandInReply reply;
        bool result;
        bool error;
    };
    // One bad entry fails the whole list: a missing res_type or a res_id that is no number gives
    // an error, not a shorter list. A missing desc is an error too, but an empty obj is a success
    // with an empty list.
    const QList<Case> cases{
        {"refused", StandInReply::json(R"({"desc":"无权限","result":0,"obj":[]})"), false, false},
        {"entry without res_type", StandInReply::json(R"({"desc":"","result":1,"obj":[{"res_name":"x","res_id":1}]})"),
         false, true},
        {"res_id not a number",
         StandInReply::json(R"({"desc":"","result":1,"obj":[{"res_type":"a","res_name":"x","res_id":"七"}]})"), false,
         true},
        {"no desc", StandInReply::json(R"({"result":1,"obj":[]})"), false, true},
        {"empty list", StandInReply::json(R"({"desc":"","result":1,"obj":[]})"), true, false},
        {"server error", StandInReply::json("{}", 500), false, true},
    };
    // The same path is given a new reply on each turn, so this relies on onPath replacing the
    // reply set before.
    for (const Case& c : cases) {
        server.onPath("/api/res/getreslist", c.reply);
        const auto outcome = list();
        EXPECT_EQ(outcome.calls, 1) << c.name;
        EXPECT_EQ(outcome.result.has_value(), c.result) << c.name;
        EXPECT_EQ(outcome.error.has_value(), c.error) << c.name;
    }

    // A detail whose record lacks a key is not read; a refusal gives neither.
    server.onPath("/api/res/getresinfo",
                  {StandInReply::json(R"({"result":1,"desc":"","obj":{"res_id":7}})"),
                   StandInReply::json(QByteArray(kDetail).replace(R"("result":1)", R"("result":0)"))});
    // The two replies are used in the order listed. This call gets the record that holds just
    // res_id, and the next one gets the complete record with its result changed to 0.
    const auto partial = detail(7);
    EXPECT_FALSE(partial.result);
    EXPECT_TRUE(partial.error);
    // The record in this reply is complete, so the result of 0 alone is what keeps it from the
    // caller.
    const auto refused = detail(8);
    EXPECT_FALSE(refused.result);
    EXPECT_FALSE(refused.error);
}

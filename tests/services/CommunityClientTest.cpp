/*
 * Drives the shared community client against a loopback server and checks both what it sends and
 * what it reports back. A test registers canned replies by path, starts a call, waits for its
 * completion and then reads the recorded requests. The fixture points the community and the
 * terminal address at the same server, so sign-in, signed calls, terminal commands and plain posts
 * land in one request list. Sign-in takes two requests in a fixed order: the password grant yields
 * the token that the user fetch is then signed with.
 */
#include "services/CommunityClient.h"

#include "app/base/LoginUserUtil.h"
#include "app/base/ServerConstants.h"
#include "app/base/globinfo.h"

#include "tests/services/ServiceTestSupport.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/VoiceFixtures.h"
#include "tests/support/Waits.h"

#include <QCryptographicHash>

using servicetest::OutcomePtr;
using testsupport::HttpStandIn;
using testsupport::StandInReply;
using testsupport::StandInRequest;

namespace {

// Works out the expected signature apart from the client's own code: MD5 over the UTF-8 bytes,
// written as 32 upper-case hex digits. The case matters because the tests compare whole strings.
QString md5Upper(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
}

// A user reply the model accepts. The "user without dn" case cuts the dn pair out by its exact
// bytes, so keep its spelling and the comma before it; otherwise the replace finds nothing and
// that case gets a complete user.
const QByteArray kUser = R"({"id":"u1","profile_url":"p","sex":"m","clazz":[],"type":1,"province_add":"p",
    "login_name":"wang","name":"王老师","remote_id":"9","nickname":"w","tel":"1","dn":"138"})";

class CommunityClientTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // The server's address is known once the member is constructed, which happens before
        // SetUp() runs. Both variables have to be in place before reload(), or the constants would
        // be read without them.
        qputenv("VARI_ZIDU_COMMUNITY_URL", server.baseUrl().toUtf8());
        qputenv("VARI_ZIDU_TERMINAL_URL", server.baseUrl().toUtf8());
        ServerConstants::reload();
    }

    // Shared between the test and the completion, since the completion may run after signIn() has
    // returned. The lambda's copy of the pointer keeps the record alive even when a test gives up
    // waiting.
    struct SignInOutcome {
        int calls = 0;
        // Starts true and is and-ed with each completion's result, so one call on another thread
        // leaves it false for good. With no calls it still reads true, so check the call count as
        // well.
        bool onMainThread = true;
        std::optional<CommunityUserInfo> user;
        std::optional<plat::HttpError> error;
    };

    // Starts the sign-in and returns at once; the caller has to wait until calls rises above 0
    // before reading user or error.
    std::shared_ptr<SignInOutcome> signIn(const QString& password)
    {
        auto outcome = std::make_shared<SignInOutcome>();
        CommunityClient::sharedClient().signIn("wang", password, "1", [outcome](const auto& user, const auto& error) {
            ++outcome->calls;
            outcome->onMainThread &= QThread::currentThread() == qApp->thread();
            outcome->user = user;
            outcome->error = error;
        });
        return outcome;
    }

    HttpStandIn server;
};

TEST_F(CommunityClientTest, SignInGrantsThenFetchesTheSignedUser)
{
    // The space in the token tells two forms apart: the signature text takes it raw, while the
    // query has to encode it and still decode to "TOK 1".
    server.onPath("/oauth/token", StandInReply::json(R"({"access_token":"TOK 1","expires_in":"3600"})"));
    server.onPath("/api/account.getLoggedInUser", StandInReply::json(kUser));
    // An unescaped "&" or "=" would break the form body into wrong fields, so this password shows
    // that the value is encoded.
    const auto outcome = signIn("pa&ss=word");
    ASSERT_TRUE(testsupport::waitUntil([&] { return outcome->calls > 0; }));
    // The wait above ends at the first completion. Waiting for idle gives a second completion or
    // an extra request time to show up before the counts are checked.
    ASSERT_TRUE(testsupport::waitForHttpIdle());
    EXPECT_EQ(outcome->calls, 1);
    EXPECT_TRUE(outcome->onMainThread);
    ASSERT_TRUE(outcome->user.has_value());
    EXPECT_FALSE(outcome->error.has_value());
    EXPECT_EQ(outcome->user->name, QString::fromUtf8("王老师"));
    EXPECT_EQ(CommunityClient::sharedClient().access_token(), "TOK 1");
    ASSERT_TRUE(CommunityClient::sharedClient().userInfo().has_value());

    const QList<StandInRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    const StandInRequest& grant = requests[0];
    EXPECT_EQ(grant.method, "POST");
    EXPECT_EQ(grant.path, "/oauth/token");
    // Secrets only in the body; the address keeps "?&" before the rest.
    EXPECT_EQ(grant.query, "&username=wang&client_id=5082736419046&grant_type=password&user_type=1");
    // The body holds the query's four fields plus the password and the client secret. The fields
    // form a list of pairs, so their order is compared too.
    EXPECT_EQ(grant.formFields, (testsupport::StandInFields{{"username", "wang"},
                                                            {"password", "pa&ss=word"},
                                                            {"client_secret", "6B22C3992C2D5B62CDAB8AE6E0ABB0B1"},
                                                            {"client_id", "5082736419046"},
                                                            {"grant_type", "password"},
                                                            {"user_type", "1"}}));
    EXPECT_EQ(grant.header("Accept"), "application/json");

    const StandInRequest& fetch = requests[1];
    EXPECT_EQ(fetch.method, "GET");
    // The parts are joined without separators, and the empty pic still contributes its "pic=".
    // Note "access-token" with a hyphen here, against "access_token" as the field name in the
    // request.
    const QString sig = md5Upper("v=1.0access-token=TOK 1pic=");
    const testsupport::StandInFields once{{"sig", sig}, {"access_token", "TOK 1"}, {"v", "1.0"}, {"pic", ""}};
    // The fetch carries its four fields twice in the same order, eight query items in all.
    EXPECT_EQ(fetch.queryItems, once + once);
}

// Log lines end up where others read them: the tokens the grant hands out
// stay out, the rest of the reply is there to tell what happened.
TEST_F(CommunityClientTest, TheGrantsTokensStayOutOfTheLog)
{
    server.onPath(
        "/oauth/token",
        StandInReply::json(R"({"access_token":"Acc-5e1d7","refresh_token":"Ref-93b2c","expires_in":"3600"})"));
    server.onPath("/api/account.getLoggedInUser", StandInReply::json(kUser));
    // Capturing has to begin before the sign-in starts, or the grant's lines would be missed.
    voicetest::LogCapture log;
    const auto outcome = signIn("x");
    ASSERT_TRUE(testsupport::waitUntil([&] { return outcome->calls > 0; }));
    ASSERT_TRUE(outcome->user.has_value());
    EXPECT_EQ(CommunityClient::sharedClient().access_token(), "Acc-5e1d7");
    EXPECT_TRUE(log.contains("password grant reply:")) << log.lines().join("\n").toStdString();
    // The two positive checks give the loop below its meaning: an empty log would pass the token
    // checks as well. 3600 is the expires_in value, taken from the same reply as the tokens.
    EXPECT_TRUE(log.contains("3600")) << log.lines().join("\n").toStdString();
    for (const char* secret : {"Acc-5e1d7", "Ref-93b2c"})
        EXPECT_FALSE(log.contains(secret)) << secret << "\n" << log.lines().join("\n").toStdString();
}

// Breaks the sign-in at one place per case and expects the same outcome from all of them: one
// completion on the main thread, with an error and without a user.
TEST_F(CommunityClientTest, EveryFailedStepReachesTheCompletionOnceWithAnError)
{
    struct Case {
        const char* name;
        StandInReply grant;
        StandInReply user;
    };
    // The first two cases fail at the grant and are paired with a good user reply, so the grant
    // alone can be the cause. The last two get a token and fail on the user: one reply lacks a
    // required key, the other connection closes without an answer.
    const QList<Case> cases{
        {"grant refused", StandInReply::json(R"({"error":"invalid_grant"})", 400), StandInReply::json(kUser)},
        {"no token", StandInReply::json(R"({"scope":"x"})"), StandInReply::json(kUser)},
        {"user without dn", StandInReply::json(R"({"access_token":"T"})"),
         StandInReply::json(QByteArray(kUser).replace(R"(,"dn":"138")", ""))},
        {"user fetch fails", StandInReply::json(R"({"access_token":"T"})"), StandInReply::closeWithoutAnswer()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share the same two paths, so the loop relies on a new registration taking the
        // place of the previous round's.
        server.onPath("/oauth/token", c.grant);
        server.onPath("/api/account.getLoggedInUser", c.user);
        const auto outcome = signIn("x");
        ASSERT_TRUE(testsupport::waitUntil([&] { return outcome->calls > 0; }));
        ASSERT_TRUE(testsupport::waitForHttpIdle());
        EXPECT_EQ(outcome->calls, 1);
        EXPECT_TRUE(outcome->onMainThread);
        EXPECT_FALSE(outcome->user.has_value());
        EXPECT_TRUE(outcome->error.has_value());
    }
    // Even the cases that got as far as a token must not leave a user behind in the shared client.
    EXPECT_FALSE(CommunityClient::sharedClient().userInfo().has_value());
}

TEST_F(CommunityClientTest, SignedCallsCarryTokenVersionAndSig)
{
    CommunityClient& client = CommunityClient::sharedClient();
    // The base text follows the request's own order: reordering changes sig.
    const QString base = "v=1.0access-token=uid42pic=";
    EXPECT_EQ(CommunityClient::sig(base), md5Upper(base));
    EXPECT_NE(CommunityClient::sig("access-token=v=1.0uid42pic="), CommunityClient::sig(base));

    server.onPath("/api/photo.comment", StandInReply::json(R"({"result":1})"));
    // The caller supplies both the text to sign and the fields to send; they are separate
    // arguments and must be kept in step by hand. The space and the non-ASCII text go into the
    // signature unescaped.
    const plat::FormFields fields =
        client.signedFields("v=1.0access-token=uid42content=好 的", {{"uid", "42"}, {"content", "好 的"}});
    OutcomePtr get = servicetest::newOutcome();
    client.getSigned("/api/photo.comment", fields, [get](const QVariant& r, const auto& e) {
        if (e)
            get->failed(e);
        else
            get->succeeded(r);
    });
    ASSERT_TRUE(servicetest::waitForOutcome(get));
    EXPECT_EQ(get->successes, 1);
    const StandInRequest request = server.lastRequest();
    EXPECT_EQ(request.method, "GET");
    // signedFields() puts access_token, v and sig ahead of the caller's own fields, which keep the
    // order they were given in.
    EXPECT_EQ(request.queryItems, (testsupport::StandInFields{{"access_token", ""},
                                                              {"v", "1.0"},
                                                              {"sig", md5Upper("v=1.0access-token=uid42content=好 的")},
                                                              {"uid", "42"},
                                                              {"content", "好 的"}}));

    OutcomePtr post = servicetest::newOutcome();
    client.postSigned("/api/photo.comment", fields, [post](const QVariant& r, const auto& e) {
        if (e)
            post->failed(e);
        else
            post->succeeded(r);
    });
    ASSERT_TRUE(servicetest::waitForOutcome(post));
    EXPECT_EQ(server.lastRequest().method, "POST");
    // The POST moves the same list into the body, in the same order the GET had in its query.
    EXPECT_EQ(server.lastRequest().formFields, request.queryItems);
}

TEST_F(CommunityClientTest, TerminalCommandsAndPlainPostsCarryTheirFields)
{
    CommunityClient& client = CommunityClient::sharedClient();
    OutcomePtr command = servicetest::newOutcome();
    // The completion counts as a success whatever error it gets, because this test registers no
    // replies and looks only at the request.
    client.postCommand("getalbumlist", {{"classid", "7"}},
                       [command](const QVariant& r, const auto&) { command->succeeded(r); });
    ASSERT_TRUE(servicetest::waitForOutcome(command));
    StandInRequest request = server.lastRequest();
    EXPECT_EQ(request.path, "/classSpace/module/terminal/terminal");
    // The client adds commandtype, origin and extend; the caller's classid comes after them.
    EXPECT_EQ(request.fieldNames(), (QStringList{"commandtype", "origin", "extend", "classid"}));
    EXPECT_EQ(request.field("origin"), "u53B65z6.2.5+rdiv_kpixpm");

    OutcomePtr plain = servicetest::newOutcome();
    // baseUrl() already ends in a slash, as the expected path shows, so the rest is appended
    // without one.
    client.postToAddress(server.baseUrl() + "cms/client/getimagelist/", {{"topic_id", "3"}, {"pages", "1"}},
                         [plain](const QVariant& r, const auto&) { plain->succeeded(r); });
    ASSERT_TRUE(servicetest::waitForOutcome(plain));
    request = server.lastRequest();
    EXPECT_EQ(request.path, "/cms/client/getimagelist/");
    // Exactly the caller's two fields arrive: a plain post adds no signature, token or command
    // fields.
    EXPECT_EQ(request.formFields, (testsupport::StandInFields{{"topic_id", "3"}, {"pages", "1"}}));
}

} // namespace

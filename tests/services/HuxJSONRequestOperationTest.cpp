#include "services/HuxJSONRequestOperation.h"
#include "services/ReplyText.h"
#include "services/ServiceHttpClient.h"

#include "tests/services/ServiceTestSupport.h"
#include "tests/support/HttpStandIn.h"

using servicetest::OutcomePtr;
using testsupport::HttpStandIn;
using testsupport::StandInReply;

namespace {

class HuxJSONRequestOperationTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        client = std::make_unique<ServiceHttpClient>(server.baseUrl());
    }

    // Both callbacks hold a copy of the shared pointer, so the outcome stays alive for a late call
    // even when the test has already returned after a failed ASSERT.
    OutcomePtr post(const QString& commandtype)
    {
        OutcomePtr outcome = servicetest::newOutcome();
        client->postJSON(
            QStringLiteral("classSpace/module/terminal/terminal"), {{QStringLiteral("commandtype"), commandtype}},
            [outcome](const QVariant& reply) { outcome->succeeded(reply); },
            [outcome](const plat::HttpError& error) { outcome->failed(error); });
        return outcome;
    }

    // Declared before the client, so it is destroyed after it: the client never outlives the
    // server it talks to.
    HttpStandIn server;
    std::unique_ptr<ServiceHttpClient> client;
};

// A key given twice keeps its last value.
QVariantMap object(std::initializer_list<std::pair<QString, QVariant>> entries)
{
    QVariantMap map;
    for (const auto& [key, value] : entries)
        map.insert(key, value);
    return map;
}

TEST_F(HuxJSONRequestOperationTest, RepliesReachTheRightBlockOnceOnTheMainThread)
{
    const QByteArray chinese = "{\"result\":1,\"desc\":\"\xE7\x99\xBB\xE5\xBD\x95\xE6\x88\x90\xE5\x8A\x9F\"}";
    // A case uses either parsed or errorCode, depending on succeeds. The unused one is filled with
    // an empty value or 0 and is not looked at.
    struct Case {
        const char* name;
        StandInReply reply;
        bool succeeds;
        QVariant parsed; // of a success
        int errorCode;   // of a failure
    };
    // The content type is judged apart from the body: valid JSON sent as text/html still fails. An
    // empty or blank body is a success with a null value, but a bare 5 is a parse error. Of two
    // joined objects the first is taken when it ends in a text, as with "ok"}{"result", while one
    // ending in a number, as in 2}{, fails to parse. A result of -10000 refuses as a number or as
    // text, but not inside an array.
    const QList<Case> cases{
        {"json", StandInReply::text(R"({"result":1})", "application/json"), true, object({{"result", 1}}), 0},
        {"text json", StandInReply::text(R"({"a":"b"})", "text/json"), true, object({{"a", "b"}}), 0},
        {"javascript", StandInReply::text(R"([1,2])", "text/javascript"), true, QVariantList{1, 2}, 0},
        {"plain", StandInReply::text(R"({"a":"b"})", "text/plain"), true, object({{"a", "b"}}), 0},
        // No charset named: UTF-8, so Chinese arrives intact.
        {"plain chinese", StandInReply::text(chinese, "text/plain"), true,
         object({{"result", 1}, {"desc", QString::fromUtf8("登录成功")}}), 0},
        // Bytes that are no UTF-8 read as Latin-1 letters.
        {"plain latin1", StandInReply::text("{\"desc\":\"caf\xE9\"}", "text/plain"), true,
         object({{"desc", QString::fromUtf8("café")}}), 0},
        {"named charset", StandInReply::text("{\"desc\":\"\xB5\xC7\xC2\xBC\"}", "text/plain; charset=gbk"), true,
         object({{"desc", QString::fromUtf8("登录")}}), 0},
        {"one blank", StandInReply::text(" ", "text/plain"), true, QVariant(), 0},
        {"empty", StandInReply::text("", "application/json"), true, QVariant(), 0},
        {"two objects", StandInReply::text(R"({"result":2,"desc":"ok"}{"result":3})", "text/plain"), true,
         object({{"result", 2}, {"desc", "ok"}}), 0},
        // A text holding the seam is left alone when the body parses whole.
        {"seam inside a text", StandInReply::text(R"({"desc":"a\"}{\"b"})", "application/json"), true,
         object({{"desc", "a\"}{\"b"}}), 0},
        {"two objects ending in a number",
         StandInReply::text(R"({"result":2}{"result":3})", "application/json"),
         false,
         {},
         plat::HttpError::JsonParseFailed},
        {"refused as number",
         StandInReply::text(R"({"result":-10000,"desc":"no"})", "application/json"),
         false,
         {},
         HuxJSONRequestOperation::ResultRefused},
        {"refused as text",
         StandInReply::text(R"({"result":"-10000","desc":"no"})", "text/plain"),
         false,
         {},
         HuxJSONRequestOperation::ResultRefused},
        {"result of another kind", StandInReply::text(R"({"result":[-10000]})", "application/json"), true,
         object({{"result", QVariantList{-10000}}}), 0},
        {"html", StandInReply::text(R"({"a":1})", "text/html"), false, {}, plat::HttpError::CannotDecodeContentData},
        {"no content type",
         StandInReply::rawBytes("HTTP/1.1 200 OK\r\nContent-Length: 7\r\nConnection: close\r\n\r\n{\"a\":1}"),
         false,
         {},
         plat::HttpError::CannotDecodeContentData},
        {"not json",
         StandInReply::text("<html>oops</html>", "text/plain"),
         false,
         {},
         plat::HttpError::JsonParseFailed},
        {"bare value", StandInReply::text("5", "application/json"), false, {}, plat::HttpError::JsonParseFailed},
        {"server error", StandInReply::json(R"({"result":1})", 500), false, {}, plat::HttpError::BadServerResponse},
        {"not found", StandInReply::json("", 404), false, {}, plat::HttpError::BadServerResponse},
        {"closed", StandInReply::closeWithoutAnswer(), false, {}, plat::HttpError::NetworkConnectionLost},
    };
    // An EXPECT that fails lets the remaining cases run, but a failed ASSERT ends the whole test.
    // The trace line names the case in the failure message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's name doubles as the command that selects its reply, so names in the table
        // have to be unique.
        server.onCommand(QString::fromLatin1(c.name), c.reply);
        const OutcomePtr outcome = post(QString::fromLatin1(c.name));
        ASSERT_TRUE(servicetest::waitForOutcome(outcome));
        EXPECT_EQ(outcome->calls(), 1);
        EXPECT_TRUE(outcome->allOnMainThread);
        EXPECT_EQ(outcome->successes, c.succeeds ? 1 : 0);
        if (c.succeeds) {
            EXPECT_EQ(outcome->reply, c.parsed);
        } else {
            ASSERT_TRUE(outcome->error.has_value());
            // For a dropped connection it is enough that some error arrives. Its exact code is not
            // compared.
            if (c.errorCode != plat::HttpError::NetworkConnectionLost) {
                EXPECT_EQ(outcome->error->code, c.errorCode);
            }
        }
    }
}

TEST_F(HuxJSONRequestOperationTest, RefusalCarriesItsCodeAndText)
{
    server.onCommand("refused",
                     StandInReply::text("{\"result\":-10000,\"desc\":\"\xE5\xA4\xB1\xE8\xB4\xA5\"}", "text/plain"));
    // The error's code is the reply's own result, and its description is the reply's desc decoded
    // as UTF-8. The six escaped bytes above make the two characters expected below.
    const OutcomePtr outcome = post("refused");
    ASSERT_TRUE(servicetest::waitForOutcome(outcome));
    ASSERT_EQ(outcome->failures, 1);
    EXPECT_EQ(outcome->error->code, -10000);
    // The domain tells a refusal by the service from a transport failure, which the closed port
    // test finds under TransportDomain.
    EXPECT_EQ(outcome->error->domain, HuxJSONRequestOperation::ErrorDomain);
    EXPECT_EQ(outcome->error->description, QString::fromUtf8("失败"));
}

TEST_F(HuxJSONRequestOperationTest, ClosedPortFailsOnce)
{
    quint16 port = 0;
    {
        HttpStandIn gone;
        port = gone.port();
    }
    ServiceHttpClient nowhere(QStringLiteral("http://127.0.0.1:%1").arg(port));
    OutcomePtr outcome = servicetest::newOutcome();
    nowhere.postJSON(
        "x", {}, [outcome](const QVariant& reply) { outcome->succeeded(reply); },
        [outcome](const plat::HttpError& error) { outcome->failed(error); });
    ASSERT_TRUE(servicetest::waitForOutcome(outcome));
    EXPECT_EQ(outcome->failures, 1);
    EXPECT_EQ(outcome->successes, 0);
    EXPECT_EQ(outcome->error->domain, plat::HttpError::TransportDomain);
}

TEST_F(HuxJSONRequestOperationTest, CancelledRequestCallsNeitherBlock)
{
    // The reply is held until the test releases it, which leaves time to cancel while the request
    // is under way.
    server.onCommand("slow", StandInReply::json(R"({"result":1})").heldBack());
    OutcomePtr outcome = servicetest::newOutcome();
    plat::HttpTaskPtr task = client->postJSON(
        "classSpace/module/terminal/terminal", {{"commandtype", "slow"}},
        [outcome](const QVariant& reply) { outcome->succeeded(reply); },
        [outcome](const plat::HttpError& error) { outcome->failed(error); });
    // Without this wait the cancel could come before the request has reached the server, and the
    // test would not cover a request in flight.
    ASSERT_TRUE(server.waitForRequests(1));
    task->cancel();
    ASSERT_TRUE(testsupport::waitUntil([&] { return task->isFinished(); }));
    // The answer comes after the cancel and is handled without a call.
    server.releaseHeld();
    // Counting the calls makes sense only after the server has sent its answer. Checked earlier,
    // the zero would prove nothing about a late reply.
    ASSERT_TRUE(server.waitForReplies(1));
    EXPECT_EQ(outcome->calls(), 0);
}

TEST_F(HuxJSONRequestOperationTest, RequestsChooseTheOperationByTheirAcceptHeader)
{
    HuxJSONRequestOperation operation;
    // One acceptable type anywhere in the header is enough, even behind text/html and with a q
    // value. On its own, text/html is refused below.
    for (const char* accept :
         {"application/json", "text/json", "text/javascript", "text/plain", "text/html, text/plain;q=0.5"}) {
        QNetworkRequest request(QUrl("http://h/x"));
        request.setRawHeader("Accept", accept);
        EXPECT_TRUE(operation.canProcessRequest(request)) << accept;
    }
    QNetworkRequest html(QUrl("http://h/x"));
    html.setRawHeader("Accept", "text/html");
    EXPECT_FALSE(operation.canProcessRequest(html));
    // This request carries no Accept header and is still taken, with a path that ends in .json.
    EXPECT_TRUE(operation.canProcessRequest(QNetworkRequest(QUrl("http://h/list.json"))));
    EXPECT_EQ(HuxJSONRequestOperation::acceptableContentTypes(),
              (QSet<QString>{"application/json", "text/json", "text/javascript", "text/plain"}));
}

// Bytes that form valid UTF-8 are decoded as such, and each stray byte becomes the Latin-1 letter
// of the same value. The fallback works byte by byte, so one bad byte does not spoil the valid
// text around it.
TEST(ReplyTextTest, Utf8WithLatin1ForStrayBytes)
{
    struct Case {
        QByteArray bytes;
        QString text;
    };
    // The cut sequence E4 B8 gives two Latin-1 letters, not one replacement mark, and a leading
    // byte order mark is dropped. One literal is split in two because c, a and f are hex digits
    // and would otherwise be read as part of the \xAD escape.
    const QList<Case> cases{
        {"plain ascii", "plain ascii"},
        {"\xE4\xB8\xAD\xE6\x96\x87", QString::fromUtf8("中文")},
        {"\xF0\x9F\x98\x80", QString::fromUtf8("😀")},
        {"caf\xE9", QString::fromUtf8("café")},
        {"\xE4\xB8\xAD"
         "caf\xE9",
         QString::fromUtf8("中café")},
        {"\xE4\xB8", QString::fromLatin1("\xE4\xB8")},         // a cut sequence
        {"\xC0\xAF", QString::fromLatin1("\xC0\xAF")},         // an overlong form
        {"\xED\xA0\x80", QString::fromLatin1("\xED\xA0\x80")}, // a surrogate
        {"\xEF\xBB\xBFok", "ok"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplyText::decodeUtf8WithLatin1Fallback(c.bytes), c.text) << c.bytes.toHex().toStdString();
}

} // namespace

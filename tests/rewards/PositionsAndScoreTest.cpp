// The handset position queries (GET with a DES signature) and the score
// screen.
#include "RewardsTest.h"

#include "tests/support/OpensslTool.h"

#include "rewards/RewardsClient.h"
#include "rewards/jifengViewController.h"

#include "app/base/DesUtil.h"

#include "platform/ui/Label.h"

using testsupport::StandInReply;
using testsupport::waitUntil;

namespace {

// Gives the position queries a server of their own, beside the one the score screen talks to
// through the base fixture.
class PositionsAndScoreTest : public RewardsTest {
protected:
    void SetUp() override
    {
        RewardsTest::SetUp();
        // The address must be in the environment before the reload, which is what makes the client
        // pick it up.
        qputenv("VARI_ZIDU_POSITIONS_URL", positions.serverAddress().toUtf8());
        ServerConstants::reload();
    }
    void TearDown() override
    {
        qunsetenv("VARI_ZIDU_POSITIONS_URL");
        RewardsTest::TearDown();
    }

    struct Outcome {
        int calls = 0;
        std::optional<QList<PositionModel>> positions;
        std::optional<plat::HttpError> error;
    };
    // Runs one of the two queries and waits for its answer. The callback shares ownership of the
    // outcome, so an answer that arrives after the wait has given up still writes to live memory.
    // A timeout is recorded with EXPECT, since ASSERT cannot be used in a function that returns a
    // value; the caller then gets calls at 0 and both optionals empty.
    std::shared_ptr<Outcome> query(bool history, const QString& text)
    {
        auto outcome = std::make_shared<Outcome>();
        auto done = [outcome](const std::optional<QList<PositionModel>>& positions,
                              const std::optional<plat::HttpError>& error) {
            ++outcome->calls;
            outcome->positions = positions;
            outcome->error = error;
        };
        if (history)
            RewardsClient::getPositionHistory(text, done);
        else
            RewardsClient::getPositions(text, done);
        EXPECT_TRUE(waitUntil([&] { return outcome->calls > 0; }));
        return outcome;
    }

    testsupport::HttpStandIn positions;
};

// The signature is checked against the openssl command, not our own code:
// the text filled with spaces to 16, 24 or 32 bytes, DES-ECB under the key
// zero-filled to eight bytes, lower-case hex.
TEST_F(PositionsAndScoreTest, TheSignatureIsDesOfTheSpaceFilledText)
{
    const QByteArray key = QByteArray(RewardsClient::kPositionsKey).leftJustified(8, '\0');
    for (const QString& text :
         {QStringLiteral("5001"), QStringLiteral("家长5001😀"), QString(17, 'x'), QString(32, 'y')}) {
        SCOPED_TRACE(text.toStdString());
        const QByteArray bytes = text.toUtf8();
        // The width follows the UTF-8 bytes: the text with the emoji has 6 + 4 + 4 = 14 and is
        // filled to 16, 17 letters go to 24, and 32 letters stay as they are.
        const int width = bytes.size() <= 16 ? 16 : bytes.size() <= 24 ? 24 : 32;
        const QByteArray expected =
            testsupport::opensslEnc("des-ecb", true, key, {}, false, bytes.leftJustified(width, ' ')).toHex();
        EXPECT_EQ(DesUtil::encryptUseDES32(text, RewardsClient::kPositionsKey), QString::fromLatin1(expected));
    }
    // Longer than 32 bytes and no whole blocks: no signature.
    EXPECT_TRUE(DesUtil::encryptUseDES32(QString(33, 'z'), RewardsClient::kPositionsKey).isNull());
}

TEST_F(PositionsAndScoreTest, QueriesGetWithTheSigAndKeepTheElementsThatRead)
{
    // Only the first element is complete. The second has no name, the third a child_id that is not
    // a number, the fourth is a plain string; they are dropped one by one and the list still
    // counts as a success.
    positions.on("GET", "/api/getpositions",
                 StandInReply::json(R"([{"child_dn":"13900009001","child_name":"李明","child_id":9001,
                                         "latitude":"30.27","longtitude":"120.15","reportDate":"2026-12-13 08:00"},
                                        {"child_dn":"13900009002","child_id":9002},
                                        {"child_dn":"13900009003","child_name":"陈曦","child_id":"abc"},
                                        "not an object"])"));
    auto current = query(false, "5001");
    ASSERT_TRUE(current->positions);
    ASSERT_EQ(current->positions->size(), 1);
    EXPECT_EQ(current->positions->first().child_name, "李明");
    EXPECT_EQ(current->positions->first().child_id, 9001);
    EXPECT_EQ(current->positions->first().longtitude, "120.15");
    const auto request = positions.requestsTo("/api/getpositions").first();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.field("sig"), DesUtil::encryptUseDES32("5001", RewardsClient::kPositionsKey));

    // An empty list is an answer too: the optional is set and holds nothing, which differs from
    // the unset one of a failure.
    positions.on("GET", "/api/getchildpositions", StandInReply::json("[]"));
    auto history = query(true, "5001");
    ASSERT_TRUE(history->positions);
    EXPECT_TRUE(history->positions->isEmpty());
}

TEST_F(PositionsAndScoreTest, FailuresAnswerOnceWithAnError)
{
    struct Case {
        const char* name;
        StandInReply reply;
    };
    const QList<Case> cases{
        {"an object, not a list", StandInReply::json(R"({"result":1})")},
        {"refused", StandInReply::json(R"({"result":0,"desc":"签名错误"})", 403)},
        {"not JSON", StandInReply::text("oops", "text/html")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        positions.on("GET", "/api/getpositions", c.reply);
        auto outcome = query(false, "5001");
        EXPECT_TRUE(outcome->error);
        EXPECT_FALSE(outcome->positions);
    }
    // Too long to sign: nothing is sent.
    const int sent = positions.requestCount();
    // 33 bytes are one more than the signature takes. The callback must still come, once, with an
    // error, or the caller would wait in vain.
    auto unsigned_ = query(false, QString(33, 'z'));
    EXPECT_TRUE(unsigned_->error);
    EXPECT_EQ(unsigned_->calls, 1);
    EXPECT_EQ(positions.requestCount(), sent);
}

TEST_F(PositionsAndScoreTest, TheScoreScreenShowsTheScoreOrThatItFailed)
{
    struct Case {
        const char* name;
        StandInReply reply;
        QString shown;
    };
    // A fraction is cut off, not rounded: 87.5 shows as 87. A reply without a score counts as 0,
    // while a failed request or a refused result shows the failure text instead of a number.
    const QList<Case> cases{
        {"a score", StandInReply::json(R"({"result":1,"score":120})"), "120"},
        {"a score as text", StandInReply::json(R"({"result":1,"score":"87.5"})"), "87"},
        {"no score", StandInReply::json(R"({"result":1})"), "0"},
        {"server error", StandInReply::json("{}", 500), "获取失败"},
        {"refused", StandInReply::json(R"({"result":-10000})"), "获取失败"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier passes sent the same command, so without this first() below would return their
        // request.
        server.clearRequests();
        server.onCommand("getscore", c.reply);
        auto* screen = new jifengViewController();
        show(screen);
        EXPECT_EQ(screen->title(), "积分");
        // The label stays empty until the reply is in, and success and failure both end in some
        // text, so one wait serves all cases.
        ASSERT_TRUE(waitUntil([&] { return !screen->jifenglabel()->text().isEmpty(); }));
        EXPECT_EQ(screen->jifenglabel()->text(), c.shown);
        EXPECT_EQ(server.requestsOf("getscore").first().field("sendorigin"), "a03");
        if (QString(c.name) == "a score") {
            ASSERT_TRUE(savePicture("rewards_score"));
        }
    }
}

} // namespace

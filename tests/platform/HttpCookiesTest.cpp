// Each HTTP client keeps the cookies its answers set, in memory, sends them
// with its later requests, and forgets them when told to.
#include "platform/net/HttpClient.h"
#include "tests/support/AppTest.h"
#include "tests/support/HttpStandIn.h"

#include <memory>

using plat::HttpClient;
using testsupport::HttpStandIn;
using testsupport::StandInReply;
using testsupport::waitUntil;

namespace {

// Sends a GET of `path` and waits for its answer.
bool fetch(HttpClient& client, const QString& path)
{
    auto done = std::make_shared<bool>(false);
    client.get(
        path, {}, [done](const plat::HttpResponse&, const QVariant&) { *done = true; },
        [done](const plat::HttpResponse&, const plat::HttpError&) { *done = true; });
    return waitUntil([done] { return *done; });
}

} // namespace

TEST(HttpCookiesTest, AClientSendsTheCookiesItWasGivenUntilItForgetsThem)
{
    HttpStandIn server;
    StandInReply login = StandInReply::json(R"({"result":1})");
    login.headers.append({QByteArray("Set-Cookie"), QByteArray("session=4711; Path=/")});
    server.onPath("/login", login);
    server.setFallback(StandInReply::json(R"({"result":1})"));

    HttpClient client{QUrl(server.baseUrl())};
    HttpClient other{QUrl(server.baseUrl())};
    ASSERT_TRUE(fetch(client, QStringLiteral("login")));
    ASSERT_TRUE(fetch(client, QStringLiteral("list")));
    ASSERT_TRUE(fetch(other, QStringLiteral("others")));
    client.clearCookies();
    ASSERT_TRUE(fetch(client, QStringLiteral("after")));

    const auto cookieOf = [&](const QString& path) {
        const QList<testsupport::StandInRequest> seen = server.requestsTo(path);
        return seen.isEmpty() ? QByteArray("(not sent)") : seen.first().header("Cookie");
    };
    EXPECT_EQ(cookieOf(QStringLiteral("/list")), "session=4711") << "the client's next request";
    EXPECT_EQ(cookieOf(QStringLiteral("/others")), QByteArray()) << "another client has a list of its own";
    EXPECT_EQ(cookieOf(QStringLiteral("/after")), QByteArray()) << "forgotten";
}

// A host that sets new cookies on every answer: the list keeps its newest
// 50, as browsers do, and a sign-out forgets every client's cookies.
TEST(HttpCookiesTest, AClientKeepsAtMostFiftyCookiesOfAHostAndASignOutForgetsThemAll)
{
    HttpStandIn server;
    for (int answer = 0; answer < 3; ++answer) {
        StandInReply reply = StandInReply::json(R"({"result":1})");
        for (int i = 0; i < 30; ++i)
            reply.headers.append({QByteArray("Set-Cookie"), QByteArray("c%1=%2; Path=/")
                                                                .replace("%1", QByteArray::number(answer * 30 + i))
                                                                .replace("%2", QByteArray(100, 'v'))});
        server.onPath(QStringLiteral("/set%1").arg(answer), reply);
    }
    server.setFallback(StandInReply::json(R"({"result":1})"));
    HttpClient client{QUrl(server.baseUrl())};
    HttpClient other{QUrl(server.baseUrl())};
    for (int answer = 0; answer < 3; ++answer)
        ASSERT_TRUE(fetch(client, QStringLiteral("set%1").arg(answer)));
    ASSERT_TRUE(fetch(other, QStringLiteral("set0")));
    ASSERT_TRUE(fetch(client, QStringLiteral("list")));
    QList<QByteArray> sent = server.requestsTo(QStringLiteral("/list")).value(0).header("Cookie").split(';');
    for (QByteArray& cookie : sent)
        cookie = cookie.trimmed().split('=').value(0);
    EXPECT_EQ(sent.size(), 50);
    EXPECT_TRUE(sent.contains("c89")) << "the newest cookie was dropped";
    EXPECT_FALSE(sent.contains("c0")) << "the oldest cookie was kept";

    HttpClient::clearAllCookies();
    ASSERT_TRUE(fetch(client, QStringLiteral("after")));
    ASSERT_TRUE(fetch(other, QStringLiteral("afterOther")));
    EXPECT_EQ(server.requestsTo(QStringLiteral("/after")).value(0).header("Cookie"), QByteArray());
    EXPECT_EQ(server.requestsTo(QStringLiteral("/afterOther")).value(0).header("Cookie"), QByteArray());
}

// A sign-out while its own request is still under way: the cookie its
// answer sets after the sign-out belongs to the session that ended, and the
// next account never sends it; the next account's own cookie is kept, of
// another name as well as of the same name (as session cookies are).
TEST(HttpCookiesTest, ACookieSetByAnAnswerStillUnderWayAtASignOutIsDropped)
{
    for (const QByteArray& next : {QByteArray("account=next"), QByteArray("session=next")}) {
        SCOPED_TRACE(next.toStdString());
        HttpStandIn server;
        StandInReply signOut = StandInReply::json(R"({"result":1})");
        signOut.headers.append({QByteArray("Set-Cookie"), QByteArray("session=old; Path=/")});
        server.onPath("/signout", signOut.heldBack());
        StandInReply login = StandInReply::json(R"({"result":1})");
        login.headers.append({QByteArray("Set-Cookie"), next + "; Path=/"});
        server.onPath("/login", login);
        server.setFallback(StandInReply::json(R"({"result":1})"));

        HttpClient client{QUrl(server.baseUrl())};
        auto signedOut = std::make_shared<bool>(false);
        client.get(
            QStringLiteral("signout"), {},
            [signedOut](const plat::HttpResponse&, const QVariant&) { *signedOut = true; },
            [signedOut](const plat::HttpResponse&, const plat::HttpError&) { *signedOut = true; });
        ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
        HttpClient::clearAllCookies();
        ASSERT_TRUE(fetch(client, QStringLiteral("login")));
        server.releaseHeld();
        ASSERT_TRUE(waitUntil([signedOut] { return *signedOut; }));
        ASSERT_TRUE(fetch(client, QStringLiteral("after")));
        EXPECT_EQ(server.requestsTo(QStringLiteral("/after")).value(0).header("Cookie"), next)
            << "the ended session's cookie came back, or the next account's went";
    }
}

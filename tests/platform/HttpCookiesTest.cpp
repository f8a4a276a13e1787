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

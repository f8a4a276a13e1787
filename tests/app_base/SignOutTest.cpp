// A sign-out ends the session on the wire too: the cookies the servers set
// for the account that signed out are forgotten by every client, so the
// next account signed in within the same process sends none of them.
#include "app/base/LoginUserUtil.h"
#include "tests/support/AppTest.h"
#include "tests/support/HttpStandIn.h"

#include "platform/net/HttpClient.h"

#include <memory>

using testsupport::HttpStandIn;
using testsupport::StandInReply;

namespace {

bool fetch(plat::HttpClient& client, const QString& path)
{
    auto done = std::make_shared<bool>(false);
    client.get(
        path, {}, [done](const plat::HttpResponse&, const QVariant&) { *done = true; },
        [done](const plat::HttpResponse&, const plat::HttpError&) { *done = true; });
    return testsupport::waitUntil([done] { return *done; });
}

class SignOutTest : public testsupport::AppTest {
protected:
    void TearDown() override
    {
        LoginUserUtil::setSignedOut(false);
        AppTest::TearDown();
    }
};

} // namespace

TEST_F(SignOutTest, TheNextAccountSendsNoneOfTheCookiesSetForTheOneThatSignedOut)
{
    HttpStandIn server;
    StandInReply login = StandInReply::json(R"({"result":1})");
    login.headers.append({QByteArray("Set-Cookie"), QByteArray("session=first-account; Path=/")});
    server.onPath("/login", login);
    server.setFallback(StandInReply::json(R"({"result":1})"));
    plat::HttpClient client{QUrl(server.baseUrl())};
    plat::HttpClient pictures{QUrl(server.baseUrl())};
    ASSERT_TRUE(fetch(client, QStringLiteral("login")));
    ASSERT_TRUE(fetch(pictures, QStringLiteral("login")));

    LoginUserUtil::setSignedOut(true);
    ASSERT_TRUE(fetch(client, QStringLiteral("second")));
    ASSERT_TRUE(fetch(pictures, QStringLiteral("secondPictures")));
    EXPECT_EQ(server.requestsTo(QStringLiteral("/second")).value(0).header("Cookie"), QByteArray());
    EXPECT_EQ(server.requestsTo(QStringLiteral("/secondPictures")).value(0).header("Cookie"), QByteArray());
}

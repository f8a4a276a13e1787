#pragma once

// A community-client test against one loopback server standing in for the
// community server.

#include "app/base/ServerConstants.h"
#include "services/CommunityClient.h"
#include "tests/support/AppTest.h"
#include "tests/support/HttpStandIn.h"

namespace servicetest {

class CommunityTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        qputenv("VARI_ZIDU_COMMUNITY_URL", server.baseUrl().toUtf8());
        ServerConstants::reload();
    }
    void TearDown() override
    {
        qunsetenv("VARI_ZIDU_COMMUNITY_URL");
        AppTest::TearDown();
    }
    // The only way a token comes: the community sign-in. The requests it
    // made are forgotten.
    void signIn()
    {
        using testsupport::StandInReply;
        server.onPath("/oauth/token", StandInReply::json(R"({"access_token":"TOK&1","expires_in":"3600"})"));
        server.onPath("/api/account.getLoggedInUser", StandInReply::json(R"({"id":"u1"})"));
        bool done = false;
        CommunityClient::sharedClient().signIn("wang", "pw", "1", [&](const auto&, const auto&) { done = true; });
        ASSERT_TRUE(testsupport::waitUntil([&] { return done; }));
        ASSERT_EQ(CommunityClient::sharedClient().access_token(), "TOK&1");
        server.clearRequests();
    }

    testsupport::HttpStandIn server;
};

} // namespace servicetest

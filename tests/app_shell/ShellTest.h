#pragma once

#include "app/base/LoginUserUtil.h"
#include "app/base/ServerConstants.h"
#include "im/IMServerManager.h"
#include "tests/support/AppTest.h"
#include "tests/support/HttpStandIn.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/push/PushService.h"
#include "platform/ui/AlertView.h"
#include "tests/support/Alerts.h"
#include "tests/support/Posts.h"

#include <QObject>
#include <QVariantList>

using testsupport::takeAlert;

// A test of the shell against a loopback terminal server, signed in as the
// teacher 4711 (the login record the store and the requests read).
class ShellTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        qputenv("VARI_ZIDU_TERMINAL_URL", server.serverAddress().toUtf8());
        // The chat sign-in goes to a server of its own, which refuses it; no
        // broker listens.
        chatServer.onPath("/ClientAPI/gettime", testsupport::StandInReply::json("{}"));
        chatServer.onPath("/ClientAPI/checkuserpwd", testsupport::StandInReply::json(R"({"result":3})"));
        qputenv("VARI_ZIDU_IM_HTTP_URL", chatServer.serverAddress().toUtf8());
        qputenv("VARI_ZIDU_BROKER_URL", "mqtt://127.0.0.1:9");
        ServerConstants::reload();
        // What one test leaves in memory does not reach the next of the run.
        IMServerManager::sharedInstance().resetForTesting();
        plat::PushService::shared().resetForTesting();
        LoginUserUtil::setSignedOut(false);
        LoginUserUtil::writeDictionaryToPlist(
            QVariantMap{{"id", 4711}, {"type", 1}, {"access_token", "tok-4711"}, {"login_name", "wanglaoshi"}});
    }
    void TearDown() override
    {
        qunsetenv("VARI_ZIDU_TERMINAL_URL");
        AppTest::TearDown();
    }
    QList<testsupport::StandInRequest> requestsOf(const QString& command) const { return server.requestsOf(command); }
    // How often the chat sign-in asked the chat server.
    int chatSignIns() const
    {
        int count = 0;
        for (const auto& request : chatServer.requests())
            count += request.path == QLatin1String("/ClientAPI/checkuserpwd") ? 1 : 0;
        return count;
    }

    testsupport::HttpStandIn server;
    testsupport::HttpStandIn chatServer;
};

using testsupport::Posts;

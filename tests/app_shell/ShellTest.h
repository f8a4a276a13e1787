#pragma once

#include "IMServerManager.h"
#include "LoginUserUtil.h"
#include "ServerConstants.h"
#include "support/AppTest.h"
#include "support/HttpStandIn.h"

#include "platform/foundation/NotificationCenter.h"

#include <QObject>
#include <QVariantList>

// A test of the shell against a loopback terminal server, signed in as the
// teacher 4711 (the login record the store and the requests read).
class ShellTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        QString base = server.baseUrl();
        base.chop(1);
        qputenv("VARI_ZIDU_TERMINAL_URL", base.toUtf8());
        ServerConstants::reload();
        // What one test leaves in memory does not reach the next of the run.
        IMServerManager::sharedInstance().resetForTesting();
        LoginUserUtil::setSignedOut(false);
        LoginUserUtil::writeDictionaryToPlist(
            QVariantMap{{"id", 4711}, {"type", 1}, {"access_token", "tok-4711"}, {"login_name", "wanglaoshi"}});
    }
    void TearDown() override
    {
        qunsetenv("VARI_ZIDU_TERMINAL_URL");
        AppTest::TearDown();
    }
    QList<testsupport::StandInRequest> requestsOf(const QString& command) const
    {
        QList<testsupport::StandInRequest> found;
        for (const auto& request : server.requests())
            if (request.field("commandtype") == command)
                found << request;
        return found;
    }

    testsupport::HttpStandIn server;
};

// The objects of every post of one notification name, from now on.
class Posts : public QObject {
public:
    explicit Posts(const QString& name)
    {
        plat::NotificationCenter::defaultCenter().addObserver(
            this, name, [this](const plat::Notification& notification) { objects << notification.object; });
    }
    int count() const { return int(objects.size()); }
    QVariantList objects;
};

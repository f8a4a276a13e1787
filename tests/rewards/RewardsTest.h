#pragma once

#include "tests/support/AppTest.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/Screenshots.h"

#include "app/base/LoginUserUtil.h"
#include "app/base/ServerConstants.h"
#include "app/base/globinfo.h"
#include "app/screens/basenavigationViewController.h"

#include "platform/foundation/DateFormatter.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Window.h"

#include <memory>

// A rewards test against a loopback terminal server, with a window to put
// screens in and a signed-in parent.
class RewardsTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        qputenv("VARI_ZIDU_TERMINAL_URL", server.serverAddress().toUtf8());
        qputenv("VARI_ZIDU_COMMUNITY_URL", server.serverAddress().toUtf8());
        qputenv("VARI_ZIDU_REWARDS_URL", server.serverAddress().toUtf8());
        ServerConstants::reload();
        window = std::make_unique<plat::Window>();
        const QVariantMap reply{{"id", 5001}, {"type", 3}, {"login_name", "limingjz"}, {"name", "李明家长"}};
        // The same map goes to the stored login and to the in-memory singleton, so code reading
        // either one sees user 5001.
        LoginUserUtil::writeDictionaryToPlist(reply);
        globinfo::getInstance().initLogininfo(reply);
    }
    void TearDown() override
    {
        window.reset();
        plat::clearNowForTesting();
        qunsetenv("VARI_ZIDU_TERMINAL_URL");
        qunsetenv("VARI_ZIDU_COMMUNITY_URL");
        qunsetenv("VARI_ZIDU_REWARDS_URL");
        AppTest::TearDown();
    }

    // Fixes the clock at 10:00 on the given day; TearDown clears it again so it cannot leak into
    // the next test.
    static void setToday(const QDate& date) { plat::setNowForTesting(QDateTime(date, QTime(10, 0))); }

    plat::NavigationController* show(plat::ViewController* root)
    {
        auto* nav = new basenavigationViewController(root);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        return nav;
    }

    bool savePicture(const QString& name)
    {
        return plat::snapshot(window.get()).save(testsupport::screenshotFolder() + "/" + name + ".png");
    }

    testsupport::HttpStandIn server;
    std::unique_ptr<plat::Window> window;
};

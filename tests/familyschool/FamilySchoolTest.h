#pragma once

#include "app/shell/FeatureScreens.h"
#include "tests/support/AppTest.h"
#include "tests/support/HttpStandIn.h"

#include "app/base/LoginUserUtil.h"
#include "app/base/ServerConstants.h"
#include "app/base/globinfo.h"
#include "app/screens/basenavigationViewController.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Window.h"
#include "tests/appsupport/Screens.h"
#include "tests/support/Alerts.h"
#include "tests/support/Posts.h"

#include <QCoreApplication>
#include <QDir>
#include <QObject>
#include <QVariantList>

#include <memory>

using testsupport::takeAlert;

// A family-school test against a loopback terminal (and community) server,
// with a window to put screens in. signInAsTeacher / signInAsParent fill the
// sign-in state and the login record the requests read.
class FamilySchoolTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        qputenv("VARI_ZIDU_TERMINAL_URL", server.serverAddress().toUtf8());
        qputenv("VARI_ZIDU_COMMUNITY_URL", server.serverAddress().toUtf8());
        ServerConstants::reload();
        // The hub's tiles make the album, feed and net-disk screens the way
        // the running app does.
        FeatureScreens::install();
        window = std::make_unique<plat::Window>();
    }
    void TearDown() override
    {
        window.reset();
        qunsetenv("VARI_ZIDU_TERMINAL_URL");
        qunsetenv("VARI_ZIDU_COMMUNITY_URL");
        AppTest::TearDown();
    }

    static void signInAsTeacher()
    {
        const QVariantMap reply{{"id", 4711}, {"type", 1}, {"login_name", "wanglaoshi"}, {"name", "王老师"}};
        LoginUserUtil::writeDictionaryToPlist(reply);
        globinfo::getInstance().initLogininfo(reply);
    }
    static void signInAsParent()
    {
        const QVariantMap reply{{"id", 5001}, {"type", 3}, {"login_name", "lijiazhang"}, {"name", "李家长"}};
        LoginUserUtil::writeDictionaryToPlist(reply);
        globinfo::getInstance().initLogininfo(reply);
    }

    // Shows `root` in a navigation stack on the window; answers the stack.
    plat::NavigationController* show(plat::ViewController* root) { return appsupport::showInNavigation(*window, root); }

    // The text of the newest short message over `view`; empty when none.
    static QString shortMessage(QWidget* view)
    {
        plat::ProgressHUD* hud = plat::ProgressHUD::HUDForView(view);
        return hud ? hud->labelText() : QString();
    }

    static QStringList fieldNames(const testsupport::StandInRequest& request) { return request.fieldNames(); }

    static QString screenshotPath(const QString& name)
    {
        const QString fromEnv = qEnvironmentVariable("VZ_SCREENSHOT_DIR");
        const QString folder = fromEnv.isEmpty() ? QCoreApplication::applicationDirPath() + "/../screenshots" : fromEnv;
        QDir().mkpath(folder);
        return QDir(folder).absoluteFilePath(name + ".png");
    }
    bool savePicture(const QString& name) { return plat::snapshot(window.get()).save(screenshotPath(name)); }

    testsupport::HttpStandIn server;
    std::unique_ptr<plat::Window> window;
};

using testsupport::Posts;

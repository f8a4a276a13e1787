#pragma once

#include "tests/support/Alerts.h"
#include "tests/support/AppTest.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/Screenshots.h"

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

#include <QDir>
#include <QObject>
#include <QVariantList>

#include <memory>

// A feed test against a loopback terminal server, with a window to put
// screens in and a signed-in teacher (or parent).
class FeedTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        qputenv("VARI_ZIDU_TERMINAL_URL", server.serverAddress().toUtf8());
        qputenv("VARI_ZIDU_COMMUNITY_URL", server.serverAddress().toUtf8());
        ServerConstants::reload();
        window = std::make_unique<plat::Window>();
        signInAsTeacher();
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
        const QVariantMap reply{{"id", 4711}, {"type", 1}, {"login_name", "wanglaoshi"}, {"name", "王芳"}};
        LoginUserUtil::writeDictionaryToPlist(reply);
        globinfo::getInstance().initLogininfo(reply);
    }
    static void signInAsParent()
    {
        const QVariantMap reply{{"id", 5001}, {"type", 3}, {"login_name", "limingjz"}, {"name", "李明家长"}};
        LoginUserUtil::writeDictionaryToPlist(reply);
        globinfo::getInstance().initLogininfo(reply);
        globinfo::getInstance().setTeacherAccount("limingjz");
    }

    plat::NavigationController* show(plat::ViewController* root)
    {
        auto* nav = new basenavigationViewController(root);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        return nav;
    }

    static QString takeAlert(int press = 0) { return testsupport::takeAlert(press); }

    // The texts of the short messages over `view` now.
    static QStringList shortMessages(QWidget* view)
    {
        QStringList texts;
        for (plat::ProgressHUD* hud : plat::ProgressHUD::allHUDsForView(view))
            texts << hud->labelText();
        return texts;
    }

    bool savePicture(const QString& name)
    {
        return plat::snapshot(window.get()).save(testsupport::screenshotFolder() + "/" + name + ".png");
    }

    testsupport::HttpStandIn server;
    std::unique_ptr<plat::Window> window;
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

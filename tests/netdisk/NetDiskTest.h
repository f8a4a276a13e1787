#pragma once

#include "tests/support/Alerts.h"
#include "tests/support/AppTest.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/Screenshots.h"

#include "app/base/LoginUserUtil.h"
#include "app/base/ServerConstants.h"
#include "app/base/globinfo.h"
#include "app/screens/basenavigationViewController.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Window.h"

#include <QDir>
#include <QFile>

#include <memory>

// A net-disk test against a loopback terminal and community server
// (`server`), signed in as teacher 王老师, with a window to show screens in.
class NetDiskTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        qputenv("VARI_ZIDU_TERMINAL_URL", server.serverAddress().toUtf8());
        qputenv("VARI_ZIDU_COMMUNITY_URL", server.serverAddress().toUtf8());
        ServerConstants::reload();
        const QVariantMap reply{{"id", 4711}, {"type", 1}, {"login_name", "wanglaoshi"}, {"name", "王老师"}};
        LoginUserUtil::writeDictionaryToPlist(reply);
        globinfo::getInstance().initLogininfo(reply);
        window = std::make_unique<plat::Window>();
    }
    void TearDown() override
    {
        window.reset();
        qunsetenv("VARI_ZIDU_TERMINAL_URL");
        qunsetenv("VARI_ZIDU_COMMUNITY_URL");
        AppTest::TearDown();
    }

    plat::NavigationController* show(plat::ViewController* root)
    {
        nav = new basenavigationViewController(root);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        return nav;
    }

    static QString takeAlert(int press = 0) { return testsupport::takeAlert(press); }

    // Every short message shown over `view` now, oldest first.
    static QStringList messages(QWidget* view)
    {
        QStringList texts;
        for (plat::ProgressHUD* hud : plat::ProgressHUD::allHUDsForView(view))
            texts << hud->labelText();
        return texts;
    }

    static bool tapBarItem(plat::BarButtonItem* item)
    {
        if (!item)
            return false;
        if (QWidget* custom = item->customView()) {
            auto* button = qobject_cast<plat::Button*>(custom);
            if (!button)
                button = custom->findChild<plat::Button*>();
            return button && button->tap();
        }
        item->trigger();
        return true;
    }

    QString downloadFolder() const { return homePath() + "/Documents/download/王老师"; }
    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    bool savePicture(const QString& name)
    {
        return plat::snapshot(window.get()).save(testsupport::screenshotFolder() + "/" + name + ".png");
    }

    testsupport::HttpStandIn server;
    std::unique_ptr<plat::Window> window;
    plat::NavigationController* nav = nullptr;
};

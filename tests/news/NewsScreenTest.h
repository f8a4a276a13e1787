#pragma once

#include "app/screens/basenavigationViewController.h"
#include "tests/support/AppTest.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/Screenshots.h"

#include "platform/ui/Snapshot.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/appsupport/Screens.h"
#include "tests/support/Waits.h"

#include <QCoreApplication>

#include <memory>

// Screens of the news subsystem on a key window whose root is a navigation
// stack (with the platform bar) over a plain first screen; the pages and
// pictures they show come from a loopback server.
class NewsScreenTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        window = std::make_unique<plat::Window>();
        root = new plat::ViewController();
        root->setTitle(QStringLiteral("消息"));
        nav = appsupport::showInNavigation(*window, root);
    }
    void TearDown() override
    {
        window.reset();
        // Screens that left their stacks go on the next passes of the event
        // loop; the web engine wants every page gone before it shuts down.
        testsupport::drainMainQueue();
        AppTest::TearDown();
    }

    QString address(const QString& path) const { return server.serverAddress() + path; }
    // A port on which nobody listens.
    static quint16 closedPort()
    {
        testsupport::HttpStandIn gone;
        return gone.port();
    }
    QImage savePicture(const QString& name)
    {
        const QImage picture = plat::snapshot(window.get());
        EXPECT_TRUE(picture.save(testsupport::screenshotFolder() + "/" + name));
        return picture;
    }

    testsupport::HttpStandIn server;
    std::unique_ptr<plat::Window> window;
    plat::ViewController* root = nullptr;
    basenavigationViewController* nav = nullptr;
};

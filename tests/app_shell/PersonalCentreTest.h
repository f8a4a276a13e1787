#pragma once

#include "app/base/ServerConstants.h"
#include "app/base/globinfo.h"
#include "app/screens/basenavigationViewController.h"
#include "tests/app_shell/Screenshots.h"
#include "tests/support/AppTest.h"
#include "tests/support/HttpStandIn.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"
#include "tests/appsupport/Screens.h"
#include "tests/support/Alerts.h"

#include <QFile>
#include <QJsonDocument>

#include <memory>
#include <ostream>

using testsupport::takeAlert;

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// Screens of the personal centre on a window, signed in as the teacher of
// the login fixture, every server (terminal, content, store) being one
// loopback stand-in.
class PersonalCentreTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        for (const char* name : kServers)
            qputenv(name, server.serverAddress().toUtf8());
        ServerConstants::reload();
    }
    void TearDown() override
    {
        window.reset();
        for (const char* name : kServers)
            qunsetenv(name);
        AppTest::TearDown();
    }

    static QVariantMap teacherReply()
    {
        QFile file(testsupport::sourceDir() + "/tests/app_base/fixtures/login_reply_teacher.json");
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).toVariant().toMap();
    }
    static void signIn(const QVariantMap& changes = {})
    {
        QVariantMap reply = teacherReply();
        for (auto it = changes.cbegin(); it != changes.cend(); ++it)
            reply[it.key()] = it.value();
        globinfo::getInstance().initLogininfo(reply);
    }

    // Shows `screen` as the root of a tab's navigation stack on a key window.
    template <typename Screen>
    Screen* show(Screen* screen)
    {
        window = std::make_unique<plat::Window>();
        nav = appsupport::showInNavigation(*window, screen);
        return screen;
    }
    // The screen on top of the stack, as the type asked for (none otherwise).
    template <typename Screen>
    Screen* top() const
    {
        return qobject_cast<Screen*>(nav->topViewController());
    }

    // The text of the newest short message or waiting text over the view.
    static QString hudText(QWidget* view)
    {
        plat::ProgressHUD* hud = plat::ProgressHUD::HUDForView(view);
        return hud ? hud->labelText() : QStringLiteral("<none>");
    }
    // Waits for a short message over the view and answers its text.
    static QString waitForMessage(QWidget* view)
    {
        testsupport::waitUntil([&] {
            plat::ProgressHUD* hud = plat::ProgressHUD::HUDForView(view);
            return hud && hud->mode() == plat::ProgressHUD::Mode::Text;
        });
        return hudText(view);
    }
    // Dark pixels where `label` sits in a picture of the window: its text was
    // drawn there, in view and not covered.
    int inkOf(const QImage& picture, const QWidget* label) const
    {
        const QRect place(label->mapTo(window.get(), QPoint()), label->size());
        return darkPixels(picture, place.intersected(picture.rect()));
    }
    QList<testsupport::StandInRequest> requestsOf(const QString& command) const { return server.requestsOf(command); }

    static constexpr const char* kServers[] = {"VARI_ZIDU_TERMINAL_URL", "VARI_ZIDU_CONTENT_URL", "VARI_ZIDU_STORE_URL",
                                               "VARI_ZIDU_COMMUNITY_URL"};

    testsupport::HttpStandIn server;
    std::unique_ptr<plat::Window> window;
    plat::NavigationController* nav = nullptr;
};

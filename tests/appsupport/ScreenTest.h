#pragma once

#include "tests/support/Alerts.h"
#include "tests/support/AppTest.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/Screenshots.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <memory>

namespace appsupport {

// The sign-in record of the seeded teacher (王老师, 4711) and parent (李明家长,
// 5001) as the terminal's login reply gives it; a test may rename them.
QVariantMap teacherAccount(const QString& name = QStringLiteral("王老师"));
QVariantMap parentAccount(const QString& loginName = QStringLiteral("limingjz"),
                          const QString& name = QStringLiteral("李明家长"));

// Keeps `reply` (a login reply: id, type, login_name, name, …) as the
// sign-in state the way the login screen does once the terminal answered:
// the session, the stored login record and the account name typed.
void keepSignIn(const QVariantMap& reply);

// A screen test: one loopback server (`server`) answering as the terminal
// and the community server, a window to show screens in, and the common
// looks at what a user sees. Nobody is signed in until the test says so.
class ScreenTest : public testsupport::AppTest {
protected:
    void SetUp() override;
    void TearDown() override;

    static void signInAs(const QVariantMap& account) { keepSignIn(account); }
    static void signInAsTeacher() { keepSignIn(teacherAccount()); }
    static void signInAsParent() { keepSignIn(parentAccount()); }

    // Shows `root` as the first screen of the app's navigation stack on the
    // window; answers the stack (also kept in `nav`).
    plat::NavigationController* show(plat::ViewController* root);

    // The text of the newest short message over `view`; empty when none.
    static QString shortMessage(QWidget* view);
    // The texts of every short message over `view` now, oldest first.
    static QStringList shortMessages(QWidget* view);

    // Saves a picture of the window as <name>.png in the screenshots folder.
    bool savePicture(const QString& name);

    testsupport::HttpStandIn server;
    std::unique_ptr<plat::Window> window;
    plat::NavigationController* nav = nullptr;
};

} // namespace appsupport

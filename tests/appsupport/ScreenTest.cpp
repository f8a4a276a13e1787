/*
 * Gives screen tests their accounts, loopback server and window. SetUp() directs the terminal and
 * community addresses to the one server before it makes the window, so screens shown later find
 * them in place. keepSignIn() writes a reply to both globinfo and the stored login record, and
 * show() hands the window to showInNavigation() and remembers the stack.
 */
#include "tests/appsupport/ScreenTest.h"

#include "tests/appsupport/Screens.h"

#include "app/base/LoginUserUtil.h"
#include "app/base/ServerConstants.h"
#include "app/base/globinfo.h"

#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Snapshot.h"

#include <QDir>

namespace appsupport {

QVariantMap teacherAccount(const QString& name)
{
    return {{"id", 4711}, {"type", 1}, {"login_name", "wanglaoshi"}, {"name", name}};
}

QVariantMap parentAccount(const QString& loginName, const QString& name)
{
    return {{"id", 5001}, {"type", 3}, {"login_name", loginName}, {"name", name}};
}

void keepSignIn(const QVariantMap& reply)
{
    globinfo& info = globinfo::getInstance();
    info.initLogininfo(reply);
    info.setTeacherAccount(reply.value("login_name").toString());
    LoginUserUtil::writeDictionaryToPlist(reply);
}

void ScreenTest::SetUp()
{
    AppTest::SetUp();
    // Both variables have to be set before the reload below, which makes ServerConstants take them
    // up.
    qputenv("VARI_ZIDU_TERMINAL_URL", server.serverAddress().toUtf8());
    qputenv("VARI_ZIDU_COMMUNITY_URL", server.serverAddress().toUtf8());
    ServerConstants::reload();
    window = std::make_unique<plat::Window>();
}

void ScreenTest::TearDown()
{
    window.reset();
    qunsetenv("VARI_ZIDU_TERMINAL_URL");
    qunsetenv("VARI_ZIDU_COMMUNITY_URL");
    AppTest::TearDown();
}

plat::NavigationController* ScreenTest::show(plat::ViewController* root)
{
    nav = showInNavigation(*window, root);
    return nav;
}

QString ScreenTest::shortMessage(QWidget* view)
{
    plat::ProgressHUD* hud = plat::ProgressHUD::HUDForView(view);
    // An empty result can also mean a HUD without a label text.
    return hud ? hud->labelText() : QString();
}

QStringList ScreenTest::shortMessages(QWidget* view)
{
    QStringList texts;
    for (plat::ProgressHUD* hud : plat::ProgressHUD::allHUDsForView(view))
        texts << hud->labelText();
    return texts;
}

bool ScreenTest::savePicture(const QString& name)
{
    return plat::snapshot(window.get()).save(QDir(testsupport::screenshotFolder()).absoluteFilePath(name + ".png"));
}

} // namespace appsupport

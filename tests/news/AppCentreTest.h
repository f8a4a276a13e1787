#pragma once

#include "news/AppTableViewCell.h"
#include "news/AppViewController.h"

#include "tests/appsupport/Screens.h"
#include "tests/support/AppTest.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/Screenshots.h"
#include "tests/support/Waits.h"
#include "tests/support/WebPages.h"

#include "app/base/ServerConstants.h"
#include "app/base/globinfo.h"
#include "app/base/vari_ziduSettingInfo.h"
#include "app/screens/SpeCommonTableView.h"

#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

#include <memory>

// The app centre against two loopback servers: `terminal` (the app list, the
// apps' pages and icons) and `community` (launch counts and tokens). The tab
// is shown as the app shows it: the root of a navigation stack in a tab.
class AppCentreTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // No program claims an app's scheme until the test installs one.
        testsupport::freshApplication();
        qputenv("VARI_ZIDU_TERMINAL_URL", terminal.serverAddress().toUtf8());
        qputenv("VARI_ZIDU_COMMUNITY_URL", community.serverAddress().toUtf8());
        ServerConstants::reload();
        window = std::make_unique<plat::Window>();
    }
    void TearDown() override
    {
        window.reset();
        // Pages that left their stacks go on the next passes of the event
        // loop; the web engine wants every page gone before it shuts down.
        testsupport::drainMainQueue();
        qunsetenv("VARI_ZIDU_TERMINAL_URL");
        qunsetenv("VARI_ZIDU_COMMUNITY_URL");
        AppTest::TearDown();
    }

    // The sign-in state of a teacher (type "1") or a parent ("3", whose
    // chat id is the login name the login page kept).
    static void signInAs(const QString& type, const QString& userId, const QString& loginName)
    {
        vari_ziduSettingInfo::getInstance().setUsername(loginName);
        globinfo::getInstance().initLogininfo(
            QVariantMap{{"id", userId}, {"type", type}, {"login_name", loginName}, {"name", loginName}});
    }

    // Shows the tab (in a tab bar, as its root) and waits until its first
    // lists have come and gone.
    AppViewController* showTab()
    {
        tab =
            SpeRefreshAndLoadViewController::create<AppViewController>(plat::TableViewStyle::Plain, true, false, false);
        tabs = new plat::TabBarController();
        auto* stack = new basenavigationViewController(tab);
        tabs->setViewControllers({stack});
        window->setRootViewController(tabs);
        window->makeKeyAndVisible();
        nav = stack;
        testsupport::waitForHttpIdle();
        return tab;
    }

    // The row cell of ordinary app `row` (scrolled into view).
    AppTableViewCell* row(int index)
    {
        const plat::IndexPath path = plat::IndexPath::forRow(index, 1);
        tab->tableView->scrollToRowAtIndexPath(path, plat::TableViewScrollPosition::None, false);
        return qobject_cast<AppTableViewCell*>(tab->tableView->cellForRowAtIndexPath(path));
    }

    QImage savePicture(const QString& name)
    {
        const QImage picture = plat::snapshot(window.get());
        EXPECT_TRUE(picture.save(testsupport::screenshotFolder() + "/" + name));
        return picture;
    }

    // Waits until the page in the web view has been drawn (two frames of
    // its own after this call), so a finger's tap reaches what it shows.
    static bool waitUntilDrawn(plat::WebView* web)
    {
        testsupport::evaluate(web, "window.drawn = false;"
                                   "requestAnimationFrame(() => requestAnimationFrame(() => { window.drawn = true; }));"
                                   "true");
        return testsupport::waitUntil([&] { return testsupport::evaluate(web, "window.drawn === true", 500).toBool(); },
                                      10000);
    }

    // A finger on the page's element `id` (a link), then the page at `path`.
    static bool followLink(plat::WebView* web, const QString& id, const QString& path)
    {
        if (!waitUntilDrawn(web))
            return false;
        const QVariantList box =
            testsupport::evaluate(web, QStringLiteral("(function(){var r=document.getElementById('%1')"
                                                      ".getBoundingClientRect();"
                                                      "return [r.left + r.width / 2, r.top + r.height / 2];})()")
                                           .arg(id))
                .toList();
        if (box.size() != 2)
            return false;
        return web->tapAt(QPoint(box[0].toInt(), box[1].toInt())) && testsupport::waitForPage(web, path);
    }

    static QList<QUrl> opened() { return plat::Application::sharedApplication()->openedURLs(); }

    testsupport::HttpStandIn terminal;
    testsupport::HttpStandIn community;
    std::unique_ptr<plat::Window> window;
    plat::TabBarController* tabs = nullptr;
    plat::NavigationController* nav = nullptr;
    AppViewController* tab = nullptr;
};

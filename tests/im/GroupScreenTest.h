/*
 * Gives group tests a signed-in teacher, a window with one tab and a loopback terminal server,
 * plus helpers that fill and read the local store. Set-up points the app at the server before any
 * screen exists, and tear-down drops the window before it restores the address. Tests present
 * their screens from the tab, then poll the overlay and request helpers until the expected state
 * appears. The store helpers take bare group ids and add the "1023" prefix where a row needs it.
 */
#pragma once

#include "im/IMServerManager.h"
#include "services/ADTIMGroup.h"
#include "services/SqliteDataManager.h"
#include "services/sqliteADO.h"
#include "tests/support/AppTest.h"
#include "tests/support/HttpStandIn.h"

#include "app/base/LoginUserUtil.h"
#include "app/base/ServerConstants.h"
#include "app/screens/basenavigationViewController.h"

#include "platform/dispatch/DelayClock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"
#include "tests/support/Alerts.h"
#include "tests/support/Posts.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPointer>

#include <memory>
#include <ostream>

using testsupport::takeAlert;

// GoogleTest picks this overload up for failure messages, so a QString is printed as quoted text.
// It is inline because several test files include this header.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// The group screens on a phone window whose root is a tab frame with one
// tab, signed in as the teacher 4711 against a loopback terminal server.
class GroupScreenTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        qputenv("VARI_ZIDU_TERMINAL_URL", server.serverAddress().toUtf8());
        // The address must be in the environment before the reload, and both must come before the
        // first screen, which could otherwise ask a different server.
        ServerConstants::reload();
        IMServerManager::sharedInstance().resetForTesting();
        LoginUserUtil::setSignedOut(false);
        LoginUserUtil::writeDictionaryToPlist(
            QVariantMap{{"id", 4711}, {"type", 1}, {"access_token", "tok-4711"}, {"login_name", "wanglaoshi"}});
        window = std::make_unique<plat::Window>();
        tabFrame = new plat::TabBarController();
        tab = new plat::ViewController();
        tab->setTitle(QStringLiteral("通讯录"));
        // The nesting is tab in tabNav, tabNav in tabFrame, tabFrame as the window's root;
        // presentedOverTabs relies on tabFrame being the one that presents.
        tabNav = new basenavigationViewController(tab);
        tabFrame->setViewControllers({tabNav});
        window->setRootViewController(tabFrame);
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        // The window goes while the server and its address are still in place. The raw pointers
        // tabFrame, tab and tabNav are not cleared here, so nothing after this may use them.
        window.reset();
        // Some of these tests move delays on a clock of their own.
        plat::DelayClock::setManual(false);
        qunsetenv("VARI_ZIDU_TERMINAL_URL");
        // The variable is unset first, so that this reload no longer picks up the loopback address
        // for later tests.
        ServerConstants::reload();
        AppTest::TearDown();
    }

    // How many chat sign-ins were started.
    static int chatSignIns() { return IMServerManager::sharedInstance().signInCountForTesting(); }

    // A stored group of the signed-in user with its member rows.
    static ADTIMGroup storeGroup(const QString& id, const QString& name, const QString& role,
                                 const QStringList& memberIds = {})
    {
        ADTIMGroup group;
        // A group has two ids: for "g1" the row is keyed "1023g1", while m_strId stays "g1".
        // queryGroupWith wants the first form, memberIdsOf the second.
        group.m_strGroupId = "1023" + id;
        group.m_strId = id;
        group.m_strGroupName = name;
        group.m_strRole = role;
        group.m_strType = "2";
        sqliteADO::saveGroupToDB(group);
        for (const QString& memberId : memberIds) {
            ADTIMContacter member;
            // Member rows refer to the group by its bare id, without the prefix.
            member.m_strGroupId = id;
            member.m_strId = memberId;
            SqliteDataManager::sharedInstance().saveContactToDB(member);
        }
        // The returned group has no members in m_arrMember, even when member rows were stored; a
        // caller that needs them must query the group again.
        return group;
    }
    // A stored chat row of the group chat.
    static void storeGroupMessage(const QString& groupId, const QString& body)
    {
        ADTChatMessage row;
        // The id is derived from the text and lies between 1 and 100000, so it is never zero. The
        // same text gives the same id, so messages stored in one test should differ in their text.
        row.m_idInDB = QString::number(qHash(body) % 100000 + 1);
        row.m_msgid = row.m_idInDB;
        row.m_chatId = "1023" + groupId;
        row.m_strMessageBody = body;
        row.m_contentType = 1;
        row.m_chatType = 1;
        row.m_messageStatus = 1;
        // A failed assertion leaves only this helper, not the calling test, and it needs a
        // function that returns void.
        ASSERT_TRUE(sqliteADO::insertMessage(row));
    }
    static QStringList memberIdsOf(const QString& groupId)
    {
        QStringList ids;
        for (const ADTIMContacter& member : sqliteADO::queryAllContactFromDBWith(groupId))
            ids << member.m_strId;
        return ids;
    }

    // The newest text overlay over the view ("<none>" when none shows).
    static QString textOver(QWidget* view)
    {
        for (plat::ProgressHUD* hud : plat::ProgressHUD::allHUDsForView(view)) {
            if (hud->mode() == plat::ProgressHUD::Mode::Text && hud->isShowing())
                return hud->labelText();
        }
        return QStringLiteral("<none>");
    }
    // Looks at this moment only; callers that expect a spinner to go away have to poll it.
    static bool spinnerOver(QWidget* view)
    {
        for (plat::ProgressHUD* hud : plat::ProgressHUD::allHUDsForView(view))
            if (hud->mode() == plat::ProgressHUD::Mode::Indeterminate && hud->isShowing())
                return true;
        return false;
    }
    bool waitForCommand(const QString& command, int count = 1)
    {
        // The count covers all requests the server has recorded for the command, not just new
        // ones: to wait for a second request, pass 2.
        return testsupport::waitUntil([&] { return server.requestsOf(command).size() >= count; });
    }
    QList<testsupport::StandInRequest> requestsOf(const QString& command) const { return server.requestsOf(command); }

    // The screen presented over the tab frame (the chat or a stack), if any.
    plat::ViewController* presentedOverTabs() const { return tabFrame->presentedViewController(); }

    // Where screen pictures go: VZ_SCREENSHOT_DIR, else the build tree's
    // screenshots folder.
    static QString screenshotPath(const QString& name)
    {
        const QString fromEnv = qEnvironmentVariable("VZ_SCREENSHOT_DIR");
        const QString folder = fromEnv.isEmpty() ? QCoreApplication::applicationDirPath() + "/../screenshots" : fromEnv;
        QDir().mkpath(folder);
        return QDir(folder).absoluteFilePath(name);
    }
    // A head picture of one colour, as the server's head-image path gives it.
    static QByteArray headPicture(const QColor& colour)
    {
        QImage image(120, 120, QImage::Format_RGB32);
        image.fill(colour);
        QPainter painter(&image);
        painter.setBrush(colour.lighter(150));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPoint(60, 48), 24, 24);
        // The shoulders reach from y 80 to 150 on a picture 120 high, so the lower part is cut off
        // at the edge, as in a portrait.
        painter.drawEllipse(QRect(20, 80, 80, 70));
        // Painting has to end before the image is encoded.
        painter.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG");
        return bytes;
    }
    void serveHead(const QString& userId, const QColor& colour)
    {
        server.onPath("/classSpace/upload/header/small/" + userId + ".jpg",
                      testsupport::StandInReply::text(headPicture(colour), "image/jpeg"));
    }

    // Declared before the window, so it is destroyed after it if tear-down did not already drop
    // the window.
    testsupport::HttpStandIn server;
    std::unique_ptr<plat::Window> window;
    plat::TabBarController* tabFrame = nullptr;
    plat::ViewController* tab = nullptr;
    plat::NavigationController* tabNav = nullptr;
};

using testsupport::Posts;

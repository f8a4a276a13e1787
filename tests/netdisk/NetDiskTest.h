/*
 * Builds net-disk list replies and provides the fixture on which the net-disk tests rest. A test
 * makes entries, wraps them in a list reply and hands that to the server before it shows a screen,
 * since opening the screen sends the request. The file helpers work in the signed-in teacher's
 * download folder, so a test can place a file beforehand or check what a download left there.
 */
#pragma once

#include "tests/appsupport/ScreenTest.h"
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
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

using testsupport::takeAlert;

// One entry of a net-disk list reply; `share` left out when undefined.
inline QJsonObject entry(const QString& url, const QString& desc, const QJsonValue& size, const QJsonValue& share)
{
    // The date, school, class and user name are the same in every entry, and the tests compare row
    // texts with them, so a change here has to be made there too.
    QJsonObject object{{"id", "1"},
                       {"file_url", url},
                       {"file_desc", desc},
                       {"file_size", size},
                       {"update_time", "2026-12-01 09:30"},
                       {"schoolName", "实验小学"},
                       {"className", "三年级(2)班"},
                       {"userName", "王芳"}};
    if (!share.isUndefined())
        object.insert("share", share);
    return object;
}

inline testsupport::StandInReply listReply(const QJsonArray& entries)
{
    return testsupport::StandInReply::json(
        QJsonDocument(QJsonObject{{"result", 1}, {"netdisklist", entries}}).toJson());
}

// A net-disk test against a loopback terminal and community server
// (`server`), signed in as teacher 王老师, with a window to show screens in.
class NetDiskTest : public appsupport::ScreenTest {
protected:
    void SetUp() override
    {
        // The base class has to be set up before the sign-in, and the sign-in before any screen is
        // made, because downloads go to a folder named after the teacher.
        ScreenTest::SetUp();
        signInAsTeacher();
    }

    QString downloadFolder() const { return homePath() + "/Documents/download/王老师"; }
    static QByteArray readFile(const QString& path)
    {
        // A file that cannot be opened reads as empty, so comparing with an expected non-empty
        // content also checks that the file exists.
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        // Creates the missing parent folders first, because opening a file for writing does not. A
        // failed ASSERT below leaves this helper, not the test that called it.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

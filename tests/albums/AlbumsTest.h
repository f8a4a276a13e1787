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

#include "albums/AlbumsClassDetailViewController.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Window.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QPainter>

#include <memory>

using testsupport::takeAlert;

// An album screen test against one loopback server that answers as the
// terminal and the community server, signed in as teacher 王老师.
class AlbumsTest : public appsupport::ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        signInAsTeacher();
    }

    // Waits until the requests of `commandtype` reach `n`.
    bool waitForCommand(const QString& commandtype, int n = 1)
    {
        return testsupport::waitUntil([&] { return server.requestsOf(commandtype).size() >= n; });
    }

    // A picture of one colour with a mark, as PNG bytes.
    static QByteArray picture(const QColor& colour, QSize size = QSize(240, 180))
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        QPainter painter(&image);
        painter.fillRect(QRect(size.width() / 3, size.height() / 3, size.width() / 3, size.height() / 3), Qt::white);
        painter.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    // A photo entry of a class album list, its pictures served at
    // /p/<pid>.png (thumbnail /t/<pid>.png).
    QVariantMap photoEntry(int pid, const QString& caption, const QString& uid = "4711", const QString& aid = "7")
    {
        return {{"comment_count", 0},
                {"uid", uid},
                {"url_tiny", server.baseUrl() + QString("t/%1.png").arg(pid)},
                {"caption", caption},
                {"aid", aid},
                {"time", "2024-05-01 08:00:00"},
                {"source", "班级相册"},
                {"url_head", server.baseUrl() + "h.png"},
                {"url_large", server.baseUrl() + QString("p/%1.png").arg(pid)},
                {"pid", QString::number(pid)},
                {"username", "王老师"}};
    }
    void servePictures(int pids)
    {
        static const QList<QColor> colours{QColor(70, 130, 180), QColor(220, 120, 60), QColor(90, 160, 90),
                                           QColor(160, 90, 160), QColor(200, 180, 60)};
        for (int pid = 1; pid <= pids; ++pid) {
            const QColor colour = colours.at((pid - 1) % colours.size());
            server.onPath(QString("/p/%1.png").arg(pid),
                          testsupport::StandInReply::text(picture(colour, QSize(480, 360)), "image/png"));
            server.onPath(QString("/t/%1.png").arg(pid),
                          testsupport::StandInReply::text(picture(colour, QSize(120, 90)), "image/png"));
        }
    }

    // The grid of teacher 4711's album 7, 春游, of `type` (1: a class
    // album), shown in a navigation stack as the album list opens it; its
    // photos are whatever the test scripted for "getalbumsdetail".
    AlbumsClassDetailViewController* showSpringOutingGrid(quint64 type, plat::NavigationController** stack = nullptr)
    {
        auto* grid = new AlbumsClassDetailViewController();
        grid->aid = 7;
        grid->type = type;
        grid->uid = "4711";
        grid->setTitle("春游");
        grid->entity.aid = 7;
        grid->entity.name = "春游";
        plat::NavigationController* shown = show(grid);
        if (stack)
            *stack = shown;
        return grid;
    }

    static QByteArray json(const QVariant& value);
};

inline QByteArray AlbumsTest::json(const QVariant& value)
{
    return QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact);
}

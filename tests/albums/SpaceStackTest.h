#pragma once

#include "tests/appsupport/Screens.h"
#include "tests/support/Alerts.h"
#include "tests/support/AppTest.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/Screenshots.h"
#include "tests/support/Waits.h"

#include "app/base/LoginUserUtil.h"
#include "app/base/ServerConstants.h"
#include "app/base/globinfo.h"

#include "platform/dispatch/DelayClock.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Window.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QPainter>

#include <memory>

// A screen test of the space album stack against one loopback server that
// answers as the terminal server, with a window to show the screens in.
class SpaceStackTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // Set before reload(), so that the address is in place when the constants are loaded
        // again.
        qputenv("VARI_ZIDU_TERMINAL_URL", server.serverAddress().toUtf8());
        ServerConstants::reload();
        const QVariantMap reply{{"id", 4711}, {"type", 1}, {"login_name", "wanglaoshi"}, {"name", "王老师"}};
        // The stored copy and the running instance get the same record, so both name user 4711,
        // the uid that albums() and photos() write into their entries.
        LoginUserUtil::writeDictionaryToPlist(reply);
        globinfo::getInstance().initLogininfo(reply);
        window = std::make_unique<plat::Window>();
    }
    void TearDown() override
    {
        plat::DelayClock::setManual(false); // a test that stopped half-way leaves the real clock
        // The window goes first, while the server member still exists.
        window.reset();
        qunsetenv("VARI_ZIDU_TERMINAL_URL");
        AppTest::TearDown();
    }

    static QByteArray json(const QVariant& value)
    {
        return QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact);
    }
    // The defaults describe a success; a refusal is made by passing another result and desc. An
    // empty list still gives a msglist field, as an empty array.
    static testsupport::StandInReply listReply(const QVariantList& entries, int result = 1,
                                               const QString& desc = "获取成功")
    {
        return testsupport::StandInReply::json(
            json(QVariantMap{{"result", result}, {"desc", desc}, {"msglist", entries}}));
    }

    // Albums named as given, ids 1, 2, ...; covers at /c/<aid>.png.
    QVariantList albums(const QStringList& names)
    {
        QVariantList list;
        // The index counts from 0 and the ids from 1: two names give aid 1 with c/1.png and aid 2
        // with c/2.png.
        for (int i = 0; i < names.size(); ++i)
            list << QVariantMap{{"aid", QString::number(i + 1)},
                                {"name", names.at(i)},
                                {"url", server.baseUrl() + QString("c/%1.png").arg(i + 1)},
                                {"uid", "4711"},
                                {"create_time", "2024-04-01 08:00:00"},
                                {"size", "3"}};
        return list;
    }
    // Photos with ids from `first` down to `last`, newest first as the
    // service lists them; pictures at /t/<pid>.png and /p/<pid>.png.
    QVariantList photos(int first, int last)
    {
        QVariantList list;
        // Both ends are included: photos(5, 3) gives pids 5, 4 and 3 with comment counts 1, 0 and
        // 3. If first is below last, the list is empty.
        for (int pid = first; pid >= last; --pid)
            list << QVariantMap{{"pid", QString::number(pid)},
                                {"aid", "1"},
                                {"caption", QString("第%1张").arg(pid)},
                                {"comment_count", pid % 4},
                                {"time", "2024-05-01 08:00:00"},
                                {"uid", "4711"},
                                {"url_tiny", server.baseUrl() + QString("t/%1.png").arg(pid)},
                                {"url_large", server.baseUrl() + QString("p/%1.png").arg(pid)},
                                {"source", "班级相册"}};
        return list;
    }
    static QVariantList comments(int first, int last)
    {
        QVariantList list;
        // The writer's name changes with odd and even ids, so neighbouring rows can be told apart.
        for (int id = first; id >= last; --id)
            list << QVariantMap{{"comment_id", QString::number(id)},
                                {"username", id % 2 ? "李明家长" : "张雨家长"},
                                {"text", QString("评论%1 真好看 👍").arg(id)},
                                {"time", "2024-05-02 10:01:33"},
                                {"userid", "5001"}};
        return list;
    }

    // A picture of one colour with a white mark, as PNG bytes.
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
    void servePictures(const QString& prefix, int count)
    {
        static const QList<QColor> colours{QColor(70, 130, 180), QColor(220, 120, 60), QColor(90, 160, 90),
                                           QColor(160, 90, 160), QColor(200, 180, 60)};
        // Paths start at 1 like the ids. The colours repeat after five, so picture 6 looks like
        // picture 1.
        for (int i = 1; i <= count; ++i)
            server.onPath(QString("/%1/%2.png").arg(prefix).arg(i),
                          testsupport::StandInReply::text(picture(colours.at(i % colours.size())), "image/png"));
    }

    static QString shortMessage(QWidget* view)
    {
        // The newest text shown.
        QString text;
        // Each text HUD overwrites the one before, so the last in the list wins. HUDs in other
        // modes are skipped, and without a text HUD the result is empty.
        for (plat::ProgressHUD* hud : plat::ProgressHUD::allHUDsForView(view))
            if (hud->mode() == plat::ProgressHUD::Mode::Text)
                text = hud->labelText();
        return text;
    }

    bool savePicture(const QString& name)
    {
        return plat::snapshot(window.get()).save(QDir(testsupport::screenshotFolder()).absoluteFilePath(name + ".png"));
    }

    // Declared before the window, so it is also destroyed after it.
    testsupport::HttpStandIn server;
    std::unique_ptr<plat::Window> window;
};

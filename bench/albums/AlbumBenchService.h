#pragma once

#include "tests/support/HttpStandIn.h"

#include "app/base/LoginUserUtil.h"
#include "app/base/ServerConstants.h"
#include "app/base/globinfo.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QSize>
#include <QString>
#include <QVariantMap>

// What both album benchmarks need of the service: pictures that differ from
// one photo to the next, and the teacher signed in against a loopback server.
namespace albumbench {

inline QByteArray png(int seed, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(seed * 37 % 360, 120, 200));
    QPainter painter(&image);
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(seed));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

inline void signInTheTeacherAgainst(const QString& serverAddress)
{
    qputenv("VARI_ZIDU_TERMINAL_URL", serverAddress.toUtf8());
    qputenv("VARI_ZIDU_COMMUNITY_URL", serverAddress.toUtf8());
    ServerConstants::reload();
    const QVariantMap login{{"id", 4711}, {"type", 1}, {"login_name", "wanglaoshi"}, {"name", "王老师"}};
    LoginUserUtil::writeDictionaryToPlist(login);
    globinfo::getInstance().initLogininfo(login);
}

inline void signInTheTeacherAgainst(const testsupport::HttpStandIn& loopback)
{
    signInTheTeacherAgainst(loopback.serverAddress());
}

} // namespace albumbench

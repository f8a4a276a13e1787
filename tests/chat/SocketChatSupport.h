#pragma once

#include "tests/support/AppTest.h"

#include "chat/socketchat/TavoMessage.h"
#include "emoji/EmojiTable.h"
#include "emoji/InputContentInChatViewManger.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QPainter>

// Each web-socket chat test starts with the bundle's emoji tables loaded, as
// the application delegate loads them at start-up.
class SocketChatTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        auto& emoji = InputContentInChatViewManger::sharedInstance();
        emoji.setGlobal_TopicEmoji(EmojiTable::fromBundle(QStringLiteral("EmotionImage")));
        emoji.setGlobal_WebEmoji(EmojiTable::fromBundle(QStringLiteral("webEmoji")));
    }
};

// Where the pictures of these tests go: VZ_SCREENSHOT_DIR, else the build
// tree's screenshots folder.
inline QString screenshotFolder()
{
    const QString fromEnv = qEnvironmentVariable("VZ_SCREENSHOT_DIR");
    const QString folder = fromEnv.isEmpty() ? QCoreApplication::applicationDirPath() + "/../screenshots" : fromEnv;
    QDir().mkpath(folder);
    return QDir(folder).absolutePath();
}

// Messages of every kind as the web-socket chat shows them.
namespace socketchat {

inline const QDateTime kWhen = QDateTime::fromSecsSinceEpoch(1700000000);

// A small drawn photo: sky over a field.
inline QImage photo(int width = 160, int height = 120)
{
    QImage image(width, height, QImage::Format_ARGB32);
    QPainter p(&image);
    p.fillRect(0, 0, width, height / 2, QColor(0x7c, 0xb7, 0xf0));
    p.fillRect(0, height / 2, width, height - height / 2, QColor(0x6a, 0xb0, 0x4c));
    p.setBrush(QColor(0xff, 0xd5, 0x4f));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(width * 3 / 4, height / 4), height / 8, height / 8);
    return image;
}

inline TavoMessagePtr received(TavoMessagePtr message)
{
    message->setBubbleMessageType(TavoBubbleMessageTypeReceiving);
    return message;
}

} // namespace socketchat

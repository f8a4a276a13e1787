#pragma once

#include "tests/chat/ChatViewTestSupport.h"

#include "app/base/ServerConstants.h"
#include "chat/ChatMainViewController.h"
#include "imkit/VYImKit.h"
#include "imkit/store/MTDatabase.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/NavigationController.h"
#include "tests/support/ClockPace.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/MqttTestBroker.h"

// Where the chat prepares the pictures it sends: a task queued here runs
// before the pictures asked after it (a test's slow phone).
inline plat::SerialQueue& picturesQueue()
{
    return plat::SerialQueue::named(QString::fromLatin1(IMServerManager::kPicturesQueueLabel));
}

// Returns once the pictures being prepared for sending are made (what each
// then does on the main queue follows).
inline void finishPreparingPictures()
{
    picturesQueue().sync([] {});
}

// Each chat screen test: teacher 501 (chat account "1023_501") with the
// terminal server, the kit's HTTP server and the broker on loopback, and a
// navigation stack in the window from which the chat is pushed or presented.
class ChatScreenTest : public ChatViewTest {
protected:
    // The kit's clock runs ten times faster.
    testsupport::ClockPace kitPace{10};
    void SetUp() override
    {
        ChatViewTest::SetUp();
        chatServer.onPath("/ClientAPI/gettime", testsupport::StandInReply::json("{}"));
        chatServer.onPath("/ClientAPI/cancellationuserinfo", testsupport::StandInReply::json(R"({"result":0})"));
        chatServer.onPath("/ClientAPI/checkuserpwd",
                          testsupport::StandInReply::json(
                              R"({"result":0,"userid":501,"identification":"1023_501","prefix":"","sessionid":"s1"})"));
        chatServer.onPath("/ClientAPI/uploadfile", testsupport::StandInReply::json(R"({"result":"upload/a.jpg"})"));
        qputenv("VARI_ZIDU_TERMINAL_URL", server.serverAddress().toUtf8());
        qputenv("VARI_ZIDU_IM_HTTP_URL", chatServer.serverAddress().toUtf8());
        qputenv("VARI_ZIDU_BROKER_URL", QStringLiteral("mqtt://127.0.0.1:%1").arg(broker.port()).toUtf8());
        ServerConstants::reload();
        chat().resetForTesting();
        root = new plat::ViewController();
        nav = new plat::NavigationController(root);
        window->setRootViewController(nav);
    }

    void TearDown() override
    {
        chat().logoutFromIMServer();
        testsupport::waitUntil([] { return VYImKitInstance()->userid() == 0; }, 10000);
        chat().resetForTesting();
        MTDatabase::dispatchOnDatabaseThread([] {}, true);
        plat::ImagePickerController::setFileChooser({});
        qunsetenv("VARI_ZIDU_TERMINAL_URL");
        ChatViewTest::TearDown();
    }

    static IMServerManager& chat() { return IMServerManager::sharedInstance(); }

    void signIn()
    {
        chat().loginIM();
        ASSERT_TRUE(testsupport::waitUntil([] { return chat().isImLogined(); }, 10000));
    }

    static ADTChatMessage opening(const QString& chatId, int chatType = 0, const QString& name = QString())
    {
        ADTChatMessage message;
        message.m_chatId = chatId;
        message.m_oppositeChaterId = chatId;
        message.m_chatType = chatType;
        message.m_strOppositeSideName = name;
        return message;
    }

    // Pushed as the conversation list does.
    ChatMainViewController* push(const ADTChatMessage& message)
    {
        auto* chatScreen = new ChatMainViewController(message);
        nav->pushViewController(chatScreen, false);
        QCoreApplication::processEvents();
        return chatScreen;
    }

    // Presented without a navigation stack, as the contacts tab does.
    ChatMainViewController* present(const ADTChatMessage& message)
    {
        auto* chatScreen = new ChatMainViewController(message);
        nav->presentViewController(chatScreen, false);
        QCoreApplication::processEvents();
        return chatScreen;
    }

    // Every stored row of the chat, oldest first, as "content|own|state|body".
    static QStringList storedRows(const QString& chatId)
    {
        QStringList rows;
        const QList<ADTChatMessage> stored = sqliteADO::queryAllMessagesWithChatId(chatId).value();
        for (const ADTChatMessage& message : stored)
            rows << QStringLiteral("%1|%2|%3|%4")
                        .arg(message.m_contentType)
                        .arg(message.m_isFromSelf)
                        .arg(message.m_messageStatus)
                        .arg(message.m_contentType == ADTChatMessage::kContentText ? message.m_strMessageBody
                                                                                   : QString());
        return rows;
    }

    // The album hands over a picture file of that size and colour.
    QString albumPicture(const QSize& size, const QColor& colour)
    {
        const QString path = homePath() + QStringLiteral("/album-%1.png").arg(colour.name().mid(1));
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        image.save(path);
        plat::ImagePickerController::setFileChooser([path](QWidget*) { return path; });
        return path;
    }

    // "更多", then the album button of the panel.
    static void pickFromAlbum(ChatMainViewController* chatScreen)
    {
        ChatMainView* view = chatScreen->m_mainView();
        ASSERT_TRUE(view->m_input->m_pic->tap());
        ASSERT_TRUE(view->m_selectFileView->button(2)->tap());
    }

    testsupport::HttpStandIn server;
    testsupport::HttpStandIn chatServer;
    testsupport::MqttTestBroker broker;
    plat::ViewController* root = nullptr;
    plat::NavigationController* nav = nullptr;
};

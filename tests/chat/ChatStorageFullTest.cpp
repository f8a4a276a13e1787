// The chat screen when the phone's storage is full: what the kit cannot
// store is neither taken as received nor shown as failed, and the user is
// told why messages wait.
#include "tests/chat/ChatScreenTestSupport.h"

#include "chat/ChatPictureTableViewCell.h"
#include "chat/ChatTextTableViewCell.h"
#include "imkit/messages/VYMessageText.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "tests/support/FullDisk.h"
#include "tests/support/ManualDelayClock.h"
#include "tests/support/ToolRun.h"
#include "tests/support/VoiceFixtures.h"

#include <gtest/gtest.h>

using testsupport::MqttTestBroker;
using testsupport::waitUntil;

namespace {

constexpr quint8 kPublish = 0x30;
constexpr quint8 kPuback = 0x40;

// A text from teacher 7's kit to this teacher's, as it comes on the wire.
QByteArray textFromPeer(const QString& body)
{
    auto message = VYMessageText::initWithChatType(0, QStringLiteral("1023_501"), body);
    message->fromid = QStringLiteral("1023_7");
    QVariantList array{1};
    return message->pickerToMutableArray(array);
}

// Rows of the kit's own store of this teacher, as the sqlite3 command prints them.
QStringList kitRows(const QString& sql)
{
    MTDatabase::dispatchOnDatabaseThread([] {}, true);
    const QString out =
        QString::fromUtf8(testsupport::runTool("sqlite3", {plat::AppFolders::documents() + "/MQTTIM501.db", sql}).out)
            .trimmed();
    return out.isEmpty() ? QStringList() : out.split('\n');
}

} // namespace

class ChatStorageFullTest : public ChatScreenTest {};

// The first chat sign-in on a phone whose storage is full cannot make the
// kit's store: the user is told, the message that came is not acknowledged
// (the broker keeps it), and it shows in the open chat once there is room.
TEST_F(ChatStorageFullTest, AFullPhoneSaysSoAndTheMessageShowsOnceThereIsRoom)
{
    ChatMainViewController* screen = push(opening("1023_7"));
    ChatMainView* view = screen->m_mainView();
    QImage picture;
    {
        voicetest::LogCapture log;
        testsupport::FullDisk full;
        signIn();
        broker.send(MqttTestBroker::publish("u/m/1023_501/1023_7", textFromPeer(QStringLiteral("明天见")), 1, 5));
        ASSERT_TRUE(waitUntil([&] { return tips(nav->view()).contains("手机存储空间已满，聊天消息暂时无法保存。"); }));
        ASSERT_TRUE(waitUntil([&] { return log.contains("1 received messages held: the store failed"); }));
        EXPECT_TRUE(view->m_arrMsg().isEmpty());
        EXPECT_TRUE(broker.packets(kPuback).isEmpty());
        picture = screen->view()->window()->grab().toImage(); // saved once the disk has room
    }
    picture.save(testsupport::screenshotFolder() + "/chat_storage_full.png");
    ASSERT_TRUE(waitUntil([&] { return view->m_arrMsg().size() == 1; }, 10000));
    EXPECT_EQ(view->m_arrMsg()[0].m_strMessageBody, QStringLiteral("明天见"));
    ASSERT_TRUE(waitUntil([&] { return broker.packets(kPuback).size() == 1; }));
    EXPECT_EQ(kitRows("SELECT uid, out FROM message_v30"), QStringList{"u1023_7|0"});
    EXPECT_EQ(storedRows("1023_7").size(), 1);
}

// A text the broker took while the storage was full is sent: the chat never
// shows it failed (sending it again would give the peer a second copy), and
// the kit's history holds it as sent once there is room.
TEST_F(ChatStorageFullTest, ATextTheBrokerTookWhileTheStorageWasFullShowsSent)
{
    signIn();
    ChatMainViewController* screen = push(opening("1023_7"));
    ChatMainView* view = screen->m_mainView();
    broker.setHoldPubacks(true);
    view->m_input->m_comment->typeText(QStringLiteral("到家了"));
    ASSERT_TRUE(view->m_input->send_btn->tap());
    ASSERT_TRUE(waitUntil([&] { return broker.packets(kPublish).size() == 1; }));
    const quint16 mid = broker.packets(kPublish).first().messageId();
    ASSERT_EQ(view->m_arrMsg().size(), 1);
    EXPECT_EQ(view->m_arrMsg()[0].m_messageStatus, 0) << "being sent until the broker's word";
    {
        voicetest::LogCapture log;
        testsupport::FullDisk full;
        broker.send(MqttTestBroker::withMessageId(kPuback, mid));
        ASSERT_TRUE(waitUntil([&] {
            return log.contains("(and the state of 1 sent ones)") && view->m_arrMsg()[0].m_messageStatus != 0;
        }));
        EXPECT_EQ(view->m_arrMsg()[0].m_messageStatus, 1);
    }
    ASSERT_TRUE(
        waitUntil([&] { return kitRows("SELECT send_state FROM message_v30 WHERE out=1") == QStringList{"1"}; }));
    EXPECT_EQ(kitRows("SELECT send_state FROM message_v30 WHERE out=1"), QStringList{"1"});
    EXPECT_EQ(view->m_arrMsg()[0].m_messageStatus, 1);
    auto* cell = cellAt<ChatTextTableViewCell>(view, 0);
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->m_sendFailedIcon->isHidden());
    // The chat's row follows once its store takes the state again.
    ASSERT_TRUE(waitUntil([&] { return storedRows("1023_7") == QStringList{QStringLiteral("1|1|1|到家了")}; }, 10000))
        << storedRows("1023_7").join(',').toStdString();
}

// A picture the broker took while the storage is full shows sent at once
// (well within the minute the kit would once wait for its store), the user
// is told once why nothing can be kept, and once there is room both the
// chat's row and the kit's history hold it as sent.
TEST_F(ChatStorageFullTest, APictureTheBrokerTookWhileTheStorageIsFullShowsSentAtOnce)
{
    signIn();
    ChatMainViewController* screen = push(opening("1023_7"));
    ChatMainView* view = screen->m_mainView();
    broker.setHoldPubacks(true);
    albumPicture(QSize(640, 480), Qt::darkCyan);
    pickFromAlbum(screen);
    ASSERT_TRUE(waitUntil([&] { return broker.packets(kPublish).size() == 1; }, 10000));
    const quint16 mid = broker.packets(kPublish).first().messageId();
    ASSERT_EQ(view->m_arrMsg().size(), 1);
    EXPECT_EQ(view->m_arrMsg()[0].m_messageStatus, ADTChatMessage::kStatusSending);
    QImage picture;
    {
        // The kit's delays wait for the test's clock, which stands still
        // while the disk is full: the store is not tried again meanwhile,
        // so only the broker's word can show the picture sent.
        testsupport::ManualDelayClock clock;
        {
            testsupport::FullDisk full;
            broker.send(MqttTestBroker::withMessageId(kPuback, mid));
            ASSERT_TRUE(waitUntil([&] { return view->m_arrMsg()[0].m_messageStatus == ADTChatMessage::kStatusDone; }));
            auto* cell = cellAt<ChatPictureTableViewCell>(view, 0);
            ASSERT_NE(cell, nullptr);
            EXPECT_FALSE(cell->m_activiView->isAnimating());
            EXPECT_TRUE(cell->m_sendFailedIcon->isHidden());
            ASSERT_TRUE(
                waitUntil([&] { return tips(nav->view()).contains("手机存储空间已满，聊天消息暂时无法保存。"); }));
            picture = screen->view()->window()->grab().toImage(); // saved once the disk has room
        }
        // The disk has room: once the stores' failed tries have set their
        // next, the clock moves on past the longest wait between two tries
        // (the chat's store 2 s, the kit's 2 s of its faster clock).
        MTDatabase::dispatchOnDatabaseThread([] {}, true);
        testsupport::drainMainQueue();
        clock.advance(2000);
    }
    picture.save(testsupport::screenshotFolder() + "/chat_storage_full_picture_sent.png");
    ASSERT_TRUE(waitUntil([&] { return storedRows("1023_7") == QStringList{"3|1|1|"}; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return !kitRows("SELECT send_state FROM message_v30 WHERE out=1").isEmpty(); }));
    EXPECT_EQ(kitRows("SELECT send_state FROM message_v30 WHERE out=1"), QStringList{"1"});
}

/*
 * Drives the chat screen from end to end: typed texts, pictures, voice clips, group actions,
 * forwarding and deletion. The fixture points the app's chat and picture addresses at a loopback
 * HTTP server, logs a user in and shows the screen in a real window. A test then acts through the
 * screen's controls or its delegate methods and checks the result in up to three places: the
 * requests the server got, the rows in the chat store and the messages on the screen. Results that
 * come by network are polled for with waitUntil, while store writes made directly by a tap are
 * read back at once.
 */
#include "tests/chat/SocketChatSupport.h"
#include "tests/support/HttpStandIn.h"

#include "chat/socketchat/MessageDisplayViewController.h"
#include "chat/socketchat/TavoMessageBubbleView.h"

#include "app/base/ServerConstants.h"
#include "app/base/TimeHelper.h"
#include "app/base/globinfo.h"
#include "app/base/vari_ziduSettingInfo.h"
#include "im/FriendTableViewController.h"
#include "im/IMClient.h"
#include "im/TavoContactDetailTableViewController.h"
#include "im/friendmainViewController.h"
#include "im/yaoqingTableViewController.h"
#include "im/zhuanfaTableViewController.h"
#include "services/ChatDetailDB.h"
#include "voice/Encapsulator.h"

#include "platform/audio/FileAudio.h"

#include "platform/db/Database.h"
#include "platform/foundation/AppFolders.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/WebSocket.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Window.h"
#include "tests/support/Waits.h"

#include <QFile>

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QWebSocket>
#include <QWebSocketServer>
#include <cmath>

#include <gtest/gtest.h>

using namespace socketchat;
using testsupport::HttpStandIn;
using testsupport::StandInReply;
using testsupport::waitUntil;

namespace {

const QString kMe = QStringLiteral("4711");

// Copies the rows out of the callback into a local and returns that, so it relies on the fetch
// calling back before it returns. A one-to-one chat is looked up with an empty group; a group chat
// passes the group's id as both contact and group.
QList<ChatDetailInfo> storedRows(const QString& contact, const QString& group = QString(""))
{
    QList<ChatDetailInfo> found;
    ChatDetailDB().fetchChatContentWithLogoname(kMe, contact, 0, group,
                                                [&](QList<ChatDetailInfo>& rows, qint64) { found = rows; });
    return found;
}

// Builds a row whose time is an offset in seconds from a fixed start. The store keeps milliseconds
// as text, so "000" is appended: an offset of 601 gives "1700000601000". Fixed times keep the gaps
// between rows exact.
ChatDetailInfo row(const QString& action, const QString& type, const QString& content, qint64 seconds,
                   const QString& contact = "5001", const QString& group = "")
{
    ChatDetailInfo info;
    info.action = action;
    info.contact_id = contact;
    info.contact_name = QStringLiteral("李明家长");
    info.session_name = info.contact_name;
    info.group_id = group;
    info.timestamp = QString::number(1700000000 + seconds) + "000";
    info.content = content;
    info.content_type = type;
    info.usertype = "1";
    info.type = "message";
    return info;
}

// Makes a group with a single member, 5001. The role and type passed in are what the group sheet's
// buttons depend on.
IMClientGroupList group(const QString& id, int role, int type)
{
    IMClientGroupList g;
    g.id = id;
    g.name = QStringLiteral("三年级(2)班家长群");
    g.role = role;
    g.type = type;
    IMClientMemberList member;
    member.userid = "5001";
    member.name = QStringLiteral("李明家长");
    g.memberlist << member;
    return g;
}

} // namespace

class MessageDisplayTest : public SocketChatTest {
protected:
    void SetUp() override
    {
        SocketChatTest::SetUp();
        // The variable has to be set before reload(), which makes the chat addresses follow it;
        // TearDown undoes the two in the same order.
        qputenv("VARI_ZIDU_CHAT_URL", server.serverAddress().toUtf8());
        ServerConstants::reload();
        globinfo::getInstance().initLogininfo(
            {{"id", kMe}, {"type", "1"}, {"name", QStringLiteral("王芳")}, {"access_token", "tok-4711"}});
        IMClient::sharedClient().setImtoken("tok-4711");
        // Head pictures come from the loopback server too.
        vari_ziduSettingInfo::getInstance().setIp("127.0.0.1");
        vari_ziduSettingInfo::getInstance().setZelk_port(server.port());
        window = std::make_unique<plat::Window>();
    }
    void TearDown() override
    {
        // The window goes first, while the server and the base fixture's set-up are still there
        // for whatever it shows.
        window.reset();
        qunsetenv("VARI_ZIDU_CHAT_URL");
        ServerConstants::reload();
        SocketChatTest::TearDown();
    }
    // Opens a chat screen as its creator would and shows it.
    MessageDisplayViewController* open(int type, const QString& contact, const QList<IMClientGroupList>& groups = {})
    {
        // Contact, type, title and groups are all in place before the window shows the screen,
        // because the stored conversation is loaded for them as it appears.
        auto* screen = new MessageDisplayViewController;
        screen->setContact_id(contact);
        screen->setType(type);
        screen->setTitle(type == MessageDisplayViewController::GroupChat ? QStringLiteral("三年级(2)班家长群")
                                                                         : QStringLiteral("李明家长"));
        screen->setGrouplist(groups);
        screen->setSelfimage(photo(40, 40));
        screen->setSendimage(photo(40, 40).mirrored());
        // nav follows the latest call, so after a second open() it refers to the new screen's
        // stack and no longer to the earlier one.
        nav = new plat::NavigationController(screen);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        return screen;
    }
    // The requests to one path (head pictures load from the same server).
    QList<testsupport::StandInRequest> requestsTo(const QString& path)
    {
        // Keeps the server's order, so front() is the earliest match. Tests count with this rather
        // than with all requests, since head pictures would upset the total.
        QList<testsupport::StandInRequest> found;
        for (const auto& request : server.requests())
            if (request.path == path)
                found << request;
        return found;
    }
    QString shownMessage(MessageDisplayViewController* screen)
    {
        // No HUD gives an empty string, so a wait for a given text simply goes on until the HUD
        // appears.
        plat::ProgressHUD* hud = plat::ProgressHUD::HUDForView(screen->view());
        return hud ? hud->labelText() : QString();
    }
    HttpStandIn server;
    std::unique_ptr<plat::Window> window;
    plat::NavigationController* nav = nullptr;
};

// A text goes into the store as the user's "txt" row and out on the web
// socket as the chat's JSON frame; the bubble comes back through the reload.
TEST_F(MessageDisplayTest, ATextIsStoredAndFramedOnTheSocket)
{
    QWebSocketServer peer("im", QWebSocketServer::NonSecureMode);
    // Port 0 lets the system pick a free port; serverPort() below tells which one to connect to.
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
    QStringList frames;
    QObject::connect(&peer, &QWebSocketServer::newConnection, [&] {
        QWebSocket* socket = peer.nextPendingConnection();
        socket->setParent(&peer); // the accepted socket is ours to free
        QObject::connect(socket, &QWebSocket::textMessageReceived, [&](const QString& text) { frames << text; });
    });
    IMClient::sharedClient().reconnect(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(peer.serverPort())));
    // Connecting finishes later than reconnect() returns. Without this wait the text could be sent
    // while the socket is still closed, and then no frame would reach the peer.
    ASSERT_TRUE(waitUntil([] { return IMClient::sharedClient().webSocket().isOpen(); }));

    MessageDisplayViewController* screen = open(MessageDisplayViewController::OneToOneChat, "5001");
    // Taken in whole seconds because the stored time is cut to whole seconds as well. A send at
    // 10.4 s is stored as 10000 ms, which would look earlier than a start noted as 10300 ms.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    screen->inputViewchat()->textView()->typeText(QStringLiteral("明天带水杯 😀"));
    screen->inputViewchat()->textView()->pressReturn();

    // Read without a wait: the row is written while the return key is being handled, not when the
    // socket has delivered the frame.
    const QList<ChatDetailInfo> rows = storedRows("5001");
    ASSERT_EQ(rows.size(), 1);
    const ChatDetailInfo& stored = rows.front();
    EXPECT_EQ(stored.action, "send");
    EXPECT_EQ(stored.content_type, "txt");
    EXPECT_EQ(stored.content, QStringLiteral("明天带水杯 😀"));
    EXPECT_EQ(stored.contact_name, QStringLiteral("李明家长"));
    EXPECT_EQ(stored.group_id, "");
    EXPECT_EQ(stored.usertype, "1");
    EXPECT_EQ(stored.type, "message");
    EXPECT_TRUE(stored.timestamp.endsWith("000"));
    EXPECT_GE(stored.timestamp.toLongLong() / 1000, before);

    ASSERT_TRUE(waitUntil([&] { return !frames.isEmpty(); }));
    // Qt's indented JSON puts each top-level key on a new line after four spaces; the compact form
    // has neither, so finding this text tells the two apart.
    EXPECT_TRUE(frames.front().contains("\n    \"action\"")) << "pretty-printed";
    const QJsonObject frame = QJsonDocument::fromJson(frames.front().toUtf8()).object();
    EXPECT_EQ(frame.value("action").toString(), "send");
    EXPECT_EQ(frame.value("content").toString(), QStringLiteral("明天带水杯 😀"));
    // The frame's name is the sender's user id, not the display name.
    EXPECT_EQ(frame.value("name").toString(), kMe);
    EXPECT_EQ(frame.value("content_type").toString(), "txt");
    EXPECT_EQ(frame.value("msg_type").toString(), "");
    EXPECT_EQ(frame.value("usertype").toString(), "1");
    // Comparing whole objects also fails on an extra or missing key, so the empty name has to be
    // present.
    EXPECT_EQ(frame.value("to").toObject(), (QJsonObject{{"type", "person"}, {"id", "5001"}, {"name", ""}}));

    ASSERT_EQ(screen->messages().size(), 1);
    EXPECT_EQ(screen->messages().front()->text(), QStringLiteral("明天带水杯 😀"));
    EXPECT_EQ(screen->messages().front()->bubbleMessageType(), TavoBubbleMessageTypeSending);

    // A group chat addresses the group; with the socket closed the row is
    // stored all the same.
    EXPECT_EQ(QJsonDocument::fromJson(IMClient::frameOfMsg(row("send", "txt", "hi", 0, "g7", "g7"), kMe).toUtf8())
                  .object()
                  .value("to")
                  .toObject(),
              (QJsonObject{{"type", "group"}, {"id", "g7"}, {"name", ""}}));
    // The close is waited for too, so that the next send really meets a closed socket.
    IMClient::sharedClient().webSocket().close();
    ASSERT_TRUE(waitUntil([] { return !IMClient::sharedClient().webSocket().isOpen(); }));
    screen->didSendMessageWithText("没开也存");
    // Two rows: the one typed earlier and the one just sent without a connection.
    EXPECT_EQ(storedRows("5001").size(), 2);
}

TEST_F(MessageDisplayTest, APictureIsUploadedThenStored)
{
    // The replies are used in turn: the first upload gets an address, the second a 503. The base
    // address already ends in a slash, so the file name follows it directly.
    server.onPath(
        "/attachment/upload",
        QList<StandInReply>{
            StandInReply::json(QStringLiteral(R"({"code":"0","url":"%1p1.jpg"})").arg(server.baseUrl()).toUtf8()),
            StandInReply::text("busy", "text/html", 503)});
    MessageDisplayViewController* screen = open(MessageDisplayViewController::OneToOneChat, "5001");
    screen->didSendMessageWithPhoto(photo(400, 300));
    EXPECT_EQ(screen->messages().size(), 1) << "the picture shows at once";
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/attachment/upload").size() == 1; }));
    const auto request = requestsTo("/attachment/upload").front();
    // The order is checked as well, which is why the file can be taken from the last part below.
    EXPECT_EQ(request.fieldNames(), (QStringList{"token", "v", "contentType", "file"}));
    EXPECT_EQ(request.field("token"), "tok-4711");
    EXPECT_EQ(request.field("v"), "1.0");
    EXPECT_EQ(request.field("contentType"), "picture");
    const auto& file = request.parts.last();
    EXPECT_EQ(file.fileName, "pic.jpg");
    EXPECT_EQ(file.contentType, "image/jpg");
    // Decoding the uploaded bytes shows that they are a JPEG and that the picture was not scaled
    // on its way.
    EXPECT_EQ(QImage::fromData(file.data, "JPG").size(), QSize(400, 300));

    // The row holds the address from the server's reply, so it can't exist until the upload has
    // been answered.
    ASSERT_TRUE(waitUntil([&] { return storedRows("5001").size() == 1; }));
    EXPECT_EQ(storedRows("5001").front().content_type, "picture");
    EXPECT_EQ(storedRows("5001").front().content, server.baseUrl() + "p1.jpg");
    // Still one message: the bubble shown at once has given way to the one made from the stored
    // row, not been joined by it.
    ASSERT_EQ(screen->messages().size(), 1);
    EXPECT_EQ(screen->messages().front()->thumbnailUrl(), server.baseUrl() + "p1.jpg");

    // A failed upload stores and sends nothing; its bubble stays until a reload.
    screen->didSendMessageWithPhoto(photo());
    // At least two, so the test also holds if the failed upload is tried again.
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/attachment/upload").size() >= 2; }));
    // The request being in does not mean its reply has been handled. Checking the store earlier
    // could pass merely because the failure had not been dealt with yet.
    ASSERT_TRUE(testsupport::waitForIdle());
    EXPECT_EQ(storedRows("5001").size(), 1);
    EXPECT_EQ(screen->messages().size(), 2);
}

TEST_F(MessageDisplayTest, ARecordedClipIsUploadedAsSpeexThenStored)
{
    server.onPath("/attachment/upload", StandInReply::json(R"({"code":"0","url":"http://files.example/a1.spx"})"));
    MessageDisplayViewController* screen = open(MessageDisplayViewController::GroupChat, "g7", {group("g7", 2000, 2)});
    const QString clip = homePath() + "/Documents/clip.spx";
    QDir().mkpath(homePath() + "/Documents");
    QFile out(clip);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("OggS speex clip");
    // Closing writes out what QFile still buffers; otherwise the screen could upload an empty or
    // partial clip.
    out.close();

    screen->recordingFinishedWithFileName(clip, 12.34); // as the recorder reports it, from its thread
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/attachment/upload").size() == 1; }));
    const auto request = requestsTo("/attachment/upload").front();
    EXPECT_EQ(request.field("contentType"), "audio");
    EXPECT_EQ(request.parts.last().fileName, "audio.spx");
    EXPECT_EQ(request.parts.last().contentType, "audio/spx");
    // The content isn't real Speex, which does no harm here: the upload passes the file's bytes on
    // as they are.
    EXPECT_EQ(request.parts.last().data, "OggS speex clip");
    ASSERT_TRUE(waitUntil([&] { return storedRows("g7", "g7").size() == 1; }));
    const ChatDetailInfo stored = storedRows("g7", "g7").front();
    EXPECT_EQ(stored.content_type, "audio");
    EXPECT_EQ(stored.content, "12.3,http://files.example/a1.spx");
    EXPECT_EQ(stored.group_id, "g7");
    EXPECT_FALSE(QFile::exists(clip)) << "the sent clip is deleted";
    ASSERT_EQ(screen->messages().size(), 1);
    EXPECT_EQ(screen->messages().front()->voiceDuration(), "12.3");
}

TEST_F(MessageDisplayTest, StoredRowsBecomeMessagesWithTimesEveryFiveMinutes)
{
    // The rows are saved before the screen opens, so that it finds them on its first load. Of the
    // six, three become messages: the audio without a comma, the video and the row of contact 5002
    // are left out.
    ChatDetailDB store;
    store.saveChatDetail(row("send", "txt", "老师好", 0), kMe);
    store.saveChatDetail(row("receive", "picture", server.baseUrl() + "x.jpg", 300), kMe);
    store.saveChatDetail(row("receive", "audio", "3.5,http://files.example/v.spx", 601), kMe);
    store.saveChatDetail(row("receive", "audio", "no comma", 700), kMe);
    store.saveChatDetail(row("receive", "video", "http://v", 800), kMe);
    store.saveChatDetail(row("receive", "txt", "别人的", 900, "5002"), kMe);
    MessageDisplayViewController* screen = open(MessageDisplayViewController::OneToOneChat, "5001");

    const QList<TavoMessagePtr>& list = screen->messages();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0]->messageMediaType(), TavoMessageMediaTypeText);
    // A row the user sent carries the user's own id and no sender name; a received one carries the
    // contact's id and name.
    EXPECT_EQ(list[0]->userid(), kMe);
    EXPECT_EQ(list[0]->sender(), "");
    EXPECT_EQ(list[1]->messageMediaType(), TavoMessageMediaTypePhoto);
    EXPECT_EQ(list[1]->bubbleMessageType(), TavoBubbleMessageTypeReceiving);
    EXPECT_EQ(list[1]->sender(), QStringLiteral("李明家长"));
    EXPECT_EQ(list[1]->userid(), "5001");
    EXPECT_EQ(list[2]->voiceUrl(), "3.5,http://files.example/v.spx");
    EXPECT_EQ(list[2]->voiceDuration(), "3.5");
    EXPECT_EQ(list[2]->timestamp(), TimeHelper::convertTimestampToNSDate("1700000601000"));
    EXPECT_EQ(screen->currentMessageIndex(), 1);
    // The first row has nothing before it and shows its time. The offsets 0, 300 and 601 leave
    // gaps of 300 and 301 seconds, which pins the limit: exactly five minutes is not enough, one
    // second more is.
    EXPECT_EQ(screen->shouldDisplayTimestampForRowAtIndexPath(plat::IndexPath::forRow(0, 0)), true);
    EXPECT_EQ(screen->shouldDisplayTimestampForRowAtIndexPath(plat::IndexPath::forRow(1, 0)), false) << "300 s";
    EXPECT_EQ(screen->shouldDisplayTimestampForRowAtIndexPath(plat::IndexPath::forRow(2, 0)), true) << "301 s";
    // Polled, because the row need not be marked as read by the time the messages are listed.
    EXPECT_TRUE(waitUntil([] { return storedRows("5001").front().unread == 0; })) << "read once shown";

    // Takes the focus off the input field, so that the picture doesn't show it being edited.
    screen->inputViewchat()->textView()->resignFirstResponder();
    ASSERT_TRUE(plat::snapshot(window.get(), 2).save(screenshotFolder() + "/socketchat_conversation.png"));

    // The store goes bad under the open chat: the bubbles stay, a word says why.
    {
        // A second connection to the same database file. Renaming the content column makes the
        // screen's next read fail while the rows themselves stay intact.
        plat::Database db(plat::AppFolders::documents() + QStringLiteral("/userInfo.sqlite"));
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(db.executeUpdate(QStringLiteral("ALTER TABLE IMChatDetail_2 RENAME COLUMN content TO aside")));
        plat::NotificationCenter::defaultCenter().postNotificationName(QStringLiteral("IMReloadMsgList"));
        // Checked straight after the post, so the reload has to run inside it. A failed read must
        // leave the three messages alone instead of emptying the list.
        EXPECT_EQ(screen->messages().size(), 3);
        EXPECT_EQ(shownMessage(screen), QStringLiteral("聊天记录读取失败，请稍后再试。"));
        // The name is put back before the next screen opens, because that one reads the same
        // table.
        ASSERT_TRUE(db.executeUpdate(QStringLiteral("ALTER TABLE IMChatDetail_2 RENAME COLUMN aside TO content")));
    }

    // An empty conversation.
    MessageDisplayViewController* empty = open(MessageDisplayViewController::OneToOneChat, "9999");
    EXPECT_TRUE(empty->messages().isEmpty());
    // With no messages there is no valid index, and -1 says so.
    EXPECT_EQ(empty->currentMessageIndex(), -1);
}

// The group sheet lists what the user's role allows; a button is told by
// its title, so the cancel button of any sheet does nothing.
TEST_F(MessageDisplayTest, TheGroupSheetFollowsTheRole)
{
    struct Case {
        const char* name;
        QList<IMClientGroupList> groups;
        QStringList buttons;
    };
    const QStringList base{QStringLiteral("查看组成员"), QStringLiteral("删除该对话")};
    // The two class and made group cases differ only in the type: 1 adds leaving the group, 0 adds
    // nothing. In the last case the chat is g7 but the list holds only another group, so the
    // owner's role there must not count.
    const QList<Case> cases{
        {"owner", {group("g7", 1000, 2)}, base + QStringList{"邀请成员", "解散该群"}},
        {"manager", {group("g7", 2000, 2)}, base + QStringList{"邀请成员"}},
        {"member of a made group", {group("g7", 3000, 1)}, base + QStringList{"退出该群"}},
        {"member of a class group", {group("g7", 3000, 0)}, base},
        {"group not in the list", {group("other", 1000, 2)}, base},
    };
    for (const Case& c : cases) {
        MessageDisplayViewController* screen = open(MessageDisplayViewController::GroupChat, "g7", c.groups);
        screen->onActiveSheet();
        plat::ActionSheet* sheet = screen->groupSheet();
        ASSERT_TRUE(sheet) << c.name;
        EXPECT_EQ(sheet->title(), QStringLiteral("请选择"));
        QStringList titles;
        for (int i = 0; i < sheet->numberOfButtons(); ++i)
            titles << sheet->buttonTitleAtIndex(i);
        // The cancel button comes last, so its index shifts with the role: 4 for an owner, 2 for a
        // member of a class group.
        EXPECT_EQ(titles, c.buttons + QStringList{"取消"}) << c.name;
        // Cancel: nothing is pushed, whatever its index.
        sheet->clickButtonAtIndex(sheet->cancelButtonIndex());
        // One controller is the chat screen itself, the root of the stack.
        EXPECT_EQ(nav->viewControllers().size(), 1) << c.name;
    }

    // Members and invitation open their screens.
    MessageDisplayViewController* screen = open(MessageDisplayViewController::GroupChat, "g7", {group("g7", 1000, 2)});
    screen->onActiveSheet();
    // An owner's sheet has members at 0, delete at 1, invite at 2 and dissolve at 3. The indexes
    // used from here on rest on that order.
    screen->groupSheet()->clickButtonAtIndex(0);
    auto* members = qobject_cast<FriendTableViewController*>(nav->topViewController());
    ASSERT_TRUE(members);
    EXPECT_EQ(members->title(), QStringLiteral("查看组成员"));
    EXPECT_EQ(members->members().size(), 1);
    // Back to the chat screen first, so that the invitation found on top later can only come from
    // the second sheet.
    nav->popViewControllerAnimated(false);
    screen->onActiveSheet();
    screen->groupSheet()->clickButtonAtIndex(2);
    auto* invite = qobject_cast<yaoqingTableViewController*>(nav->topViewController());
    ASSERT_TRUE(invite);
    EXPECT_EQ(invite->title(), QStringLiteral("邀请成员"));
    EXPECT_EQ(invite->group_id(), "g7");
}

TEST_F(MessageDisplayTest, QuitAndDissolveShowTheirReplies)
{
    // One reply for each try. A refusal shows the server's own words, a 503 a general failure
    // text, and a success the screen's text instead of the server's value.
    server.onPath("/group/quitegrouplimit",
                  QList<StandInReply>{StandInReply::json(R"({"code":"2","value":"班级群不能退出"})"),
                                      StandInReply::text("busy", "text/html", 503),
                                      StandInReply::json(R"({"code":"0","value":"成功"})")});
    // The code is a number here and a string in the replies above; both have to count as success.
    server.onPath("/group/dissolvelimit", StandInReply::json(R"({"code":0,"value":"成功"})"));
    int groupReloads = 0;
    // The observer is registered for this object, and the counter tells whether a success, and not
    // a failure, asks for the group list again.
    QObject owner;
    plat::NotificationCenter::defaultCenter().addObserver(&owner, "IMReloadGroupList",
                                                          [&](const plat::Notification&) { ++groupReloads; });

    MessageDisplayViewController* screen = open(MessageDisplayViewController::GroupChat, "g7", {group("g7", 3000, 1)});
    const QStringList expected{QStringLiteral("班级群不能退出"), QStringLiteral("通讯失败"),
                               QStringLiteral("退出成功")};
    for (int i = 0; i < 3; ++i) {
        screen->onActiveSheet();
        screen->groupSheet()->clickButtonAtIndex(2);
        // The three texts differ, so a message left over from the previous try can't end the wait
        // early.
        ASSERT_TRUE(waitUntil([&] { return shownMessage(screen) == expected[i]; }, 8000)) << i;
        EXPECT_EQ(groupReloads, i == 2 ? 1 : 0);
    }
    // Each match overwrites the one before, which leaves the last request to look at.
    testsupport::StandInRequest quit;
    for (const auto& request : server.requests())
        if (request.path == "/group/quitegrouplimit")
            quit = request;
    EXPECT_EQ(quit.field("userid"), kMe);
    EXPECT_EQ(quit.field("groupid"), "g7");
    EXPECT_EQ(quit.field("token"), "tok-4711");

    // Dissolving removes every stored row of the group.
    ChatDetailDB().saveChatDetail(row("send", "txt", "hi", 0, "g8", "g8"), kMe);
    // The same group stored for another user. It shows that dissolving clears the group's rows
    // whoever they belong to, not just those of the user logged in.
    ChatDetailDB().saveChatDetail(row("send", "txt", "hi", 0, "g8", "g8"), "someone");
    screen = open(MessageDisplayViewController::GroupChat, "g8", {group("g8", 1000, 2)});
    screen->onActiveSheet();
    screen->groupSheet()->clickButtonAtIndex(3);
    // Two in all: one from leaving g7 and one from this.
    ASSERT_TRUE(waitUntil([&] { return groupReloads == 2; }));
    QString dissolved;
    for (const auto& request : server.requests())
        if (request.path == "/group/dissolvelimit")
            dissolved = request.field("id");
    EXPECT_EQ(dissolved, "g8");
    EXPECT_TRUE(storedRows("g8", "g8").isEmpty());
    QList<ChatDetailInfo> others;
    // Fetched directly because storedRows() looks up the logged-in user's rows.
    ChatDetailDB().fetchChatContentWithLogoname("someone", "g8", 0, "g8",
                                                [&](QList<ChatDetailInfo>& rows, qint64) { others = rows; });
    EXPECT_TRUE(others.isEmpty());
}

TEST_F(MessageDisplayTest, DeletingAndForwarding)
{
    // The contacts tab lists the user's groups: those are where a message
    // can be forwarded to.
    qputenv("VARI_ZIDU_TERMINAL_URL", server.serverAddress().toUtf8());
    // TearDown doesn't reset this variable. The guard does, even when a failed ASSERT leaves the
    // test early, so later tests don't inherit the address.
    const auto terminalBack = qScopeGuard([] {
        qunsetenv("VARI_ZIDU_TERMINAL_URL");
        ServerConstants::reload();
    });
    ServerConstants::reload();
    server.onCommand(
        "iclass_group_list",
        StandInReply::json(QJsonDocument(QJsonObject{
                                             {"code", "0"},
                                             {"value", ""},
                                             {"list", QJsonArray{QJsonObject{{"id", "g7"},
                                                                             {"name", "家委会 👪"},
                                                                             {"type", 2},
                                                                             {"role", 3000},
                                                                             {"count", 0},
                                                                             {"memberlist", QJsonArray{}}}}},
                                         })
                               .toJson(QJsonDocument::Compact)));
    auto* contacts = new friendmainViewController;
    window->setRootViewController(new plat::NavigationController(contacts));
    window->makeKeyAndVisible();
    // The groups arrive by network. The forward screen's single row below comes from this list, so
    // it must be loaded before the message is forwarded.
    ASSERT_TRUE(waitUntil([&] { return contacts->grouplist().size() == 1; }));

    ChatDetailDB().saveChatDetail(row("send", "txt", "转给大家", 0), kMe);
    MessageDisplayViewController* screen = open(MessageDisplayViewController::OneToOneChat, "5001");
    ASSERT_EQ(screen->messages().size(), 1);

    // A cell's forward action opens "转发" with the text; a group row sends it there.
    auto* cell = qobject_cast<TavoMessageTableViewCell*>(
        screen->messageTableView()->cellForRowAtIndexPath(plat::IndexPath::forRow(0, 0)));
    ASSERT_TRUE(cell);
    // The press aims at the middle of the bubble's own frame, since the view around it may be
    // larger than the bubble.
    ASSERT_TRUE(plat::pressAt(cell->messageBubbleView(), cell->messageBubbleView()->bubbleFrame().center(), 700));
    plat::MenuController& menu = plat::MenuController::sharedMenuController();
    ASSERT_TRUE(menu.isMenuVisible());
    QStringList items;
    for (const auto& item : menu.menuItems())
        items << item.title;
    EXPECT_EQ(items, (QStringList{"复制", "转发", "收藏"}));
    // Index 1 is the forward item in the list just checked.
    ASSERT_TRUE(menu.tapMenuItem(1));
    auto* forward = qobject_cast<zhuanfaTableViewController*>(nav->topViewController());
    ASSERT_TRUE(forward);
    EXPECT_EQ(forward->title(), QStringLiteral("转发"));
    EXPECT_EQ(forward->msg(), QStringLiteral("转给大家"));
    ASSERT_EQ(forward->grouplist().size(), 1);
    forward->tableView()->tapRowAtIndexPath(plat::IndexPath::forRow(0, 0));
    // The forwarded text is stored under the group, as a new row of its own; the original stays
    // with contact 5001.
    const QList<ChatDetailInfo> sent = storedRows("g7", "g7");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.front().content, QStringLiteral("转给大家"));
    EXPECT_EQ(sent.front().content_type, "txt");
    // Choosing a group also closes the forward screen, which leaves the chat on top for the next
    // steps.
    EXPECT_EQ(nav->topViewController(), screen);

    // The avatar of someone else opens their card.
    TavoMessagePtr theirs = screen->messageOfRow(row("receive", "txt", "收到", 5));
    // The message is built straight from a row and is neither stored nor shown; the card needs
    // only the sender it carries.
    screen->didSelectedAvatorOnMessage(theirs, {});
    auto* card = qobject_cast<TavoContactDetailTableViewController*>(nav->topViewController());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->contact().contactUserId, "5001");
    EXPECT_EQ(card->contact().contactIntroduction, QStringLiteral("自定义描述，这个需要和业务逻辑挂钩"));
    nav->popViewControllerAnimated(false);

    // Deleting the conversation: confirmed with "确定".
    screen->onDelete();
    plat::AlertView* alert = plat::AlertView::current();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), QStringLiteral("确定删除该聊天以及所有聊天记录?"));
    // Button 1 is the confirming one. Until it is clicked nothing is deleted.
    alert->clickButtonAtIndex(1);
    EXPECT_TRUE(storedRows("5001").isEmpty());
    EXPECT_TRUE(screen->messages().isEmpty());
}

// Kinds the web-socket chat cannot carry are not offered, and a send of
// one tells the user instead of showing a bubble that goes again.
TEST_F(MessageDisplayTest, KindsTheChatCannotCarryAreRefusedPlainly)
{
    MessageDisplayViewController* screen = open(MessageDisplayViewController::OneToOneChat, "5001");
    QStringList offered;
    for (const TavoShareMenuItem& item : screen->shareMenuItems())
        offered << item.title;
    // Both kinds on offer end in a picture, which the chat can upload and send.
    EXPECT_EQ(offered, (QStringList{"照片", "拍摄"}));
    screen->didSendMessageWithVideoConverPhoto(photo(), "/v.mp4");
    // Checked at once, so not even a short-lived bubble is allowed.
    EXPECT_TRUE(screen->messages().isEmpty());
    EXPECT_EQ(shownMessage(screen), QStringLiteral("暂不支持发送此类消息"));
    screen->didSendGeolocationsMessageWithGeolocaltions(QStringLiteral("北京"), std::nullopt);
    screen->didSendEmotionMessageWithEmotionPath("/e.gif");
    screen->didSendMessageWithVoice("/a.caf", "3");
    // The place, the emotion and the ready-made voice file are refused in the same way: no bubble
    // and no row.
    EXPECT_TRUE(screen->messages().isEmpty());
    EXPECT_TRUE(storedRows("5001").isEmpty());
}

// Two seconds of a tone as the app's Speex writer makes a clip.
QByteArray speexClip(const QString& path)
{
    // The flag is atomic because it may be set on another thread than the one polling it.
    struct Done : EncapsulatingDelegate {
        void encapsulatingOver() override { over = true; }
        std::atomic<bool> over{false};
    } done;
    Encapsulator writer(path);
    writer.setDelegete(&done);
    writer.prepareForEncapsulating();
    // Two seconds at 8000 samples a second and two bytes a sample: 32000 bytes.
    QByteArray pcm(2 * 8000 * 2, 0);
    auto* samples = reinterpret_cast<qint16*>(pcm.data());
    // A 440 Hz sine, about 18 samples to a wave. Its peak of 8000 stays well inside the 16-bit
    // limit of 32767, so the cast can't overflow.
    for (int i = 0; i < 2 * 8000; ++i)
        samples[i] = qint16(8000 * std::sin(i * 2 * M_PI * 440 / 8000));
    writer.inputPCMDataFromBuffer(pcm.constData(), int(pcm.size()));
    writer.stopEncapsulating(false);
    // The file is complete only once the writer reports the end; reading sooner could return part
    // of a clip.
    EXPECT_TRUE(waitUntil([&] { return done.over.load(); }));
    // The delegate is a local of this function, so the writer must let go of it before it
    // disappears.
    writer.setDelegete(nullptr);
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

TEST_F(MessageDisplayTest, VoiceClipsDownloadOncePlayAndStop)
{
    plat::FileAudio::use({{}, {}, true});
    // Written to the home folder and not the temporary one, where it might pass for a clip already
    // downloaded. An unreadable file gives an empty array, which the next line catches.
    const QByteArray clip = speexClip(homePath() + "/tone.spx");
    ASSERT_FALSE(clip.isEmpty());
    // The first request fails and the second delivers the clip, so the same message can be tapped
    // through both outcomes.
    server.onPath("/v1.spx", QList<StandInReply>{StandInReply::text("", "text/plain", 404),
                                                 StandInReply::text(clip, "audio/spx")});
    ChatDetailDB().saveChatDetail(row("receive", "audio", "2.0," + server.baseUrl() + "v1.spx", 0), kMe);
    MessageDisplayViewController* screen = open(MessageDisplayViewController::OneToOneChat, "5001");
    ASSERT_EQ(screen->messages().size(), 1);
    auto* cell = qobject_cast<TavoMessageTableViewCell*>(
        screen->messageTableView()->cellForRowAtIndexPath(plat::IndexPath::forRow(0, 0)));
    ASSERT_TRUE(cell);

    // The download fails: the spinner stops and the user is told.
    screen->multiMediaMessageDidSelectedOnMessage(screen->messages().front(), {}, cell);
    // The spinner is there as soon as the tap returns, before any reply.
    ASSERT_TRUE(cell->findChild<plat::ActivityIndicatorView*>());
    ASSERT_TRUE(waitUntil([&] { return shownMessage(screen) == QStringLiteral("语音下载失败"); }, 8000));
    EXPECT_TRUE(waitUntil([&] { return !cell->findChild<plat::ActivityIndicatorView*>(); }));
    // A failure must also clear the selected cell; left set, the next tap would count as stopping
    // this clip instead of trying again.
    EXPECT_FALSE(screen->currentSelectedCell());

    // Tapped again it downloads, then plays with its waves moving; once in
    // the temporary folder it plays at once; a tap on the playing one stops.
    screen->multiMediaMessageDidSelectedOnMessage(screen->messages().front(), {}, cell);
    TavoVoiceAnimationView* waves = cell->messageBubbleView()->animationVoiceImageView();
    ASSERT_TRUE(waitUntil([&] { return waves->isAnimating(); }, 8000));
    // The local copy is looked up by the address and named after its last part, v1.spx.
    EXPECT_EQ(IMClient::sharedClient().checkSPXFile(server.baseUrl() + "v1.spx"),
              plat::AppFolders::temporary() + "/v1.spx");
    screen->multiMediaMessageDidSelectedOnMessage(screen->messages().front(), {}, cell);
    EXPECT_FALSE(waves->isAnimating());
    EXPECT_FALSE(screen->currentSelectedCell());
    // Counted here and compared afterwards, so the check doesn't depend on how many requests the
    // earlier taps took.
    const qsizetype downloads = requestsTo("/v1.spx").size();
    screen->multiMediaMessageDidSelectedOnMessage(screen->messages().front(), {}, cell);
    // No wait this time: with the clip on disk, playing starts within the tap itself.
    EXPECT_TRUE(waves->isAnimating());
    EXPECT_FALSE(cell->findChild<plat::ActivityIndicatorView*>()) << "no spinner for a clip at hand";
    EXPECT_EQ(requestsTo("/v1.spx").size(), downloads);
}

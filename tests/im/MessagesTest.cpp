// Chat rows through the kit and back: sending, the kit's results on the
// stored rows, received messages as stored rows, groups fetched on the way,
// resending and history.
#include "ImTest.h"

#include "app/base/LoginUserUtil.h"
#include "imkit/messages/VYMessageCMD.h"
#include "imkit/messages/VYMessageFileImage.h"
#include "imkit/messages/VYMessageFileNormal.h"
#include "imkit/messages/VYMessageText.h"
#include "imkit/messages/VYMessageVoice.h"
#include "imkit/util/SorelUtil.h"
#include "services/ChatIds.h"
#include "services/sqliteADO.h"

#include <QFile>
#include <QRegularExpression>

using testsupport::StandInReply;
using testsupport::waitUntil;

namespace {

// Passed to broker.packets() so that the counts and topics checked below cover published messages
// alone.
constexpr quint8 kPublish = 0x30;
const QString kPeer = QStringLiteral("1023_5001");

// Fixture for the chat tests. What the manager reports is collected in the delegate's sends ("id
// state"), received and pages, while storedRow() shows what reached the store. A stored row reads,
// counted from 0: chat id, content type, status, own flag, the other party, body, media and
// duration. So section('|', 2, 2) is the status and section('|', 6, 6) the media.
class MessagesTest : public ImTest {
protected:
    // The base set-up runs first, then the delegate is attached, before a test sends or receives
    // anything; results reported earlier would be missing from its lists. Signing in is left to
    // each test, since some check what happens without it.
    void SetUp() override
    {
        ImTest::SetUp();
        chat().setIMDelegate(&delegate);
    }

    // A row of the chat screen for the open chat, sent through the manager
    // and stored as the screen stores it; answers whether it was accepted.
    bool sendAndStore(ADTChatMessage& row)
    {
        // An empty optional means the manager refused the row; nothing is stored then and the
        // caller's row stays as it was.
        const std::optional<ADTChatMessage> taken = sendThroughManager(row);
        if (!taken)
            return false;
        // The manager's copy carries the id under which the kit later reports, so the caller's row
        // is replaced before the fields below are set on it.
        row = *taken;
        row.m_isFromSelf = 1;
        // A text is stored as done at once, while the other kinds start as sending (0) until the
        // kit's result changes the row.
        row.m_messageStatus = row.m_contentType == ADTChatMessage::kContentText ? ADTChatMessage::kStatusDone
                                                                                : ADTChatMessage::kStatusSending;
        // The insert follows the send without waiting in between, because the kit's result updates
        // an existing row and needs to find it under this id.
        return sqliteADO::insertMessage(row);
    }

    static ADTChatMessage textRow(const QString& body)
    {
        ADTChatMessage row;
        row.m_contentType = ADTChatMessage::kContentText;
        row.m_strMessageBody = body;
        return row;
    }

    // A real bitmap, because a picture row without one is refused; its size leaves room for a
    // thumbnail to be made.
    static QImage picture()
    {
        QImage image(640, 480, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        return image;
    }

    // A received message as the kit hands it over.
    template <typename Kind>
    static std::shared_ptr<Kind> incoming(const QString& from, const QString& to, qint32 chatType = 0)
    {
        // The kit message has its msgID from construction on; tests read it to find the stored
        // row. chatType is 0 for a chat with one person and 1 for a group.
        auto message = std::make_shared<Kind>();
        message->fromid = from;
        message->toid = to;
        message->chatType = chatType;
        message->mDirect = 0;
        // The kit's own state, not the stored one: rows made from these messages end up with
        // status 3, or 2 when the signed-in user wrote them.
        message->mStatus = 1;
        // Counted in seconds: the value is 02:00:00 UTC, so the pinned zone has to be eight hours
        // ahead for the local time to be 10:00.
        message->mTime = 1462327200; // 2016-05-04 10:00:00 in the pinned zone
        return message;
    }
    static VYMessagePtr incomingText(const QString& from, const QString& to, const QString& body, qint32 chatType = 0)
    {
        auto message = incoming<VYMessageText>(from, to, chatType);
        message->messageText = body;
        return message;
    }
};

} // namespace

// Follows two sends from the row handed in, through the kit's result, to the stored row and the
// broker's topic. The picture takes the longer way: it is stored with a local file name, uploaded,
// and then stored with the uploaded address.
TEST_F(MessagesTest, ATextAndAPictureGoOutOnThePeersTopicAndTheirRowsTakeTheKitsResult)
{
    // The upload answers with a relative path; the stored address is the chat server's base URL
    // followed by it.
    chatServer.onPath("/ClientAPI/uploadfile", StandInReply::json(R"({"result":"upload/a.jpg"})"));
    signIn();
    chat().createCoversation(kPeer, 0);

    ADTChatMessage text = textRow(QStringLiteral("明天带作业本 😀"));
    ASSERT_TRUE(sendAndStore(text));
    EXPECT_EQ(text.m_chatId, kPeer);
    EXPECT_EQ(text.m_oppositeChaterId, kPeer);
    EXPECT_EQ(text.m_msgid, text.m_idInDB);
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$").match(text.m_strTime).hasMatch());

    ADTChatMessage photo;
    photo.m_contentType = ADTChatMessage::kContentPicture;
    photo.m_image = picture();
    ASSERT_TRUE(sendAndStore(photo));
    EXPECT_TRUE(photo.m_strMediaPath.endsWith(".jpg"));
    // The row keeps a bare file name rather than a full path until the upload's address replaces
    // it.
    EXPECT_FALSE(photo.m_strMediaPath.contains('/'));
    EXPECT_FALSE(photo.m_strMessageBody.isEmpty()); // the thumbnail's name
    // Checked before the first wait, while the picture still counts as sending.
    EXPECT_EQ(storedRow(photo.m_idInDB).section('|', 2, 2), "0");

    ASSERT_TRUE(waitUntil([&] { return delegate.sends.size() == 2; }));
    EXPECT_EQ(delegate.sends, (QStringList{text.m_idInDB + " 1", photo.m_idInDB + " 1"}));
    EXPECT_TRUE(delegate.onMain);
    EXPECT_EQ(storedRow(text.m_idInDB),
              kPeer + QStringLiteral("|1|1|1|") + kPeer + QStringLiteral("|明天带作业本 😀||0"));
    // The sent picture's row holds the uploaded address.
    const QString url = chatServer.baseUrl() + "upload/a.jpg";
    EXPECT_EQ(storedRow(photo.m_idInDB), kPeer + "|3|1|1|" + kPeer + "|" + photo.m_strMessageBody + "|" + url + "|0");
    // A group chat goes out on the group's topic.
    const QString group = ChatIds::groupChatId(QStringLiteral("51023"));
    chat().createCoversation(group, 1);
    EXPECT_EQ(chat().conversation()->dbConversationId(), "g" + group);
    ADTChatMessage groupText = textRow(QStringLiteral("各位家长好"));
    groupText.m_chatType = ADTChatMessage::kChatGroup;
    ASSERT_TRUE(sendAndStore(groupText));
    EXPECT_EQ(groupText.m_chatId, group);
    ASSERT_TRUE(waitUntil([&] { return delegate.sends.size() == 3; }));
    // One publish per message: the picture's upload goes to the chat server over HTTP and adds
    // none here.
    const auto publishes = broker.packets(kPublish);
    ASSERT_EQ(publishes.size(), 3);
    // The topic names the receiver first and the signed-in sender last; a group's topic has the
    // group id in the receiver's place.
    EXPECT_EQ(publishes.first().topic(), "u/m/1023_5001/1023_4711");
    EXPECT_EQ(publishes.last().topic(), "g/m/102351023/1023_4711");
}

TEST_F(MessagesTest, RefusedSendsSendNothing)
{
    // Signed in before the first attempt, so the refusal that follows is due to the missing
    // conversation and not to a chat that is down.
    signIn();
    ADTChatMessage text = textRow(QStringLiteral("hi"));
    EXPECT_FALSE(sendThroughManager(text)); // no conversation open
    chat().createCoversation(kPeer, 0);

    ADTChatMessage notice = textRow(QStringLiteral("x"));
    notice.m_contentType = 6;
    ADTChatMessage voice;
    voice.m_contentType = ADTChatMessage::kContentVoice; // no recording under way
    ADTChatMessage emptyPicture;
    emptyPicture.m_contentType = ADTChatMessage::kContentPicture;
    // Each of the three is refused for its own reason: a content type that is not sent, a voice
    // row without a recording, and a picture row without an image. None may be given an id, as an
    // id would suggest that the kit had taken it.
    for (ADTChatMessage* row : {&notice, &voice, &emptyPicture}) {
        EXPECT_FALSE(sendThroughManager(*row));
        EXPECT_TRUE(row->m_idInDB.isEmpty());
    }
    // The kit publishes in order: once a text sent after them is through,
    // anything the refused ones had sent would be on the broker.
    ADTChatMessage after = textRow(QStringLiteral("after"));
    ASSERT_TRUE(sendAndStore(after));
    ASSERT_TRUE(waitUntil([&] { return delegate.sends.contains(after.m_idInDB + " 1"); }));
    // The single publish is the text sent last.
    EXPECT_EQ(broker.packets(kPublish).size(), 1);
}

// Before: the failure block of the upload reported the failure itself and the
// kit reported it again, so the screen and the store heard of it twice.
TEST_F(MessagesTest, AFailedPictureUploadIsReportedOnceAndKeepsItsLocalFile)
{
    // The request itself succeeds; the failure lies in the result "-1" inside the answer.
    chatServer.onPath("/ClientAPI/uploadfile", StandInReply::json(R"({"result":"-1"})"));
    signIn();
    chat().createCoversation(kPeer, 0);
    ADTChatMessage photo;
    photo.m_contentType = ADTChatMessage::kContentPicture;
    photo.m_image = picture();
    ASSERT_TRUE(sendAndStore(photo));
    ASSERT_TRUE(waitUntil([&] { return !delegate.sends.isEmpty(); }));
    // The first report ends the wait above, so the remaining replies and a settling pause follow.
    // A second report would otherwise arrive after the check and go unnoticed.
    ASSERT_TRUE(chatServer.waitForReplies(chatServer.requestCount()));
    settle();
    EXPECT_EQ(delegate.sends, QStringList{photo.m_idInDB + " -1"});
    EXPECT_EQ(storedRow(photo.m_idInDB).section('|', 2, 2), "-1");
    // The local file name has to survive a failure, because resending reads the picture from that
    // file again.
    EXPECT_EQ(storedRow(photo.m_idInDB).section('|', 6, 6), photo.m_strMediaPath);
    // A picture is published after its upload, so a failed upload leaves the broker without a
    // packet.
    EXPECT_TRUE(broker.packets(kPublish).isEmpty());
}

// Hands kit states straight to the completion callback, without signing in or using the network,
// to pin how they map to the stored status: 1 becomes 1, 2 becomes -1, and 0 and 3 change nothing.
TEST_F(MessagesTest, OnlySentAndFailedResultsChangeARow)
{
    ADTChatMessage row = textRow(QStringLiteral("x"));
    row.m_idInDB = QStringLiteral("42");
    row.m_chatId = kPeer;
    row.m_messageStatus = ADTChatMessage::kStatusSending;
    ASSERT_TRUE(sqliteADO::insertMessage(row));
    auto message = incomingText(QStringLiteral("1023_4711"), kPeer, QStringLiteral("x"));
    // The result finds its row by this number, written as text: msgID 42 belongs to the row with
    // m_idInDB "42".
    message->msgID = 42;
    const struct {
        qint32 kitState;
        QString stored;
    } cases[] = {{0, "0"}, {3, "0"}, {2, "-1"}, {1, "1"}};
    // The cases share one row, so their order matters. The first two must leave the initial 0
    // alone; then 2 turns it to -1, and the last shows that a failed row can still become sent.
    for (const auto& c : cases) {
        message->mStatus = c.kitState;
        chat().completionSendMessage(message);
        EXPECT_EQ(storedRow("42").section('|', 2, 2), c.stored) << c.kitState;
    }
    // The states that leave the row alone are not passed on to the delegate either.
    EXPECT_EQ(delegate.sends, (QStringList{"42 -1", "42 1"}));
}

// Runs one message of each kind through the manager and compares the whole stored row, which shows
// where each kind keeps its content: a voice message's file name and a picture's or file's address
// go to the media field, a picture's thumbnail name to the body.
TEST_F(MessagesTest, ReceivedMessagesBecomeStoredRowsByKind)
{
    const QString me = QStringLiteral("4711");
    auto voice = incoming<VYMessageVoice>(kPeer, me);
    voice->fileName = QStringLiteral("upload/77.opus");
    voice->duration = 3;
    auto photo = incoming<VYMessageFileImage>(kPeer, me);
    photo->remoteUrl = QStringLiteral("http://files/upload/b.jpg");
    photo->thumbnailFileName = QStringLiteral("t1.jpg");
    auto file = incoming<VYMessageFileNormal>(kPeer, me);
    file->remoteUrl = QStringLiteral("http://files/upload/c.doc");
    auto command = incoming<VYMessageCMD>(kPeer, me);
    command->action = QStringLiteral("kick");

    // A text whose body is a JSON object or array is stored as content type 3, with the JSON kept
    // as its body; a bare number or quoted string is valid JSON too but stays a plain text, type
    // 1. The user's own message from another device is filed under the receiver's chat with the
    // own flag set, although its mDirect is the same as for the others.
    const struct {
        const char* name;
        VYMessagePtr message;
        QString row; // empty: no row
    } cases[] = {
        {"text", incomingText(kPeer, me, QStringLiteral("你好 😀")), "1023_5001|1|3|0|1023_5001|你好 😀||0"},
        {"voice", voice, "1023_5001|2|3|0|1023_5001||upload/77.opus|3"},
        {"picture", photo, "1023_5001|3|3|0|1023_5001|t1.jpg|http://files/upload/b.jpg|0"},
        {"file", file, "1023_5001|11|3|0|1023_5001||http://files/upload/c.doc|0"},
        {"JSON object", incomingText(kPeer, me, R"({"title":"通知"})"),
         R"(1023_5001|3|3|0|1023_5001|{"title":"通知"}||0)"},
        {"JSON array", incomingText(kPeer, me, "[1,2]"), "1023_5001|3|3|0|1023_5001|[1,2]||0"},
        {"bare JSON number", incomingText(kPeer, me, "42"), "1023_5001|1|3|0|1023_5001|42||0"},
        {"bare JSON text", incomingText(kPeer, me, "\"x\""), "1023_5001|1|3|0|1023_5001|\"x\"||0"},
        {"own, from another device", incomingText(me, kPeer, "在路上"), "1023_5001|1|2|1|1023_5001|在路上||0"},
        {"command", command, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = int(delegate.received.size());
        // Storing and reporting are finished when this call returns, so the checks follow without
        // a wait.
        chat().recevieMessage(c.message);
        const QString id = QString::number(static_cast<qint64>(c.message->msgID));
        if (c.row.isEmpty()) {
            EXPECT_EQ(storedRow(id), "<none>");
            EXPECT_EQ(delegate.received.size(), before);
            continue;
        }
        EXPECT_EQ(storedRow(id), c.row);
        // An assertion rather than an expectation, since last() below must not be called on an
        // empty list.
        ASSERT_EQ(delegate.received.size(), before + 1);
        const ADTChatMessage& handed = delegate.received.last();
        EXPECT_EQ(handed.m_idInDB, id);
        EXPECT_EQ(handed.m_msgid, id);
        EXPECT_EQ(handed.m_chatType, 0);
        EXPECT_EQ(chat().currentMsg().m_idInDB, id);
    }
    EXPECT_TRUE(delegate.onMain);
}

// Before: the plain group id was the text after the last "1023" of the chat
// id, and a group whose fetch failed or listed no members lost the message.
TEST_F(MessagesTest, AGroupMessageOfAnUnknownGroupFetchesItAndIsStoredWhateverTheFetchBrings)
{
    // The plain id itself contains "1023", making the chat id "102351023". Cutting after the last
    // "1023" would leave nothing, so this value shows whether just the leading prefix is removed.
    const QString group = ChatIds::groupChatId(QStringLiteral("51023"));
    const QByteArray noMembers = R"({"code":"0","value":"","list":[{"id":"51023","name":"三(2)班","classid":"51023",
        "type":1,"role":1,"count":0,"memberlist":[]}]})";
    const QByteArray withMembers = R"({"code":"0","value":"","list":[{"id":"51023","name":"三(2)班","classid":"51023",
        "type":1,"role":1,"count":1,"memberlist":[{"userid":"5001","remoteid":"5001","name":"李明家长",
        "usertype":3,"role":0,"groupType":1}]}]})";
    // The answers are used up in order: a group without members, a dropped connection, then a
    // group with one member. A group listed without members does not count as known, so the second
    // and third messages ask again.
    server.onCommand("iclass_group_list", {StandInReply::json(noMembers), StandInReply::closeWithoutAnswer(),
                                           StandInReply::json(withMembers)});
    QStringList ids;
    for (const char* body : {"一", "二", "三", "四"}) {
        const VYMessagePtr message = incomingText(kPeer, group, QString::fromUtf8(body), 1);
        ids << QString::number(static_cast<qint64>(message->msgID));
        chat().recevieMessage(message);
        // Each message is waited for before the next is sent in, so that its fetch gets the answer
        // meant for it.
        ASSERT_TRUE(waitUntil([&] { return delegate.received.size() == ids.size(); }));
    }
    const auto fetches = server.requestsOf("iclass_group_list");
    ASSERT_EQ(fetches.size(), 3); // the fourth message found its group stored
    for (const auto& fetch : fetches) {
        EXPECT_EQ(fetch.field("type"), "2");
        EXPECT_EQ(fetch.field("groupid"), "51023");
        EXPECT_EQ(fetch.field("userid"), "4711");
        EXPECT_EQ(fetch.field("token"), "tok-4711");
    }
    for (int i = 0; i < ids.size(); ++i)
        EXPECT_EQ(storedRow(ids[i]).section('|', 0, 2), group + "|1|3") << i;
    const auto stored = sqliteADO::queryGroupWith(group);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->m_strGroupName, QStringLiteral("三(2)班"));
    ASSERT_EQ(stored->m_arrMember.size(), 1);
    // The service lists the member as "5001"; the store holds the prefixed chat id "1023_5001".
    EXPECT_EQ(stored->m_arrMember.first().m_strId, kPeer);
    EXPECT_EQ(delegate.received.last().m_chatType, 1);
}

// Resending replaces a row instead of updating it: the old id disappears from the store and the
// message lives on under a new id, starting again as sending. A refused resend leaves the old row
// untouched.
TEST_F(MessagesTest, AResentMessageTakesItsNewKitIdAndStateInTheStore)
{
    chatServer.onPath("/ClientAPI/uploadfile", StandInReply::json(R"({"result":"upload/r.jpg"})"));
    // A failed text, picture and voice message, as the chat screen stored them.
    const QString pictureName = QStringLiteral("failed.jpg");
    // Prepares the folder for temporary files before the picture is saved into it.
    SorelUtil::generateTmpPath();
    ASSERT_TRUE(picture().save(SorelUtil::getAbsolutePath(pictureName), "JPEG"));
    QFile voiceFile(SorelUtil::voicePathFromFileName(QStringLiteral("upload/9.opus")));
    ASSERT_TRUE(voiceFile.open(QIODevice::WriteOnly));
    voiceFile.write("OggS voice");
    voiceFile.close();
    // Stores a failed row of the user's own under a fixed id. It uses EXPECT_TRUE because
    // ASSERT_TRUE cannot be used in a function that returns a value.
    auto failed = [&](int contentType, const QString& id, const QString& media, qint64 duration) {
        ADTChatMessage row = textRow(QStringLiteral("再发一次"));
        row.m_contentType = contentType;
        row.m_idInDB = row.m_msgid = id;
        row.m_chatId = row.m_oppositeChaterId = kPeer;
        row.m_isFromSelf = 1;
        row.m_messageStatus = ADTChatMessage::kStatusFailed;
        row.m_strMediaPath = media;
        row.m_duration = duration;
        EXPECT_TRUE(sqliteADO::insertMessage(row));
        return row;
    };
    ADTChatMessage text = failed(ADTChatMessage::kContentText, "11", QString(), 0);
    ADTChatMessage photo = failed(ADTChatMessage::kContentPicture, "12", pictureName, 0);
    ADTChatMessage voice = failed(ADTChatMessage::kContentVoice, "13", "upload/9.opus", 2);
    // No file named "gone.jpg" is written, so there is nothing to upload again.
    ADTChatMessage lost = failed(ADTChatMessage::kContentPicture, "14", "gone.jpg", 0);

    EXPECT_FALSE(chat().resendMessage(text)); // chat is down
    signIn();
    EXPECT_FALSE(chat().resendMessage(lost)); // its picture is gone
    EXPECT_EQ(storedRow("14").section('|', 2, 2), "-1");

    // The rows are passed by reference and come back with their new id and status, which the
    // checks below rely on.
    for (ADTChatMessage* row : {&text, &photo, &voice})
        ASSERT_TRUE(chat().resendMessage(*row));
    for (const char* old : {"11", "12", "13"})
        EXPECT_EQ(storedRow(old), "<none>");
    // Each shows being sent until the broker's word.
    for (const ADTChatMessage* row : {&text, &photo, &voice}) {
        // This holds for the text as well, unlike a first send, where the row is stored as done
        // straight away.
        EXPECT_EQ(storedRow(row->m_idInDB).section('|', 2, 2), "0");
        EXPECT_EQ(row->m_messageStatus, 0);
    }

    ASSERT_TRUE(waitUntil([&] { return delegate.sends.size() == 3; }));
    for (const ADTChatMessage* row : {&text, &photo, &voice}) {
        // Looks for each result without regard to order, as two of the three messages need an
        // upload first.
        EXPECT_TRUE(delegate.sends.contains(row->m_idInDB + " 1"));
        EXPECT_EQ(storedRow(row->m_idInDB).section('|', 2, 2), "1");
    }
    EXPECT_EQ(storedRow(photo.m_idInDB).section('|', 6, 6), chatServer.baseUrl() + "upload/r.jpg");
    EXPECT_EQ(broker.packets(kPublish).size(), 3);
}

TEST_F(MessagesTest, HistoryPagesComeFromTheKitStoreOldestFirstOnTheMainThread)
{
    signIn();
    // This call must bring no page; an extra one would upset the page counts below.
    chat().getHistoryMsg(0, 30); // no conversation open
    chat().createCoversation(kPeer, 0);
    QStringList ids;
    for (const char* body : {"一", "二", "三"}) {
        ADTChatMessage row = textRow(QString::fromUtf8(body));
        // Sent without sqliteADO::insertMessage(), so the pages below cannot come from rows this
        // test stored itself.
        const std::optional<ADTChatMessage> taken = sendThroughManager(row);
        ASSERT_TRUE(taken);
        ids << taken->m_idInDB;
    }
    ASSERT_TRUE(waitUntil([&] { return delegate.sends.size() == 3; }));

    // An id of 0 starts at the newest message, and 30 is the most rows wanted.
    chat().getHistoryMsg(0, 30);
    ASSERT_TRUE(waitUntil([&] { return delegate.pages.size() == 1; }));
    QStringList page;
    for (const ADTChatMessage& row : delegate.pages.first())
        page << row.m_idInDB + ":" + row.m_strMessageBody + ":" + QString::number(row.m_messageStatus);
    // History rows carry status 2 for the user's own messages, not the 1 that a send result writes
    // to the store.
    EXPECT_EQ(page, (QStringList{ids[0] + ":一:2", ids[1] + ":二:2", ids[2] + ":三:2"}));

    // The id is an exclusive upper bound: asking from the second message brings the first alone.
    chat().getHistoryMsg(ids[1].toULongLong(), 30);
    ASSERT_TRUE(waitUntil([&] { return delegate.pages.size() == 2; }));
    ASSERT_EQ(delegate.pages.last().size(), 1);
    EXPECT_EQ(delegate.pages.last().first().m_idInDB, ids[0]);

    // Nothing newer than the conversation's newest message.
    chat().getHistoryMsg(ids[2].toULongLong(), 30);
    // A page that must not come cannot be waited for, so the test lets pending work finish and
    // then checks that the count is still two.
    settle();
    EXPECT_EQ(delegate.pages.size(), 2);
    EXPECT_TRUE(delegate.onMain);

    // A deleted conversation has no history left.
    chat().deleteCoversation(kPeer, 0);
    chat().getHistoryMsg(0, 30);
    settle();
    EXPECT_EQ(delegate.pages.size(), 2);
}

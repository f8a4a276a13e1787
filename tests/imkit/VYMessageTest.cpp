/*
 * Follows messages into MessagePack payloads and back, and checks what is refused on the way. A
 * payload is an array of version, kind, chat type, sender, receiver, text and time, with an eighth
 * element for the fields of voice, image and file. A test packs a message or builds the array by
 * hand, then reads it with messageFromPayload; received sound and thumbnails reach the disk
 * through a later saveReceivedFiles. The other tests cover conversation keys and message ids. Ids
 * depend on the clock and the home, so SetUp pins the clock.
 */
#include "imkit/messages/MessagePackWriter.h"
#include "imkit/messages/VYMessageCMD.h"
#include "imkit/messages/VYMessageFileImage.h"
#include "imkit/messages/VYMessageFileNormal.h"
#include "imkit/messages/VYMessageText.h"
#include "imkit/messages/VYMessageVoice.h"
#include "imkit/util/SorelUtil.h"
#include "imkit/util/VYKitLog.h"
#include "platform/foundation/AppFolders.h"
#include "platform/foundation/DateFormatter.h"
#include "tests/support/AppTest.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Starts the array with version 1; pickerToMutableArray adds the message's own elements and
// returns the packed bytes, which are empty when the message can't be sent.
QByteArray packed(const VYMessage& message)
{
    QVariantList array{1};
    return message.pickerToMutableArray(array);
}

QByteArray fileContents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE needs a function returning void, and it leaves this helper alone, not the calling
// test, which runs on after a failed open.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QStringList uploadFolderEntries()
{
    return QDir(SorelUtil::uploadFolder()).entryList(QDir::Files);
}

} // namespace

class VYMessageTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // New messages take their time and id from the clock, so it is pinned before a test makes
        // one.
        pinClock(1460000000);
    }
    void TearDown() override
    {
        plat::clearNowForTesting();
        AppTest::TearDown();
    }
    static void pinClock(qint64 secondsSince1970)
    {
        plat::setNowForTesting(QDateTime::fromSecsSinceEpoch(secondsSince1970));
    }
};

TEST_F(VYMessageTest, TextPacksToTheKnownBytesAndReadsBack)
{
    auto text = VYMessageText::initWithChatType(0, "8", "hi");
    text->fromid = "7";
    text->mTime = 100;
    const QByteArray bytes = packed(*text);
    // 97 opens an array of seven: version 1, kind 0, chat type 0, a1 37 for "7", a1 38 for "8", a2
    // 68 69 for "hi", and cb with the eight bytes of the double 100.0.
    EXPECT_EQ(bytes.toHex(' '), hex("97 01 00 00 a1 37 a1 38 a2 68 69 cb 40 59 00 00 00 00 00 00").toHex(' '));

    const VYMessagePtr received = VYMessage::messageFromPayload(bytes);
    ASSERT_TRUE(received);
    auto* back = dynamic_cast<VYMessageText*>(received.get());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->messageText, "hi");
    EXPECT_EQ(back->mType, 0);
    EXPECT_EQ(back->fromid, "7");
    EXPECT_EQ(back->toid, "8");
    EXPECT_EQ(back->mTime, 100);
    // Reading marks the message as incoming: direct 0, status 1 and unread, none of which is in
    // the bytes.
    EXPECT_EQ(back->mDirect, 0);
    EXPECT_EQ(back->mStatus, 1);
    EXPECT_TRUE(back->isUnread);
    // The id isn't in the payload either, so the receiver draws one of its own.
    EXPECT_NE(back->msgID, text->msgID);
    // For a received one-to-one message the conversation is the sender, hence 7 and not the
    // receiver 8.
    EXPECT_EQ(back->conversationId(), "7");
    EXPECT_EQ(back->dbConversationId(), "u7");
}

TEST_F(VYMessageTest, TextSlotSizes)
{
    struct Case {
        QString text;
        const char* slotStart; // bytes that begin the text slot
    };
    // A length up to 31 goes into the first byte as a0 plus the length, so 31 gives bf. At 32, da
    // and two length bytes are used, here 00 20. Lengths count UTF-8 bytes: the two Chinese
    // characters make 6, so a6. A closing cb is the start of the time slot and shows that the text
    // ends there.
    const Case cases[] = {
        {"", "a0 cb"},
        {QString(31, 'x'), "bf 78"},
        {QString(32, 'x'), "da 00 20 78"},
        {QString::fromUtf8("作业"), "a6 e4 bd 9c e4 b8 9a cb"},
    };
    for (const Case& c : cases) {
        auto text = VYMessageText::initWithChatType(0, "8", c.text);
        text->fromid = "7";
        const QByteArray bytes = packed(*text);
        EXPECT_TRUE(bytes.contains(hex(c.slotStart))) << bytes.toHex(' ').constData();
        // The search covers the whole payload; the pinned time packs as 41 d5 c1 75 40 00 00 00
        // and brings no d9 of its own.
        EXPECT_FALSE(bytes.contains(char(0xd9))); // never str8
        const VYMessagePtr back = VYMessage::messageFromPayload(bytes);
        ASSERT_TRUE(back);
        EXPECT_EQ(static_cast<VYMessageText&>(*back).messageText, c.text);
    }
}

TEST_F(VYMessageTest, VoiceCarriesTheWholeFileAndReadsBackIntoANewFile)
{
    const QString name = "upload/1234567.opus";
    // Steps of 7 run through all 256 byte values, zero included, so treating the sound as text
    // would show.
    QByteArray recording(3000, '\0');
    for (int i = 0; i < recording.size(); ++i)
        recording[i] = char(i * 7);
    writeFile(SorelUtil::fullPath(name), recording);

    auto voice = VYMessageVoice::initWithChatType(1, "55", name, 4);
    voice->fromid = "7";
    EXPECT_EQ(voice->path, SorelUtil::fullPath(name));
    EXPECT_TRUE(voice->isPlayed);
    const QByteArray bytes = packed(*voice);
    // Eight elements: version 1, kind 1, chat type 1, sender 7, receiver 55, an empty text, then
    // the time.
    EXPECT_TRUE(bytes.contains(hex("98 01 01 01 a1 37 a2 35 35 a0 cb")));
    // The eighth element is an array of two, the duration 4 and the sound, whose length 0b b8 is
    // 3000.
    EXPECT_TRUE(bytes.contains(hex("92 04 da 0b b8") + recording));

    const VYMessagePtr received = VYMessage::messageFromPayload(bytes);
    ASSERT_TRUE(received);
    auto& back = dynamic_cast<VYMessageVoice&>(*received);
    EXPECT_EQ(back.duration, 4);
    // Written only when the message is stored; its copy key is the same either way.
    EXPECT_TRUE(back.fileName.isEmpty());
    const QString key = back.copyKey();
    EXPECT_FALSE(key.isEmpty());
    ASSERT_TRUE(back.saveReceivedFiles());
    EXPECT_EQ(back.copyKey(), key);
    EXPECT_TRUE(back.fileName.startsWith("upload/"));
    EXPECT_TRUE(back.fileName.endsWith(".opus"));
    // Both ends share one home here; a new name keeps the received copy off the sender's file.
    EXPECT_NE(back.fileName, name);
    EXPECT_EQ(back.path, SorelUtil::fullPath(back.fileName));
    EXPECT_EQ(fileContents(back.path), recording);
    EXPECT_FALSE(back.isPlayed);
    EXPECT_EQ(back.conversationId(), "55");
    EXPECT_EQ(back.dbConversationId(), "g55");
}

TEST_F(VYMessageTest, ImageCarriesItsThumbnailAndAddress)
{
    QImage picture(1000, 500, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    auto image = VYMessageFileImage::initWithChatType(0, "8", picture);
    // The 1000 by 500 picture is scaled by 0.32 for the thumbnail and by 0.8 for the stored
    // picture, so both keep the 2 to 1 shape.
    EXPECT_EQ(image->thumbmnailWidth, 320);
    EXPECT_EQ(image->thumbnailHeight, 160);
    EXPECT_EQ(image->width, 800);
    EXPECT_EQ(image->height, 400);
    EXPECT_EQ(image->thumbnailSize, QFileInfo(image->thumbnailPath).size());
    EXPECT_EQ(image->fileSize, QFileInfo(image->localPath).size());
    EXPECT_EQ(image->thumbnailPath, SorelUtil::getAbsolutePath(image->thumbnailFileName));
    EXPECT_EQ(QImage(image->localPath).size(), QSize(800, 400));

    // Not sendable before its upload gave it an address.
    EXPECT_TRUE(packed(*image).isEmpty());
    image->fromid = "7";
    // With the address in place the same message packs. The picture itself stays out: the receiver
    // gets the thumbnail and this address.
    image->remoteUrl = "http://im.example/f/1.jpg";
    const QByteArray bytes = packed(*image);
    ASSERT_FALSE(bytes.isEmpty());

    const VYMessagePtr received = VYMessage::messageFromPayload(bytes);
    ASSERT_TRUE(received);
    auto& back = dynamic_cast<VYMessageFileImage&>(*received);
    EXPECT_TRUE(back.thumbnailFileName.isEmpty());
    const QString key = back.copyKey();
    ASSERT_TRUE(back.saveReceivedFiles());
    EXPECT_EQ(back.copyKey(), key);
    EXPECT_EQ(back.thumbmnailWidth, 320);
    EXPECT_EQ(back.thumbnailHeight, 160);
    EXPECT_EQ(back.width, 800);
    EXPECT_EQ(back.height, 400);
    EXPECT_EQ(back.remoteUrl, image->remoteUrl);
    EXPECT_EQ(back.fileSize, image->fileSize);
    EXPECT_TRUE(back.thumbnailFileName.endsWith(".jpg"));
    EXPECT_EQ(back.thumbnailPath, SorelUtil::getAbsolutePath(back.thumbnailFileName));
    EXPECT_EQ(fileContents(back.thumbnailPath), fileContents(image->thumbnailPath));
    // The full picture isn't on the receiving side, so its name and path stay empty, while
    // fileSize above is the size the sender reported.
    EXPECT_TRUE(back.fileName.isEmpty());
    EXPECT_TRUE(back.localPath.isEmpty());
    EXPECT_EQ(back.thumbnailSize, 0);
}

TEST_F(VYMessageTest, FileAndCommandReadBack)
{
    writeFile(SorelUtil::fullPath("notes.txt"), "twelve bytes");
    auto file = VYMessageFileNormal::initWithChatType(0, "8", SorelUtil::fullPath("notes.txt"));
    EXPECT_EQ(file->fileSize, 12);
    file->fromid = "7";
    // The name sent is this field, which need not match the file on disk.
    file->fileName = QString::fromUtf8("作业.txt");
    file->remoteUrl = "http://im.example/f/2";
    const VYMessagePtr fileBack = VYMessage::messageFromPayload(packed(*file));
    ASSERT_TRUE(fileBack);
    auto& readFile = dynamic_cast<VYMessageFileNormal&>(*fileBack);
    EXPECT_EQ(readFile.fileName, file->fileName);
    EXPECT_EQ(readFile.remoteUrl, file->remoteUrl);
    EXPECT_EQ(readFile.fileSize, 12);
    EXPECT_TRUE(readFile.localPath.isEmpty());

    VYMessageCMD command;
    command.fromid = "7";
    command.toid = "8";
    command.action = "kick";
    const QByteArray commandBytes = packed(command);
    EXPECT_EQ(commandBytes.left(1), hex("97")); // seven elements, the action in the text slot
    const VYMessagePtr commandBack = VYMessage::messageFromPayload(commandBytes);
    ASSERT_TRUE(commandBack);
    EXPECT_EQ(dynamic_cast<VYMessageCMD&>(*commandBack).action, "kick");

    // A peer that puts the action after the time is understood too.
    const QVariantList eight{1, 4, 0, QByteArray("7"), QByteArray("8"), QByteArray(), 100.0, QByteArray("mute")};
    // Here the text slot, the sixth element, is empty and the eighth holds the action.
    const VYMessagePtr eightBack = VYMessage::messageFromPayload(MessagePackWriter::pack(eight));
    ASSERT_TRUE(eightBack);
    EXPECT_EQ(dynamic_cast<VYMessageCMD&>(*eightBack).action, "mute");
    EXPECT_TRUE(uploadFolderEntries().isEmpty()); // a file message writes no file
}

// Payloads from a MessagePack implementation of the newer format (str8, bin,
// a float32 or integer time), written by hand from the format description.
TEST_F(VYMessageTest, NewerFormatPayloadsRead)
{
    // d9 is followed by a length byte, so d9 01 37 is "7"; ca 42 c8 00 00 is the float32 100.
    const QByteArray text = hex("97 01 00 00 d9 01 37 d9 01 38 d9 02 68 69 ca 42 c8 00 00");
    const VYMessagePtr textBack = VYMessage::messageFromPayload(text);
    ASSERT_TRUE(textBack);
    EXPECT_EQ(dynamic_cast<VYMessageText&>(*textBack).messageText, "hi");
    EXPECT_EQ(textBack->mTime, 100);

    // The time is 64, the plain integer 100. 92 03 c4 03 opens the two fields: duration 3, then
    // three bytes of bin data, 4f 67 67 or "Ogg".
    const QByteArray voice = hex("98 01 01 00 a1 37 a1 38 a0 64 92 03 c4 03 4f 67 67");
    const VYMessagePtr voiceBack = VYMessage::messageFromPayload(voice);
    ASSERT_TRUE(voiceBack);
    auto& readVoice = dynamic_cast<VYMessageVoice&>(*voiceBack);
    EXPECT_EQ(readVoice.duration, 3);
    ASSERT_TRUE(readVoice.saveReceivedFiles());
    EXPECT_EQ(fileContents(readVoice.path), QByteArray("Ogg"));
    EXPECT_EQ(readVoice.mTime, 100);
}

TEST_F(VYMessageTest, ReceivedValuesAreReadTheWayTheyAlwaysWere)
{
    // A time of 100.9 reads as 100 (its milliseconds kept apart); integers
    // that arrive as floats truncate; a text that is not UTF-8 reads empty
    // and the message still comes.
    const QVariantList array{1, 0, 1.0, QByteArray("9"), QByteArray("55"), QByteArray("\xff\xfe"), 100.9};
    const VYMessagePtr back = VYMessage::messageFromPayload(MessagePackWriter::pack(array));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->mTime, 100);
    // exactTime counts in milliseconds, so the .9 that mTime drops comes back as 900.
    EXPECT_EQ(back->exactTime(), 100900);
    EXPECT_EQ(back->chatType, 1);
    EXPECT_EQ(dynamic_cast<VYMessageText&>(*back).messageText, "");
    EXPECT_EQ(back->dbConversationId(), "g55");
    // A sender that is empty or not UTF-8, or a chat type that is neither
    // person (0) nor group (1), has no conversation to go to: refused.
    const QList<QPair<int, QVariant>> refused{
        {3, QByteArray("\xff\xfe")}, {3, QByteArray()}, {2, 145}, {2, 2}, {2, -1}};
    // The first value of a pair is the index in the array: 2 is the chat type, 3 the sender. Each
    // round changes one slot of a fresh copy, so a refusal is due to that slot alone.
    for (const auto& [at, value] : refused) {
        QVariantList bad = array;
        bad[at] = value;
        EXPECT_FALSE(VYMessage::messageFromPayload(MessagePackWriter::pack(bad)))
            << at << value.toString().toStdString();
    }
    // Versions up to 2 are accepted, negative ones included.
    for (int version : {0, 2, -1}) {
        QVariantList withVersion = array;
        withVersion[0] = version;
        EXPECT_TRUE(VYMessage::messageFromPayload(MessagePackWriter::pack(withVersion))) << version;
    }
}

TEST_F(VYMessageTest, MalformedPayloadsAreRefusedWithoutWritingFiles)
{
    // A complete voice message with duration 3 and the sound "Ogg". The loop stops one byte short
    // of it, so the full payload is not among the refused ones.
    const QByteArray valid = hex("98 01 01 00 a1 37 a1 38 a0 cb 40 59 00 00 00 00 00 00 92 03 a3 4f 67 67");
    // Every cut of a valid payload.
    for (int length = 0; length < valid.size(); ++length)
        EXPECT_FALSE(VYMessage::messageFromPayload(valid.left(length))) << length;

    const QByteArray raw = QByteArray("x");
    // The shared slots come first, then the eighth element of voice, image and file. The time 1e12
    // is past 2147483647, the most a signed 32-bit number holds.
    const QVariantList refused[] = {
        {},                                                                 // empty array
        {1},                                                                // no kind
        {1, raw, 0, raw, raw, raw, 1.0},                                    // kind not a number
        {raw, 0, 0, raw, raw, raw, 1.0},                                    // version not a number
        {3, 0, 0, raw, raw, raw, 1.0},                                      // version too new
        {1, 5, 0, raw, raw, raw, 1.0},                                      // no such kind
        {1, 0, 0, raw, raw, raw},                                           // no time
        {1, 0, 0, 7, raw, raw, 1.0},                                        // sender not a raw
        {1, 0, 0, raw, raw, 7, 1.0},                                        // text not a raw
        {1, 0, 0, raw, raw, raw, raw},                                      // time not a number
        {1, 0, 0, raw, raw, raw, 1e12},                                     // time beyond 32 bits
        {1, 1, 0, raw, raw, raw, 1.0},                                      // voice without fields
        {1, 1, 0, raw, raw, raw, 1.0, raw},                                 // fields not an array
        {1, 1, 0, raw, raw, raw, 1.0, QVariantList{1}},                     // too few fields
        {1, 1, 0, raw, raw, raw, 1.0, QVariantList{raw, raw}},              // duration not a number
        {1, 1, 0, raw, raw, raw, 1.0, QVariantList{1, 2}},                  // voice not bytes
        {1, 2, 0, raw, raw, raw, 1.0, QVariantList{1, 2, raw, 3, 4, raw}},  // image short a field
        {1, 2, 0, raw, raw, raw, 1.0, QVariantList{1, 2, 9, 3, 4, raw, 5}}, // thumbnail not bytes
        {1, 3, 0, raw, raw, raw, 1.0, QVariantList{raw, 7, 5}},             // address not a raw
        {1, 4, 0, raw, raw, 7, 1.0},                                        // command without action
    };
    for (const QVariantList& array : refused)
        EXPECT_FALSE(VYMessage::messageFromPayload(MessagePackWriter::pack(array)))
            << MessagePackWriter::pack(array).toHex(' ').constData();
    // A map is valid MessagePack but not an array. The request text below starts with G, byte 47,
    // which MessagePack reads as the integer 71, not an array either.
    EXPECT_FALSE(VYMessage::messageFromPayload(MessagePackWriter::pack(QVariantMap{{"a", 1}})));
    EXPECT_FALSE(VYMessage::messageFromPayload(QByteArray("GET / HTTP/1.1\r\n\r\n")));
    EXPECT_TRUE(uploadFolderEntries().isEmpty());

    // The refusals' log lines must be on disk before the file is read.
    VYKitLogFlush();
    QFile log(plat::AppFolders::documents() + "/application-0.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray lines = log.readAll();
    EXPECT_TRUE(lines.contains("Got bad message!"));
    EXPECT_TRUE(lines.contains("Got bad message 114"));
    EXPECT_TRUE(lines.contains("Got bad message 115"));
    EXPECT_TRUE(lines.contains("Version 3 bigger than 1!"));
}

TEST_F(VYMessageTest, ConversationOfAMessage)
{
    struct Case {
        qint32 chatType;
        qint32 direct;
        const char* conversation;
        const char* key;
    };
    // A group goes by its receiver in both directions; a one-to-one message goes by the receiver
    // when sent and by the sender when received. The key puts g before a group's id and u before
    // the others.
    const Case cases[] = {
        {0, 1, "8", "u8"},                    // sent to 8
        {0, 0, "7", "u7"},                    // received from 7
        {1, 1, "8", "g8"},                    // a group, whichever way
        {1, 0, "8", "g8"}, {2, 0, "8", "u8"}, // an unknown chat type keys as one-to-one, by the receiver
    };
    for (const Case& c : cases) {
        VYMessageText text;
        text.chatType = c.chatType;
        text.mDirect = c.direct;
        text.fromid = "7";
        text.toid = "8";
        EXPECT_EQ(text.conversationId(), c.conversation);
        EXPECT_EQ(text.dbConversationId(), c.key);
    }
}

TEST_F(VYMessageTest, IdsFollowTheClockAndNeverRepeat)
{
    const quint64 first = VYMessageText().msgID;
    // The id holds the clock's seconds above 16 low bits that start at 0; another message in the
    // same second gets the next number.
    EXPECT_EQ(first, quint64(1460000000) << 16);
    EXPECT_EQ(VYMessageText().msgID, first + 1);

    // A copy keeps the id and uses one up.
    VYMessageText original;
    const VYMessagePtr copy = original.copy();
    EXPECT_EQ(copy->msgID, original.msgID);
    // original has first + 2. The copy draws first + 3 but then carries the original's id, so the
    // next message gets first + 4.
    EXPECT_EQ(VYMessageText().msgID, original.msgID + 2);

    // The clock stepping back still gives growing ids.
    pinClock(1400000000);
    const quint64 afterStepBack = VYMessageText().msgID;
    // The next id is the last one plus 1 unless the clock's value is larger, which after the step
    // back it isn't.
    EXPECT_EQ(afterStepBack, original.msgID + 3);

    // Ids already stored by an earlier launch are never drawn again.
    VYMessage::noteUsedMsgID((quint64(1460000100) << 16) + 5);
    // The noted id lies ahead of the clock, so counting goes on from it, 5 to 6. Once the clock
    // passes it, at 1460000200, the low bits start from 0 again.
    EXPECT_EQ(VYMessageText().msgID, (quint64(1460000100) << 16) + 6);
    pinClock(1460000200);
    EXPECT_EQ(VYMessageText().msgID, quint64(1460000200) << 16);
}

// Ids are unique within a home's store: a new home's ids start from the
// clock again, as a launch's do.
TEST_F(VYMessageTest, IdsStartFromTheClockInANewHome)
{
    VYMessage::noteUsedMsgID((quint64(1460000100) << 16) + 5);
    EXPECT_EQ(VYMessageText().msgID, (quint64(1460000100) << 16) + 6);
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    plat::AppFolders::setHome(other.path());
    // The clock hasn't changed, but the noted id belonged to the old home; there the next id would
    // have ended in + 7.
    EXPECT_EQ(VYMessageText().msgID, quint64(1460000000) << 16);
}

TEST_F(VYMessageTest, OutgoingAndPlainConstructors)
{
    auto text = VYMessageText::initWithChatType(1, "55", "hello");
    EXPECT_EQ(text->mDirect, 1);
    EXPECT_EQ(text->mStatus, 0);
    EXPECT_FALSE(text->isUnread);
    EXPECT_EQ(text->mTime, 1460000000);
    EXPECT_EQ(text->chatType, 1);

    // Kinds 0 to 4 each give a blank incoming message; their neighbours 5 and -1 give null.
    const qint32 kinds[] = {0, 1, 2, 3, 4};
    for (qint32 kind : kinds) {
        const VYMessagePtr plain = VYMessage::messageForType(kind);
        ASSERT_TRUE(plain);
        EXPECT_EQ(plain->mType, kind);
        EXPECT_TRUE(plain->isUnread);
        EXPECT_EQ(plain->mDirect, 0);
    }
    EXPECT_FALSE(VYMessage::messageForType(5));
    EXPECT_FALSE(VYMessage::messageForType(-1));
}

TEST_F(VYMessageTest, UnsendableVoiceIsRefused)
{
    auto voice = VYMessageVoice::initWithChatType(0, "8", "upload/missing.opus", 2);
    // The payload must hold the sound itself, so a missing file leaves nothing to send.
    EXPECT_TRUE(packed(*voice).isEmpty());
    auto file = VYMessageFileNormal::initWithChatType(0, "8", "/nonexistent");
    EXPECT_EQ(file->fileSize, 0);
    EXPECT_TRUE(packed(*file).isEmpty()); // no address yet
}

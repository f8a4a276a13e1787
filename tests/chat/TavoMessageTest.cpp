#include "tests/support/AppTest.h"

#include "chat/socketchat/TavoMessage.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

// A whole number of seconds, so equality does not hang on whether milliseconds survive the
// archive.
const QDateTime kWhen = QDateTime::fromSecsSinceEpoch(1700000000);

// Each picture field gets its own colour, so one read back into another's place fails the
// comparison. QImage compares pixels, so the restored picture need not share data with the first.
QImage picture(QColor colour)
{
    QImage image(8, 6, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// One message of every kind, received, from a known person.
QList<TavoMessagePtr> everyKind()
{
    // The order matters: a message's place in the list is the number of its kind, from 0 for text
    // to 5 for location.
    QList<TavoMessagePtr> list{
        TavoMessage::initWithText(QStringLiteral("你好 😀 [001]"), "王老师", kWhen),
        TavoMessage::initWithPhoto(picture(Qt::red), "http://h/t.jpg", "http://h/o.jpg", "王老师", kWhen),
        TavoMessage::initWithVideoConverPhoto(picture(Qt::green), "/tmp/v.mp4", "http://h/v.mp4", "王老师", kWhen),
        TavoMessage::initWithVoicePath("/tmp/a.spx", "12.0,http://h/a.spx", "12.0", "王老师", kWhen),
        TavoMessage::initWithEmotionPath("/tmp/e.gif", "王老师", kWhen),
        TavoMessage::initWithLocalPositionPhoto(picture(Qt::blue), "北京市海淀区", plat::Location{39.9, 116.3},
                                                "王老师", kWhen),
    };
    for (const TavoMessagePtr& m : list) {
        // Sending is the default side, so receiving is set here: a side lost on the way would fall
        // back to sending and be noticed.
        m->setBubbleMessageType(TavoBubbleMessageTypeReceiving);
        m->setUserid("1023_42");
        m->setAvatorUrl("http://h/head/42.jpg");
        m->setAvator(picture(Qt::yellow));
    }
    return list;
}

void expectSameMessage(const TavoMessage& a, const TavoMessage& b, qint64 kind)
{
    // The kind is there only to name the failing message in the output.
    SCOPED_TRACE(kind);
    EXPECT_EQ(a.messageMediaType(), b.messageMediaType());
    EXPECT_EQ(a.bubbleMessageType(), b.bubbleMessageType());
    EXPECT_EQ(a.text(), b.text());
    EXPECT_EQ(a.photo(), b.photo());
    EXPECT_EQ(a.thumbnailUrl(), b.thumbnailUrl());
    EXPECT_EQ(a.originPhotoUrl(), b.originPhotoUrl());
    EXPECT_EQ(a.videoConverPhoto(), b.videoConverPhoto());
    EXPECT_EQ(a.videoPath(), b.videoPath());
    EXPECT_EQ(a.videoUrl(), b.videoUrl());
    EXPECT_EQ(a.voicePath(), b.voicePath());
    EXPECT_EQ(a.voiceUrl(), b.voiceUrl());
    EXPECT_EQ(a.voiceDuration(), b.voiceDuration());
    EXPECT_EQ(a.emotionPath(), b.emotionPath());
    EXPECT_EQ(a.localPositionPhoto(), b.localPositionPhoto());
    EXPECT_EQ(a.geolocations(), b.geolocations());
    EXPECT_EQ(a.location(), b.location());
    EXPECT_EQ(a.avatorUrl(), b.avatorUrl());
    EXPECT_EQ(a.avator(), b.avator());
    EXPECT_EQ(a.userid(), b.userid());
    EXPECT_EQ(a.sender(), b.sender());
    EXPECT_EQ(a.timestamp(), b.timestamp());
}

// An archive as the first version wrote it: the sixteen content keys only.
class FirstVersionArchive : public plat::Coding {
public:
    // The real class's name, so that the reader takes this archive for a TavoMessage.
    QString className() const override { return QStringLiteral("TavoMessage"); }
    void encodeWithCoder(plat::KeyedCoder& coder) const override
    {
        // No kind, side, sender's id or avatar is written, which leaves the reader to fill them
        // in.
        coder.encodeObject(QStringLiteral("/tmp/old.spx"), QStringLiteral("voicePath"));
        coder.encodeObject(QStringLiteral("http://h/old.spx"), QStringLiteral("voiceUrl"));
        coder.encodeObject(QStringLiteral("7.5"), QStringLiteral("voiceDuration"));
        coder.encodeObject(QStringLiteral("李明"), QStringLiteral("sender"));
        coder.encodeObject(kWhen, QStringLiteral("timestamp"));
    }
    // This class is only ever written here. Reading goes through TavoMessage.
    void initWithCoder(const plat::KeyedCoder&) override {}
};

} // namespace

class TavoMessageTest : public testsupport::AppTest {};

TEST_F(TavoMessageTest, InitialisersSetTheirKindAndFieldsOnly)
{
    const QList<TavoMessagePtr> made = everyKind();
    for (qint64 kind = 0; kind < made.size(); ++kind)
        EXPECT_EQ(made[kind]->messageMediaType(), kind);
    // Made afresh, because everyKind() changes the side and the id after building and would hide
    // their defaults.
    const TavoMessagePtr emotion = TavoMessage::initWithEmotionPath("/tmp/e.gif", "me", kWhen);
    EXPECT_TRUE(emotion->text().isNull());
    EXPECT_EQ(emotion->bubbleMessageType(), TavoBubbleMessageTypeSending);
    EXPECT_FALSE(emotion->sended());
    EXPECT_TRUE(emotion->userid().isNull());
    EXPECT_EQ(emotion->sender(), "me");
}

// A message read back, or copied, is the same message: kind, side, sender's
// id and avatar included.
TEST_F(TavoMessageTest, ArchiveAndCopyKeepEveryKindWhole)
{
    for (const TavoMessagePtr& message : everyKind()) {
        const TavoMessagePtr restored = TavoMessage::unarchive(message->archivedData());
        // unarchive() and copy() answer with a null pointer when they fail, so it is checked
        // before the message is used.
        ASSERT_TRUE(restored);
        expectSameMessage(*restored, *message, message->messageMediaType());

        const TavoMessagePtr copied = message->copy();
        ASSERT_TRUE(copied);
        // A copy has to be an object of its own, or comparing its fields would prove nothing.
        EXPECT_NE(copied.get(), message.get());
        expectSameMessage(*copied, *message, message->messageMediaType());
    }
}

TEST_F(TavoMessageTest, OldArchivesAndUnknownKindsDecodeSafely)
{
    // Written by the first version: content survives, the rest defaults.
    FirstVersionArchive old;
    const TavoMessagePtr restored = TavoMessage::unarchive(plat::KeyedArchiver::archivedDataWithRootObject(old));
    ASSERT_TRUE(restored);
    // The kind falls back to text even though the archive carries a voice: it is not worked out
    // from the fields present.
    EXPECT_EQ(restored->messageMediaType(), TavoMessageMediaTypeText);
    EXPECT_EQ(restored->bubbleMessageType(), TavoBubbleMessageTypeSending);
    EXPECT_EQ(restored->voiceUrl(), "http://h/old.spx");
    EXPECT_EQ(restored->voiceDuration(), "7.5");
    EXPECT_EQ(restored->sender(), "李明");
    EXPECT_EQ(restored->timestamp(), kWhen);
    EXPECT_TRUE(restored->userid().isNull());
    EXPECT_TRUE(restored->avator().isNull());

    EXPECT_FALSE(TavoMessage::unarchive(QByteArray("not an archive")));
    TavoMessage unknown;
    // Kinds end at 5, so 6 is the first unknown one, and copying it must give no message instead
    // of one of a wrong kind.
    unknown.setMessageMediaType(6);
    EXPECT_FALSE(unknown.copy());
}

/*
 * Checks that objects and plain values survive a trip through the keyed archiver and its
 * unarchiver. Two small classes write their fields under string keys and read them back by the
 * same keys; one of them holds the other both singly and in a list, so nested objects are covered
 * too. SetUp registers a factory for each class name, and unarchiving depends on that: the name
 * stored with an object is what leads back to a C++ type. The later tests cover absent keys,
 * unregistered classes, bytes that hold no archived object, and values archived without a class.
 */
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Values.h"
#include "tests/support/AppTest.h"

#include <QPoint>

using namespace plat;

namespace {

class KeyedArchiverTest : public testsupport::AppTest {
protected:
    void SetUp() override;
};

struct Attachment : Coding {
    QString path;
    qint64 size = 0;
    QString className() const override { return "TestAttachment"; }
    // The keys here and in initWithCoder must match letter for letter, since an absent key reads
    // as zero or empty instead of failing.
    void encodeWithCoder(KeyedCoder& coder) const override
    {
        coder.encodeObject(path, "path");
        coder.encodeInt64(size, "size");
    }
    void initWithCoder(const KeyedCoder& coder) override
    {
        path = coder.decodeStringForKey("path");
        size = coder.decodeInt64ForKey("size");
    }
};

struct Message : Coding {
    quint64 msgID = 0;
    QString body;
    bool unread = false;
    double duration = 0;
    QVariantMap extra;
    std::unique_ptr<Attachment> cover;
    std::vector<std::unique_ptr<Attachment>> files;

    QString className() const override { return "TestMessage"; }
    void encodeWithCoder(KeyedCoder& coder) const override
    {
        // The coder has only a signed 64-bit form, so the id goes through a cast and initWithCoder
        // casts it back. 0xF000000000000001 is stored as -1152921504606846975 and returns to the
        // same 64 bits.
        coder.encodeInt64(qint64(msgID), "msgID");
        coder.encodeObject(body, "body");
        coder.encodeBool(unread, "isUnread");
        coder.encodeDouble(duration, "duration");
        coder.encodeObject(extra, "extra");
        // The pointer is null when a message has no cover; the message keeps ownership either way.
        coder.encodeCodingObject(cover.get(), "cover");
        // A list of borrowed pointers: the objects stay owned by files, which must not change
        // until the call below has returned.
        std::vector<const Coding*> list;
        for (const auto& f : files)
            list.push_back(f.get());
        coder.encodeCodingObjects(list, "files");
    }
    void initWithCoder(const KeyedCoder& coder) override
    {
        msgID = quint64(coder.decodeInt64ForKey("msgID"));
        body = coder.decodeStringForKey("body");
        unread = coder.decodeBoolForKey("isUnread");
        duration = coder.decodeDoubleForKey("duration");
        extra = coder.decodeObjectForKey("extra").toMap();
        // release() hands the object over from the base-class pointer, and reset() takes it. The
        // cast is unchecked, so it relies on encodeWithCoder having put nothing but an Attachment
        // under this key.
        cover.reset(static_cast<Attachment*>(coder.decodeCodingObjectForKey("cover").release()));
        for (auto& f : coder.decodeCodingObjectsForKey("files"))
            files.emplace_back(static_cast<Attachment*>(f.release()));
    }
};

void KeyedArchiverTest::SetUp()
{
    testsupport::AppTest::SetUp();
    // The name must equal what className() returns. The factory makes a blank object, whose fields
    // then come from initWithCoder.
    KeyedArchiver::registerClass("TestMessage", [] { return std::make_unique<Message>(); });
    KeyedArchiver::registerClass("TestAttachment", [] { return std::make_unique<Attachment>(); });
}

} // namespace

TEST_F(KeyedArchiverTest, ObjectsComeBackAsTheirClassWithTheirValues)
{
    Message m;
    // The top bit is set, so this id does not fit a signed 64-bit number as a positive value.
    m.msgID = 0xF000000000000001ULL;
    m.body = QString::fromUtf8("作业 😀");
    m.unread = true;
    m.duration = 3.5;
    // A user's own "$class" key must stay ordinary data and not be taken for the mark of an
    // archived object. The null must come back as a null value under its key, not vanish.
    m.extra = {{"$class", "not an object"}, {"gone", nullValue()}, {"list", QVariantList{1, "二"}}};
    m.cover = std::make_unique<Attachment>();
    m.cover->path = "/a.jpg";
    m.cover->size = 12;
    m.files.push_back(std::make_unique<Attachment>());
    m.files.back()->path = "/b.opus";

    const QByteArray data = KeyedArchiver::archivedDataWithRootObject(m);
    ASSERT_TRUE(data.startsWith("bplist00"));
    auto back = KeyedUnarchiver::unarchiveObjectWithData<Message>(data);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->msgID, m.msgID);
    EXPECT_EQ(back->body, m.body);
    EXPECT_TRUE(back->unread);
    EXPECT_EQ(back->duration, 3.5);
    EXPECT_EQ(back->extra.value("$class").toString(), "not an object");
    EXPECT_TRUE(isNull(back->extra.value("gone")));
    // The 1 went in as an int and is compared as a qint64, the integer type that property lists
    // read back.
    EXPECT_EQ(back->extra.value("list").toList(), (QVariantList{qint64(1), QString("二")}));
    ASSERT_TRUE(back->cover);
    EXPECT_EQ(back->cover->path, "/a.jpg");
    EXPECT_EQ(back->cover->size, 12);
    ASSERT_EQ(back->files.size(), 1u);
    EXPECT_EQ(back->files[0]->path, "/b.opus");

    // The same bytes hold a Message, so asking for an Attachment must give nothing instead of a
    // wrongly cast pointer.
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithData<Attachment>(data)); // another class
}

TEST_F(KeyedArchiverTest, MissingKeysReadAsZeroFalseAndEmpty)
{
    Attachment empty;
    const auto back = KeyedUnarchiver::unarchiveObjectWithData(KeyedArchiver::archivedDataWithRootObject(empty));
    ASSERT_TRUE(back);
    // A coder with nothing in it, so each decode below meets an absent key.
    KeyedCoder coder;
    EXPECT_EQ(coder.decodeInt64ForKey("x"), 0);
    EXPECT_FALSE(coder.decodeBoolForKey("x"));
    EXPECT_EQ(coder.decodeStringForKey("x"), "");
    EXPECT_FALSE(coder.decodeObjectForKey("x").isValid());
    EXPECT_FALSE(coder.decodeCodingObjectForKey("x"));
}

TEST_F(KeyedArchiverTest, UnknownClassesAndGarbageGiveNothing)
{
    // Only the class name differs from Attachment. The fields encode as usual, so the refusal
    // comes from the name having no factory.
    struct Stranger : Attachment {
        QString className() const override { return "NeverRegistered"; }
    } stranger;
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithData(KeyedArchiver::archivedDataWithRootObject(stranger)));
    // In turn: no bytes, bytes that are no property list, a valid property list that is no
    // archive, and a valid archive whose root is a plain value instead of an object.
    for (const QByteArray& garbage :
         {QByteArray(), QByteArray("junk"), PropertyList::toData(QVariantMap{{"a", 1}}, PropertyList::Format::Binary),
          KeyedArchiver::archivedDataWithRootValue(QVariantMap{{"a", 1}})}) {
        EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithData(garbage));
    }
    // Starts true so that the call itself has to turn it false.
    bool ok = true;
    EXPECT_FALSE(KeyedUnarchiver::unarchiveValueWithData("junk", &ok).isValid());
    EXPECT_FALSE(ok);
}

TEST_F(KeyedArchiverTest, PlainValuesRoundTripWithNulls)
{
    // A parsed JSON reply as the content cache keeps it.
    const QVariantMap reply{{"result", qint64(1)},
                            {"desc", QString("成功")},
                            {"list", QVariantList{QVariantMap{{"id", 2.5}, {"pic", nullValue()}}, nullValue()}}};
    bool ok = false;
    EXPECT_EQ(KeyedUnarchiver::unarchiveValueWithData(KeyedArchiver::archivedDataWithRootValue(reply), &ok), reply);
    EXPECT_TRUE(ok);
    // A null root is a real value and must be told apart from a failed read, which gives an
    // invalid QVariant.
    EXPECT_TRUE(isNull(KeyedUnarchiver::unarchiveValueWithData(KeyedArchiver::archivedDataWithRootValue(nullValue()))));
    // A QPoint has no property-list form, so the archiver answers with empty bytes.
    EXPECT_TRUE(KeyedArchiver::archivedDataWithRootValue(QVariant::fromValue(QPoint(1, 1))).isEmpty());
}

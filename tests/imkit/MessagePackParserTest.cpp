#include "imkit/messages/MessagePackParser.h"
#include "imkit/messages/MessagePackWriter.h"

#include <gtest/gtest.h>

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

bool isNullObject(const QVariant& value)
{
    return value.isValid() && value.typeId() == QMetaType::Nullptr;
}

} // namespace

// Byte sequences written by hand from the MessagePack format description, in
// both format generations: the old one (raw) and the new one (str8, bin).
TEST(MessagePackParserTest, ScalarsOfEveryFamilyConvert)
{
    struct Case {
        const char* bytes;
        QVariant expected;
    };
    const Case cases[] = {
        {"00", QVariant(quint64(0))},
        {"7f", QVariant(quint64(127))},
        {"cc 80", QVariant(quint64(128))},
        {"cd 01 00", QVariant(quint64(256))},
        {"ce 00 01 00 00", QVariant(quint64(65536))},
        {"cf ff ff ff ff ff ff ff ff", QVariant(quint64(0xffffffffffffffffULL))},
        {"ff", QVariant(qint64(-1))},
        {"e0", QVariant(qint64(-32))},
        {"d0 80", QVariant(qint64(-128))},
        {"d3 80 00 00 00 00 00 00 00", QVariant(qint64(std::numeric_limits<qint64>::min()))},
        {"ca 3f c0 00 00", QVariant(1.5)},
        {"cb 40 59 00 00 00 00 00 00", QVariant(100.0)},
        {"c2", QVariant(false)},
        {"c3", QVariant(true)},
        {"a2 68 69", QVariant(QByteArray("hi"))},
        {"a0", QVariant(QByteArray())},
        {"da 00 02 68 69", QVariant(QByteArray("hi"))},
        {"db 00 00 00 02 68 69", QVariant(QByteArray("hi"))},
        {"d9 02 68 69", QVariant(QByteArray("hi"))},
        {"c4 02 00 ff", QVariant(QByteArray::fromHex("00ff"))},
        {"c5 00 01 07", QVariant(QByteArray::fromHex("07"))},
        {"c6 00 00 00 01 07", QVariant(QByteArray::fromHex("07"))},
    };
    for (const Case& c : cases) {
        const QVariant value = MessagePackParser::parseData(hex(c.bytes));
        EXPECT_EQ(value.typeId(), c.expected.typeId()) << c.bytes;
        EXPECT_EQ(value, c.expected) << c.bytes;
    }
    EXPECT_TRUE(isNullObject(MessagePackParser::parseData(hex("c0"))));
    // Extension types have no meaning here: the null object.
    EXPECT_TRUE(isNullObject(MessagePackParser::parseData(hex("d4 01 05"))));
    EXPECT_TRUE(isNullObject(MessagePackParser::parseData(hex("c7 01 02 aa"))));
}

TEST(MessagePackParserTest, ContainersKeepOrderAndLaterMapKeysWin)
{
    const QVariant array = MessagePackParser::parseData(hex("93 01 92 a1 61 c0 dc 00 01 ff"));
    ASSERT_EQ(array.typeId(), QMetaType::QVariantList);
    const QVariantList list = array.toList();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0], QVariant(quint64(1)));
    EXPECT_EQ(list[1].toList().value(0), QVariant(QByteArray("a")));
    EXPECT_TRUE(isNullObject(list[1].toList().value(1)));
    EXPECT_EQ(list[2].toList(), QVariantList{QVariant(qint64(-1))});

    const QVariantMap map = MessagePackParser::parseData(hex("83 a1 6b 01 a1 6b 02 03 a1 76")).toMap();
    EXPECT_EQ(map.size(), 2);
    EXPECT_EQ(map.value("k"), QVariant(quint64(2)));
    EXPECT_EQ(map.value("3"), QVariant(QByteArray("v")));
}

TEST(MessagePackParserTest, FirstObjectOnlyAndMultiDataReadsAll)
{
    EXPECT_EQ(MessagePackParser::parseData(hex("01 02 03")), QVariant(quint64(1)));
    const QVariantList all = MessagePackParser::parseMultiData(hex("01 a1 61 92 02 03 cd 00"));
    ASSERT_EQ(all.size(), 3); // the cut-off last object is left out
    EXPECT_EQ(all[1], QVariant(QByteArray("a")));
    EXPECT_EQ(all[2].toList().size(), 2);
}

TEST(MessagePackParserTest, IncompleteMalformedAndOversizedInputGiveNothing)
{
    const char* bad[] = {
        "",                     // empty
        "c1",                   // the one byte that is never used
        "92 01",                // array missing an element
        "a5 68 69",             // raw shorter than its length
        "da 00",                // length cut off
        "cb 40 59",             // float cut off
        "dd ff ff ff ff",       // four thousand million elements announced in 5 bytes
        "dd 00 98 96 80 01",    // ten million announced, one present
        "df 7f ff ff ff 01 01", // a huge map
        "c6 ff ff ff ff 00",    // a bin claiming 4 GB
        "db 7f ff ff ff 00",    // a raw claiming 2 GB
    };
    for (const char* bytes : bad) {
        EXPECT_FALSE(MessagePackParser::parseData(hex(bytes)).isValid()) << bytes;
        EXPECT_TRUE(MessagePackParser::parseMultiData(hex(bytes)).isEmpty()) << bytes;
    }
    // Nesting deeper than the decoder's stack is refused, not recursed into.
    QByteArray deep(200, char(0x91));
    deep.append(char(0x01));
    EXPECT_FALSE(MessagePackParser::parseData(deep).isValid());
}

TEST(MessagePackWriterTest, WritesTheOldFormatInShortestForms)
{
    struct Case {
        QVariant value;
        const char* bytes;
    };
    const Case cases[] = {
        {QVariant(0), "00"},
        {QVariant(127), "7f"},
        {QVariant(128), "cc 80"},
        {QVariant(65535), "cd ff ff"},
        {QVariant(65536), "ce 00 01 00 00"},
        {QVariant(qint64(1) << 32), "cf 00 00 00 01 00 00 00 00"},
        {QVariant(-1), "ff"},
        {QVariant(-33), "d0 df"},
        {QVariant(-129), "d1 ff 7f"},
        {QVariant(100.0), "cb 40 59 00 00 00 00 00 00"},
        {QVariant(QByteArray("hi")), "a2 68 69"},
        {QVariant(QByteArray(31, 'x')), nullptr}, // checked below
        {QVariant(QString::fromUtf8("作")), "a3 e4 bd 9c"},
        {QVariant(QVariantList{1, QByteArray()}), "92 01 a0"},
    };
    for (const Case& c : cases) {
        if (c.bytes) {
            EXPECT_EQ(MessagePackWriter::pack(c.value).toHex(' '), hex(c.bytes).toHex(' '));
        }
    }
    // Raws never use str8: 31 bytes fit the short form, 32 take 0xda.
    EXPECT_EQ(MessagePackWriter::pack(QByteArray(31, 'x')).left(1), hex("bf"));
    EXPECT_EQ(MessagePackWriter::pack(QByteArray(32, 'x')).left(3), hex("da 00 20"));
    EXPECT_EQ(MessagePackWriter::pack(QByteArray(70000, 'x')).left(5), hex("db 00 01 11 70"));
    QVariantList sixteen;
    for (int i = 0; i < 16; ++i)
        sixteen.append(i);
    EXPECT_EQ(MessagePackWriter::pack(sixteen).left(3), hex("dc 00 10"));
}

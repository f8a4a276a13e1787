/*
 * Tests reading and writing property lists in the XML and binary formats. A shared sample goes out
 * and back through our own code, and through Python's plistlib as a second opinion, so that a
 * mistake made alike in writer and reader does not pass unseen. Binary lists built byte by byte
 * give the reader shapes that our writer would not produce, such as cycles and deep nesting. The
 * rest covers failure: values with no property-list form and a full disk must both leave an
 * existing file as it was.
 */
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Values.h"
#include "tests/support/AppTest.h"
#include "tests/support/FullDisk.h"
#include "tests/support/ToolRun.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QStandardPaths>
#include <QTimeZone>

#include <optional>

namespace PropertyList = plat::PropertyList;
using Format = PropertyList::Format;

namespace {

class PropertyListTest : public testsupport::AppTest {
protected:
    static QVariantMap sample()
    {
        // Integers are qint64 because that is the type the reader gives back. "big" is
        // 9007199254740992, too large for 32 bits, and the bytes carry an explicit length since
        // the first of them is zero.
        return QVariantMap{
            {"name", QString("家校 O'Neil's 50% 😀")},
            {"count", qint64(42)},
            {"negative", qint64(-7)},
            {"big", qint64(1) << 53},
            {"ratio", 1.25},
            {"flag", true},
            {"off", false},
            {"when", QDateTime(QDate(2014, 5, 6), QTime(7, 8, 9), Qt::UTC)},
            {"bytes", QByteArray("\x00\x01\xfe\xff", 4)},
            {"empty", QString("")},
            {"nested", QVariantMap{{"list", QVariantList{qint64(1), QString("二"), QVariantMap{{"k", QString("v")}}}},
                                   {"none", QVariantList{}}}},
        };
    }

    // Runs a small program of an independent property-list reader (Python's
    // plistlib) and returns its standard output; nothing without Python.
    static std::optional<QByteArray> python(const QString& program, const QStringList& args = {})
    {
        // There are three outcomes: nothing when Python is absent, so callers can skip; the
        // program's output on success; or "failed: " with its error text, which callers show when
        // their checks on the output fail.
        const QString exe = testsupport::pythonExecutable();
        if (exe.isEmpty())
            return std::nullopt;
        // With -c, the arguments after the program text reach it as sys.argv[1:].
        const testsupport::ToolRun run = testsupport::runTool(exe, QStringList{"-c", program} + args, {}, 20000);
        if (!run.finished || run.exitCode != 0)
            return QByteArray("failed: ") + run.err;
        return run.out;
    }
};

} // namespace

TEST_F(PropertyListTest, RoundTripsEveryTypeInBothFormats)
{
    for (Format format : {Format::Xml, Format::Binary}) {
        const QByteArray data = PropertyList::toData(sample(), format);
        ASSERT_FALSE(data.isEmpty());
        bool ok = false;
        const QVariant back = PropertyList::fromData(data, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(back.toMap(), sample()) << data.left(200).toStdString();
        // Checked apart from the map comparison, because QVariant compares numbers of different
        // types by value and would accept an int here.
        EXPECT_EQ(back.toMap().value("count").metaType().id(), QMetaType::LongLong);
    }
    EXPECT_TRUE(PropertyList::toData(sample(), Format::Binary).startsWith("bplist00"));
    EXPECT_TRUE(PropertyList::toData(sample(), Format::Xml).startsWith("<?xml"));
}

TEST_F(PropertyListTest, FilesAreReadInEitherFormat)
{
    const QString xml = homePath() + "/a.plist";
    // Nothing here makes the folder "sub", so write has to create it.
    const QString bin = homePath() + "/sub/b.plist";
    ASSERT_TRUE(PropertyList::write(xml, sample(), Format::Xml));
    ASSERT_TRUE(PropertyList::write(bin, sample(), Format::Binary));
    bool ok = false;
    EXPECT_EQ(PropertyList::read(xml, &ok).toMap(), sample());
    EXPECT_TRUE(ok);
    EXPECT_EQ(PropertyList::read(bin, &ok).toMap(), sample());
    EXPECT_TRUE(ok);
    // ok is still true from the read before, so the missing file must actively set it to false.
    PropertyList::read(homePath() + "/missing.plist", &ok);
    EXPECT_FALSE(ok);
}

TEST_F(PropertyListTest, DictionaryEntriesKeepTheOrderOfTheFile)
{
    // Keys out of sorted order, as a hand-written table lists them.
    const QString path = homePath() + "/order.plist";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
               "<key>[#微笑]</key><string>[1]</string><key>b</key><integer>2</integer>"
               "<key>a</key><dict><key>z</key><string>深</string></dict><key>[#大笑]</key><string>[2]</string>"
               "</dict></plist>");
    file.close();
    bool ok = false;
    // Entries come as a list of pairs; a QVariantMap would sort them by key and lose the order
    // under test.
    const PropertyList::DictionaryEntries entries = PropertyList::readDictionaryEntries(path, &ok);
    EXPECT_TRUE(ok);
    const PropertyList::DictionaryEntries expected{{"[#微笑]", QString("[1]")},
                                                   {"b", qint64(2)},
                                                   {"a", QVariantMap{{"z", QString("深")}}},
                                                   {"[#大笑]", QString("[2]")}};
    EXPECT_EQ(entries, expected);
    // The same file written in binary by us reads in key order (a map was
    // written), so the order really comes from the file.
    ASSERT_TRUE(PropertyList::write(homePath() + "/bin.plist", PropertyList::read(path), Format::Binary));
    // In key order "[" comes before "a" and "b", and 大 (U+5927) before 微 (U+5FAE), so the entry
    // that stood last in the XML file is now first.
    EXPECT_EQ(PropertyList::readDictionaryEntries(homePath() + "/bin.plist", &ok).first().first, QString("[#大笑]"));

    // Not a dictionary, missing or damaged: nothing, and ok is false.
    ASSERT_TRUE(PropertyList::write(homePath() + "/list.plist", QVariantList{QString("x")}));
    for (const QString& bad : {homePath() + "/list.plist", homePath() + "/missing.plist"}) {
        // Set again in each round, so a call that leaves ok alone is caught.
        ok = true;
        EXPECT_TRUE(PropertyList::readDictionaryEntries(bad, &ok).isEmpty());
        EXPECT_FALSE(ok);
    }
}

namespace {

// A binary list of the given objects (object 0 is the top), with 4-byte
// offsets and references.
QByteArray binaryList(const QList<QByteArray>& objects)
{
    // Writes the lowest byte last and shifts as it goes: 258 becomes 00 00 01 02.
    auto be32 = [](quint32 v) {
        QByteArray out(4, '\0');
        for (int i = 3; i >= 0; --i, v >>= 8)
            out[i] = char(v & 0xff);
        return out;
    };
    QByteArray data("bplist00");
    QList<quint32> offsets;
    for (const QByteArray& o : objects) {
        // Offsets count from the start of the file, so the first object is at 8, just after the
        // header. Two arrays of 5 bytes and a 1-byte value sit at 8, 13 and 18; the offset table
        // then starts at 19 and the whole is 19 + 12 + 32 = 63 bytes.
        offsets << quint32(data.size());
        data += o;
    }
    const quint32 table = quint32(data.size());
    for (quint32 o : offsets)
        data += be32(o);
    // The fixed 32-byte end of a binary list. The two 4s are the byte widths of offsets and
    // references. The count and the table's position are 8-byte fields, of which only the lower
    // half is filled; the index of the top object stays zero, which makes object 0 the top.
    QByteArray trailer(32, '\0');
    trailer[6] = 4;
    trailer[7] = 4;
    trailer.replace(12, 4, be32(quint32(objects.size())));
    trailer.replace(28, 4, be32(table));
    return data + trailer;
}

// A reference to an object by its index, highest byte first. It has to be 4 bytes long to agree
// with the width given in the trailer of binaryList.
QByteArray ref(quint32 object)
{
    return QByteArray(1, char((object >> 24) & 0xff)) + char((object >> 16) & 0xff) + char((object >> 8) & 0xff)
           + char(object & 0xff);
}

} // namespace

TEST_F(PropertyListTest, GarbageGivesNilNotACrash)
{
    // Kept as an array so that sizeof knows the full length; a length found by searching for the
    // end would stop at the first NUL inside the string.
    static const char kNulInString[] = "<plist><dict><key>a</key><string>2\0\0.5</string></dict></plist>";
    // Arrays nested 5000 deep, each holding the next.
    QList<QByteArray> chain;
    // Object i is an array of one element pointing to object i + 1, so object 4999 points to the
    // plain value appended after the loop as object 5000. Each reference is valid; only the depth
    // is extreme.
    for (quint32 i = 0; i < 5000; ++i)
        chain << QByteArray("\xA1") + ref(i + 1);
    chain << QByteArray("\x08");
    // A dictionary whose key is a two-byte text holding a NUL character.
    const QByteArray nulKey =
        binaryList({QByteArray("\xD1") + ref(1) + ref(2), QByteArray("\x62\x4e\x2d\x00\x00", 5), QByteArray("\x09")});
    // An array that holds itself.
    const QByteArray cycle = binaryList({QByteArray("\xA1") + ref(0)});

    // fromRawData does not copy, which is fine here because the array behind it is static. The
    // 100000 open tags do for XML what the chain does for binary: they test nesting that a
    // recursive reader could pay for with its stack.
    const QByteArray refused[] = {
        "",
        "not a plist",
        "<?xml version=\"1.0\"?><plist><dict><key>a</key>",
        QByteArray::fromRawData(kNulInString, sizeof(kNulInString) - 1),
        "bplist00",
        QByteArray("bplist00\xff\xff\xff\xff\xff\xff\xff\xff", 16),
        QByteArray("<plist>") + QByteArray("<array>").repeated(100000),
        binaryList(chain),
        nulKey,
        cycle,
    };
    for (const QByteArray& input : refused) {
        bool ok = true;
        // The message is cut to 40 bytes, since some of these inputs run to hundreds of thousands.
        EXPECT_FALSE(PropertyList::fromData(input, &ok).isValid()) << input.left(40).toStdString();
        EXPECT_FALSE(ok);
    }
    // The same shapes within bounds are read.
    EXPECT_EQ(PropertyList::fromData(
                  binaryList({QByteArray("\xA1") + ref(1), QByteArray("\xA1") + ref(2), QByteArray("\x09")}))
                  .toList(),
              (QVariantList{QVariantList{true}}));
    // The same bytes as nulKey but for the last character, 41 instead of 00. That this one reads
    // as "中A" shows that the NUL alone caused the refusal.
    EXPECT_EQ(PropertyList::fromData(binaryList({QByteArray("\xD1") + ref(1) + ref(2),
                                                 QByteArray("\x62\x4e\x2d\x00\x41", 5), QByteArray("\x09")}))
                  .toMap(),
              (QVariantMap{{QString("中A"), true}}));
}

TEST_F(PropertyListTest, ValuesWithoutAPropertyListFormAreRefusedWhole)
{
    // This file exists before the bad writes, so the last check can tell a refused write from one
    // that emptied or replaced it.
    const QString path = homePath() + "/keep.plist";
    ASSERT_TRUE(PropertyList::write(path, QVariantMap{{"a", 1}}));
    // A bad value or key deep inside refuses the whole list; no part of it is written. The lengths
    // 8 and 2 are given because fromUtf8 would otherwise stop at the NUL and make a harmless
    // string.
    for (const QVariant& bad :
         {QVariant(), plat::nullValue(), QVariant(QVariantMap{{"x", plat::nullValue()}}),
          QVariant(QString::fromUtf8("cut\0here", 8)), QVariant(QVariantMap{{QString::fromUtf8("k\0", 2), 1}}),
          QVariant(QVariantList{1, QVariant()}), QVariant::fromValue(QPoint(1, 2))}) {
        EXPECT_TRUE(PropertyList::toData(bad).isEmpty());
        EXPECT_FALSE(PropertyList::write(path, bad));
    }
    // Written as an int, read back as a qint64.
    EXPECT_EQ(PropertyList::read(path).toMap(), (QVariantMap{{"a", qint64(1)}}));
}

TEST_F(PropertyListTest, OutputIsReadByAnIndependentReader)
{
    const QString xml = homePath() + "/x.plist";
    const QString bin = homePath() + "/b.plist";
    ASSERT_TRUE(PropertyList::write(xml, sample(), Format::Xml));
    ASSERT_TRUE(PropertyList::write(bin, sample(), Format::Binary));
    // JSON has no bytes or dates, so the program turns them into hex and formatted text first. It
    // prints one array with an element for each file, the XML one first.
    const QString dump = R"(
import plistlib, json, sys, datetime
def plain(v):
    if isinstance(v, dict): return {k: plain(x) for k, x in v.items()}
    if isinstance(v, list): return [plain(x) for x in v]
    if isinstance(v, bytes): return v.hex()
    if isinstance(v, datetime.datetime): return v.strftime('%Y-%m-%dT%H:%M:%S')
    return v
print(json.dumps([plain(plistlib.load(open(p, 'rb'))) for p in sys.argv[1:]]))
)";
    const std::optional<QByteArray> run = python(dump, {xml, bin});
    if (!run)
        GTEST_SKIP() << "python3 not available";
    const QByteArray out = *run;
    const QJsonDocument doc = QJsonDocument::fromJson(out);
    // If the program failed, the output is its error text, which is not JSON; the check stops here
    // and shows it.
    ASSERT_TRUE(doc.isArray()) << out.toStdString();
    // Both files must give the same values, so one set of checks serves for the XML and the binary
    // element.
    for (const auto& entry : doc.array()) {
        const QJsonObject o = entry.toObject();
        EXPECT_EQ(o["name"].toString(), QString("家校 O'Neil's 50% 😀"));
        EXPECT_EQ(o["count"].toInteger(), 42);
        EXPECT_EQ(o["negative"].toInteger(), -7);
        EXPECT_EQ(o["ratio"].toDouble(), 1.25);
        EXPECT_EQ(o["flag"].toBool(), true);
        EXPECT_EQ(o["when"].toString(), "2014-05-06T07:08:09");
        EXPECT_EQ(o["bytes"].toString(), "0001feff");
        EXPECT_EQ(o["nested"].toObject()["list"].toArray().at(1).toString(), QString("二"));
    }
}

TEST_F(PropertyListTest, ReadsWhatAnIndependentWriterMade)
{
    const QString path = homePath() + "/py.plist";
    // The values are ones whose binary form could differ between writers: a negative integer, a
    // fraction with no exact double, a date without a zone, and an empty dictionary inside a list.
    const QString make = R"(
import plistlib, sys, datetime
v = {'t': '作业', 'n': -3, 'r': 0.1, 'd': datetime.datetime(2020, 1, 2, 3, 4, 5), 'b': b'ab', 'l': [True, {}]}
plistlib.dump(v, open(sys.argv[1], 'wb'), fmt=plistlib.FMT_BINARY)
)";
    const std::optional<QByteArray> run = python(make, {path});
    if (!run)
        GTEST_SKIP() << "python3 not available";
    // The program prints nothing when it succeeds, so any output is an error text.
    ASSERT_TRUE(run->isEmpty()) << run->toStdString();
    bool ok = false;
    const QVariantMap v = PropertyList::read(path, &ok).toMap();
    ASSERT_TRUE(ok);
    EXPECT_EQ(v["t"].toString(), QString("作业"));
    EXPECT_EQ(v["n"].toLongLong(), -3);
    EXPECT_DOUBLE_EQ(v["r"].toDouble(), 0.1);
    // The Python date carries no zone; it is stored as UTC and has to be read as such, whatever
    // the machine's own zone.
    EXPECT_EQ(v["d"].toDateTime(), QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC));
    EXPECT_EQ(v["b"].toByteArray(), "ab");
    EXPECT_EQ(v["l"].toList(), (QVariantList{true, QVariantMap{}}));
}

// On a full disk the write fails, says so, and the file keeps what it held
// (no empty file in its place, no temporary file left beside it).
TEST_F(PropertyListTest, FullDiskKeepsTheOldFileAndReportsFailure)
{
    const QString path = homePath() + "/Library/kept.plist";
    ASSERT_TRUE(PropertyList::write(path, sample()));
    {
        // The disk counts as full only inside this block, so the reads and the listing below run
        // under normal conditions.
        testsupport::FullDisk full;
        EXPECT_FALSE(PropertyList::write(path, QVariantMap{{"a", 1}}));
        EXPECT_FALSE(PropertyList::write(path, QVariantMap{{"b", 2}}, Format::Xml));
    }
    // The content must still be the full sample: neither of the two small maps may have replaced
    // it, nor any part of it been cut off.
    EXPECT_EQ(PropertyList::read(path).toMap(), sample());
    EXPECT_EQ(QDir(homePath() + "/Library").entryList(QDir::Files), QStringList{"kept.plist"});
}

/*
 * Pins how loosely typed values are turned into numbers, booleans and text, and how format strings
 * are filled from them. Most tests are tables or lists of an input with its exact result, covering
 * absent values, explicit nulls, text with trailing characters and numbers out of range. Absent
 * (nil) and null are kept apart throughout: conversions to numbers treat them alike, but
 * descriptions and the isNil and isNull checks do not.
 */
#include "platform/foundation/Values.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <limits>

using namespace plat;

namespace {
// Goes through Qt's JSON parser so that the values carry the types of a real reply. Text that is
// not a JSON object gives an empty map.
QVariantMap parsedJson(const char* json)
{
    return QJsonDocument::fromJson(json).object().toVariantMap();
}
} // namespace

TEST(ValuesTest, IntValueReadsLeadingIntegerOfTextsAndTruncatesNumbers)
{
    // Text is read as optional white space, a sign and digits, stopping at the first other
    // character: " -3x" gives -3 and "1.9" gives 1. Without digits the result is 0, and values
    // beyond the range of int stop at its limits.
    const struct {
        QVariant value;
        int expected;
    } cases[] = {
        {QString("12abc"), 12},
        {QString("abc"), 0},
        {QString(" -3x"), -3},
        {QString("1.9"), 1},
        {QString("+7"), 7},
        {QString("\t 42 "), 42},
        {QString(""), 0},
        {QString("-"), 0},
        {QString("99999999999"), std::numeric_limits<int>::max()},
        {QString("-99999999999"), std::numeric_limits<int>::min()},
        {1.9, 1},
        {-1.9, -1},
        {qint64(5), 5},
        {true, 1},
        {QVariant(), 0},
        {nullValue(), 0},
        {QVariantMap{{"a", 1}}, 0},
        {1e20, std::numeric_limits<int>::max()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(intValue(c.value), c.expected) << description(c.value).toStdString();
}

TEST(ValuesTest, LongLongAndDoubleValues)
{
    // This number is 2^53 + 1, which a double cannot hold. Reading it by way of a double would
    // give a last digit of 2.
    EXPECT_EQ(longLongValue(QString("9007199254740993xyz")), 9007199254740993LL);
    EXPECT_EQ(longLongValue(QString("99999999999999999999")), std::numeric_limits<qint64>::max());
    EXPECT_EQ(longLongValue(QString("-9223372036854775808")), std::numeric_limits<qint64>::min());
    EXPECT_EQ(longLongValue(12.7), 12);
    // The longest valid number counts: "1.5e2" is read as 150 and "kg" is ignored, while the "e"
    // of "3e" has no digits and is dropped.
    EXPECT_DOUBLE_EQ(doubleValue(QString(" 1.5e2kg")), 150.0);
    EXPECT_DOUBLE_EQ(doubleValue(QString("-.5")), -0.5);
    EXPECT_DOUBLE_EQ(doubleValue(QString("3e")), 3.0);
    EXPECT_DOUBLE_EQ(doubleValue(QString("x3")), 0.0);
    EXPECT_DOUBLE_EQ(doubleValue(qint64(4)), 4.0);
    EXPECT_DOUBLE_EQ(doubleValue(QVariant()), 0.0);
}

TEST(ValuesTest, BoolValueOfTextsFollowsThePlatformRule)
{
    // White space, a sign and leading zeros are passed over, and the next character decides: Y, T
    // in either case or a digit from 1 to 9 means true. So " 007" is true and "000" is false.
    const struct {
        const char* text;
        bool expected;
    } cases[] = {
        {"YES", true}, {"y", true},      {"true", true}, {"T", true},    {"1", true}, {" 007", true}, {"-0009", true},
        {"NO", false}, {"false", false}, {"0", false},   {"000", false}, {"", false}, {"abc", false}, {"  +0", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(boolValue(QString(c.text)), c.expected) << c.text;
    // Numbers are compared with zero and not truncated first, or 0.5 would be false.
    EXPECT_TRUE(boolValue(0.5));
    EXPECT_FALSE(boolValue(qint64(0)));
    EXPECT_FALSE(boolValue(QVariant()));
    EXPECT_FALSE(boolValue(nullValue()));
}

TEST(ValuesTest, DescriptionAndStringValue)
{
    EXPECT_EQ(description(QVariant()), "(null)");
    EXPECT_EQ(description(nullValue()), "<null>");
    EXPECT_EQ(description(1), "1");
    EXPECT_EQ(description(1.5), "1.5");
    EXPECT_EQ(description(12.7), "12.7");
    EXPECT_EQ(description(2.0), "2");
    EXPECT_EQ(description(true), "1");
    EXPECT_EQ(description(QString("作业")), "作业");
    // For display, nil and null both become empty text, where description() gives visible markers.
    EXPECT_EQ(stringValue(QVariant()), "");
    EXPECT_EQ(stringValue(nullValue()), "");
    EXPECT_EQ(stringValue(qint64(5)), "5");
    EXPECT_EQ(stringValue(QString("x")), "x");

    const QVariantMap map{{"id", 12}, {"name", "a b"}, {"list", QVariantList{1, "作"}}};
    // Inside a collection, text with a space is quoted and non-ASCII characters are escaped,
    // though the same kind of text on its own is left as it is. Keys come in sorted order.
    EXPECT_EQ(description(map), "{\n"
                                "    id = 12;\n"
                                "    list =     (\n"
                                "        1,\n"
                                "        \"\\U4f5c\"\n"
                                "    );\n"
                                "    name = \"a b\";\n"
                                "}");
}

TEST(ValuesTest, CollectionDescriberCanBeReplaced)
{
    setCollectionDescriber([](const QVariant&) { return QStringLiteral("custom"); });
    EXPECT_EQ(description(QVariantList{1}), "custom");
    EXPECT_EQ(format("%@", {QVariantMap{{"a", 1}}}), "custom");
    EXPECT_EQ(description(3), "3");
    // The describer is shared by the whole process, so it is reset here, or later tests would get
    // "custom". An empty function brings back the built-in form.
    setCollectionDescriber({});
    EXPECT_EQ(description(QVariantList{}), "(\n)");
}

TEST(ValuesTest, JsonRepliesReadLooselyAndCompareWithoutConversion)
{
    const QVariantMap reply = parsedJson(R"({"result": 1, "code": "1001", "num": 1001, "gone": null})");
    EXPECT_EQ(intValue(valueForKey(reply, "result")), 1);
    EXPECT_TRUE(isEqualWithoutConversion(valueForKey(reply, "code"), "1001"));
    // The number 1001 and the text "1001" differ here, although stringValue() makes them equal. A
    // missing key does not equal empty text either.
    EXPECT_FALSE(isEqualWithoutConversion(valueForKey(reply, "num"), "1001"));
    EXPECT_FALSE(isEqualWithoutConversion(valueForKey(reply, "missing"), ""));
    EXPECT_TRUE(isNull(valueForKey(reply, "gone")));
    EXPECT_FALSE(isNil(valueForKey(reply, "gone")));
    EXPECT_TRUE(isNil(valueForKey(reply, "missing")));
    EXPECT_FALSE(isNull(valueForKey(reply, "missing")));
    // Asking something that is not a map for a key gives nil instead of failing.
    EXPECT_TRUE(isNil(valueForKey(QVariant(QString("not a map")), "code")));
    EXPECT_EQ(stringValue(valueForKey(reply, "num")), "1001");
}

TEST(ValuesTest, FormatFillsObjectsAndNumbers)
{
    // Arguments are converted to fit their placeholder: "12abc" for %d gives 12 and -1 for %u
    // gives 4294967295. A missing argument prints as (null) or 0, and an unknown placeholder or a
    // lone % stays as written. "1.005" gives 1.00 because the nearest double lies just below it.
    const struct {
        const char* fmt;
        QVariantList args;
        const char* expected;
    } cases[] = {
        {"%@/uploadFile/%@/%@", {"/docs", 7, "a"}, "/docs/uploadFile/7/a"},
        {"u/m/%@%@/%@%@", {"1023", "_5", "u", 9}, "u/m/1023_5/u9"},
        {"%d-%lld-%i", {"12abc", qint64(1) << 40, 3.9}, "12-1099511627776-3"},
        {"%02d:%02d", {5, 7}, "05:07"},
        {"%.2f%%", {QString("1.005")}, "1.00%"},
        {"%@ and %@", {"x"}, "x and (null)"},
        {"%d", {}, "0"},
        {"%x %X %u", {255, 255, -1}, "ff FF 4294967295"},
        {"[%-4s][%4@]", {"ab", "cd"}, "[ab  ][  cd]"},
        {"100%", {}, "100%"},
        {"%q", {}, "%q"},
        {"%@", {"%@%d%s"}, "%@%d%s"},
    };
    // The last case shows that inserted text is not scanned again: an argument of "%@%d%s" comes
    // out unchanged.
    for (const auto& c : cases)
        EXPECT_EQ(format(c.fmt, c.args), QString::fromUtf8(c.expected)) << c.fmt;
}

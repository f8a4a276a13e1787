/*
 * Checks the table that gives a Chinese character its pinyin initial, the sort keys built from it,
 * and the sorting of lists by those keys. Each layer rests on the one before: a wrong table letter
 * changes a key, and with it the place of a name in the list.
 */
#include "app/base/ChineseString.h"
#include "app/base/PinyinInitial.h"
#include "app/base/globinfo.h"

#include <gtest/gtest.h>

#include <set>

namespace {
// paixu gets the name through a function, so any element type will do; this is the smallest one.
struct Person {
    QString name;
};
QStringList namesOf(const QList<Person>& people)
{
    QStringList names;
    for (const Person& p : people)
        names.append(p.name);
    return names;
}
QList<Person> sorted(const QStringList& names)
{
    QList<Person> people;
    for (const QString& n : names)
        people.append(Person{n});
    return globinfo::paixu(people, [](const Person& p) { return p.name; });
}
} // namespace

TEST(PinyinTest, InitialsOfCommonSurnamesAndTheTableEdges)
{
    // The initials every reader of Chinese knows for the common surnames
    // (those whose surname reading is also the character's usual one).
    const char16_t* surnames =
        u"张王李赵刘陈杨黄周吴徐孙胡朱高林何郭马罗梁宋郑谢韩唐冯于董程曹袁邓许傅沈彭吕苏卢蒋蔡贾丁魏薛叶余潘杜戴夏钟汪田任姜范方石姚谭廖邹熊金陆郝孔白崔康毛邱秦江史顾侯邵孟龙万段雷钱汤尹黎易常武乔贺赖龚文";
    const char* initials =
        "zwlzlcyhzwxshzglhgmllszxhtfydccydxfsplsljcjdwxyypddxzwtrjffsytlzxjlhkbckmqqjsghsmlwdlqtylycwqhlgw";
    // The loop below stops at the end of the initials, so a shorter surname text would be read
    // past its end.
    ASSERT_EQ(std::char_traits<char16_t>::length(surnames), std::strlen(initials));
    for (size_t i = 0; initials[i]; ++i)
        EXPECT_EQ(pinyinInitialOfCharacter(surnames[i]), initials[i]) << QString(QChar(surnames[i])).toStdString();

    EXPECT_EQ(pinyinInitialOfCharacter(0x4E00), 'y'); // 一
    // 0x9FA5 - 0x4E00 = 20901, the last index of the 20902 entries.
    EXPECT_EQ(pinyinInitialOfCharacter(0x9FA5), kPinyinInitialTable[kPinyinInitialTableSize - 1]);
    EXPECT_EQ(pinyinInitialOfCharacter(0x9FA6), char(0xA6)); // outside: its low byte
    EXPECT_EQ(pinyinInitialOfCharacter(u'L'), 'L');
    EXPECT_EQ(pinyinInitialOfCharacter(u'7'), '7');
    // Also outside the table, and its low byte is zero.
    EXPECT_EQ(pinyinInitialOfCharacter(0x3000), char(0x00));
}

TEST(PinyinTest, TableHoldsOnlyInitialsThatPinyinHas)
{
    EXPECT_EQ(kPinyinInitialTableSize, 20902);
    // One terminator follows the counted entries.
    EXPECT_EQ(kPinyinInitialTable[kPinyinInitialTableSize], '\0');
    std::set<char> letters(kPinyinInitialTable, kPinyinInitialTable + kPinyinInitialTableSize);
    for (char c : letters)
        EXPECT_TRUE(c >= 'a' && c <= 'z') << int(c);
    // No pinyin syllable starts with i, u or v.
    EXPECT_EQ(letters.count('i') + letters.count('u') + letters.count('v'), 0u);
}

TEST(PinyinTest, KeysHaveOneUpperCaseInitialPerCodeUnit)
{
    EXPECT_EQ(ChineseString::pinYinKeyOf(QString::fromUtf8("张伟")), "ZW");
    // Latin letters are raised to upper case and the space stays, so the key is as long as the
    // name.
    EXPECT_EQ(ChineseString::pinYinKeyOf(QString::fromUtf8("Li 李")), "LI L");
    EXPECT_EQ(ChineseString::pinYinKeyOf(QString::fromUtf8("a1")), "A1");
}

TEST(PinyinTest, NamesSortByTheirInitialsKeepingTiesInOrder)
{
    // The keys in the first row sort as empty, ALICE, CL, LS, WW, ZS. In the second row both Zhang
    // names have the key ZS, so only a stable sort keeps them in input order.
    struct Case {
        const char* what;
        QStringList input;
        QStringList expected;
    } cases[] = {
        {"mixed", {"王五", "李四", "张三", "Alice", "", "陈六"}, {"", "Alice", "陈六", "李四", "王五", "张三"}},
        {"equal keys keep their order", {"张山", "王五", "张三"}, {"王五", "张山", "张三"}},
        {"empty list", {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(namesOf(sorted(c.input)), c.expected) << c.what;

    // The input is left as it was.
    const QList<Person> input{{"张三"}, {"李四"}};
    globinfo::paixu(input, [](const Person& p) { return p.name; });
    EXPECT_EQ(namesOf(input), QStringList({"张三", "李四"}));
}

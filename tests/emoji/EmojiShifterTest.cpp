/*
 * Checks the conversion from text codes such as [#微笑] to image codes such as [1], for one code and
 * for whole texts, and the removal of system emoji. Lookups go to the topic table held by the
 * shared manager and then to the built-in festival table, so tests that need known entries replace
 * the topic table first. The last test keeps the bundle's tables and checks that their codes have
 * pictures.
 */
#include "tests/emoji/EmojiTestSupport.h"

#include "emoji/EmojiShifterUtil.h"
#include "emoji/InputContentInChatViewManger.h"

#include "platform/ui/Image.h"

#include <QRegularExpression>

namespace {

class EmojiShifterTest : public EmojiTest {
protected:
    // Overwrites the table in the shared manager, so it stays in force until the next test's SetUp
    // loads the bundle's table again.
    void useTopicTable(const EmojiTable::Entries& entries)
    {
        InputContentInChatViewManger::sharedInstance().setGlobal_TopicEmoji(EmojiTable(entries));
    }
};

} // namespace

TEST_F(EmojiShifterTest, FestivalCodesConvertWithoutATableAndTheTableWinsOverThem)
{
    useTopicTable({});
    const EmojiTable& festival = EmojiShifterUtil::festivalTable();
    ASSERT_EQ(festival.size(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(EmojiShifterUtil::getOrginal(festival.keys().at(i)), QStringLiteral("[%1]").arg(57 + i));
    EXPECT_EQ(festival.keys().first(), QStringLiteral("[#节日好]"));
    EXPECT_EQ(EmojiShifterUtil::getOrginal(QStringLiteral("[#谢谢]")), QStringLiteral("[66]"));
    // The topic table is empty here and the code is not a festival one, so the answer is a null
    // string, not merely an empty one.
    EXPECT_TRUE(EmojiShifterUtil::getOrginal(QStringLiteral("[#微笑]")).isNull());

    // One festival code is redefined: [#谢谢] now gives [12] instead of [66], while [#节日好], absent
    // from this table, still falls back to [57].
    useTopicTable({{"[#谢谢]", "[12]"}, {"(#微笑)", "[1]"}});
    EXPECT_EQ(EmojiShifterUtil::getOrginal(QStringLiteral("[#谢谢]")), QStringLiteral("[12]"));
    EXPECT_EQ(EmojiShifterUtil::getOrginal(QStringLiteral("[#节日好]")), QStringLiteral("[57]"));
}

TEST_F(EmojiShifterTest, DisplayConversionReplacesKnownCodesOnly)
{
    // The brackets are part of the key, so (#大笑) converts and [#大笑] does not. In the nested case
    // only the inner code matches, and the result is not converted again.
    useTopicTable({{"[#微笑]", "[1]"}, {"(#大笑)", "[2]"}, {"[#]", "[3]"}});
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"ab[#谢谢]cd", "ab[66]cd"},
        {"[#微笑]好[#微笑]", "[1]好[1]"},                 // every occurrence
        {"(#大笑)与[#大笑]", "[2]与[#大笑]"},             // each form is its own key
        {"[#无此]和(#无此)留下", "[#无此]和(#无此)留下"}, // unknown codes stay as typed
        {"空[#]名", "空[3]名"},                           // an empty name matches the pattern
        {"[#微笑[#微笑]]", "[#微笑[1]]"},
        {"没有表情", "没有表情"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EmojiShifterUtil::convertTextCodes(QString::fromUtf8(c.text)), QString::fromUtf8(c.shown)) << c.text;
}

TEST_F(EmojiShifterTest, SurrogateRemovalDropsSystemEmojiAndKeepsTheRest)
{
    // The emoji 😀 takes two surrogate units in UTF-16 and goes; ☺ and U+FFFC are single units and
    // stay, whatever the method's name suggests.
    EXPECT_EQ(EmojiShifterUtil::getStringAfterDeleteOBJECT_REPLACEMENT_CHAR(QStringLiteral("a😀b")),
              QStringLiteral("ab"));
    EXPECT_EQ(EmojiShifterUtil::getStringAfterDeleteOBJECT_REPLACEMENT_CHAR(QStringLiteral("家\uFFFC校☺")),
              QStringLiteral("家\uFFFC校☺"));
    // QString compares null and empty as equal, so this accepts either.
    EXPECT_EQ(EmojiShifterUtil::getStringAfterDeleteOBJECT_REPLACEMENT_CHAR(QString()), QString());
}

// The key pattern needs the Unicode option because \w otherwise matches ASCII only and would
// reject Chinese names.
TEST_F(EmojiShifterTest, EveryImageCodeOfTheTablesHasItsPicture)
{
    const auto& tables = InputContentInChatViewManger::sharedInstance();
    ASSERT_GE(tables.Global_TopicEmoji().size(), 47);
    QStringList codes = tables.Global_TopicEmoji().values() + tables.Global_WebEmoji().values()
                        + EmojiShifterUtil::festivalTable().values();
    for (const QString& code : codes) {
        const QPixmap picture = plat::Image::named(code);
        EXPECT_FALSE(picture.isNull()) << code.toStdString();
        EXPECT_EQ(picture.devicePixelRatio(), 2.0) << code.toStdString();
    }
    // The text codes of the topic table are all of the bracket form.
    for (const QString& key : tables.Global_TopicEmoji().keys())
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\[#\\w+\\]$"), QRegularExpression::UseUnicodePropertiesOption)
                        .match(key)
                        .hasMatch())
            << key.toStdString();
}

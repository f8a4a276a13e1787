/*
 * Checks helpers that cut texts at a character and helpers that measure them. The measuring tests
 * take their expected values from QFontMetricsF or from a second measurement with the same font,
 * so they hold for whichever font the system supplies. The lookup for emoji codes is shared by the
 * process, so the fixture clears it after each test.
 */
#include "app/base/FontSizeUtil.h"
#include "app/base/NSString_string.h"

#include "platform/ui/Font.h"

#include <QFontMetricsF>
#include <gtest/gtest.h>

TEST(TextUtilitiesTest, SplitsAtASeparator)
{
    // One empty piece at the end is dropped, so "a/b/" gives two pieces and "/" gives one. Empty
    // pieces at the start or in the middle stay, and an empty text still gives one piece.
    struct Case {
        QString text;
        QStringList pieces;
    } cases[] = {
        {"a/b/c", {"a", "b", "c"}}, {"a/b/", {"a", "b"}}, {"/a", {"", "a"}}, {"a//b", {"a", "", "b"}},
        {"abc", {"abc"}},           {"", {""}},           {"/", {""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NSString_string::seperateByCharacter(c.text, '/'), c.pieces) << c.text.toStdString();
}

TEST(TextUtilitiesTest, FindsAndCutsAtTheFirstOccurrence)
{
    EXPECT_EQ(NSString_string::substringToFirstAppearanceOf("12:34", ':'), "12");
    // A null result means that the character was not found; an empty one that is not null means
    // that it stood first.
    EXPECT_TRUE(NSString_string::substringToFirstAppearanceOf("1234", ':').isNull());
    const QString empty = NSString_string::substringToFirstAppearanceOf(":34", ':');
    EXPECT_TRUE(empty.isEmpty() && !empty.isNull());

    EXPECT_EQ(NSString_string::findFirstAppearanceOf("a:b:c", ':', 0), 1);
    EXPECT_EQ(NSString_string::findFirstAppearanceOf("a:b:c", ':', 2), 3);
    // The last colon is at 3, so a search from 4 finds nothing. The length 5, 99 and -1 are no
    // valid starts and give NotFound too.
    for (qsizetype from : {4, 5, 99, -1})
        EXPECT_EQ(NSString_string::findFirstAppearanceOf("a:b:c", ':', from), NSString_string::NotFound) << from;
}

class FontSizeUtilTest : public ::testing::Test {
protected:
    void TearDown() override { FontSizeUtil::setEmojiCodeLookup({}); }
    QFont font = plat::Font::systemFont(15);
};

TEST_F(FontSizeUtilTest, MeasuresWithTheFontsMetricsAndWraps)
{
    const QFontMetricsF metrics(font);
    const QSizeF one = FontSizeUtil::sizeOfString(QString::fromUtf8("你好"), font, 320);
    EXPECT_NEAR(one.width(), metrics.horizontalAdvance(QString::fromUtf8("你好")), 0.5);
    EXPECT_NEAR(one.height(), metrics.height() + metrics.leading(), 0.5);

    // A text three times as wide as the line wraps onto (at least) three lines.
    const QString longText = QString::fromUtf8("家校互动").repeated(20);
    // The added 1 outweighs what qint32 cuts off, so the line is a little over a third of the
    // text; two lines cannot hold it.
    const qreal width = metrics.horizontalAdvance(longText) / 3 + 1;
    const QSizeF wrapped = FontSizeUtil::sizeOfString(longText, font, qint32(width));
    EXPECT_LE(wrapped.width(), width);
    EXPECT_GE(wrapped.height(), 3 * metrics.height());

    // Line breaks start new lines; the screen-wide form uses 320 points.
    EXPECT_GT(FontSizeUtil::sizeOfString("a\nb", font).height(), FontSizeUtil::sizeOfString("ab", font).height());
    EXPECT_LE(FontSizeUtil::sizeOfString(longText, font).width(), 320);
    // An empty text measures zero in both directions, not the height of one line.
    EXPECT_EQ(FontSizeUtil::sizeOfString("", font), QSizeF(0, 0));
}

TEST_F(FontSizeUtilTest, KnownEmojiCodesCountAsTwoDigits)
{
    FontSizeUtil::setEmojiCodeLookup(
        [](const QString& code) { return code == QString::fromUtf8("[#微笑]") || code == "(#ok)"; });
    // Each known code becomes "12", also when two follow each other, and the unknown [#nothing]
    // stays as text.
    EXPECT_EQ(FontSizeUtil::withEmojiCodesAsDigits(QString::fromUtf8("a[#微笑]b(#ok)[#微笑][#nothing]")),
              "a12b1212[#nothing]");
    EXPECT_EQ(FontSizeUtil::sizeOfString(QString::fromUtf8("hi [#微笑]"), font, 200),
              FontSizeUtil::sizeOfString("hi 12", font, 200));
    // An unknown code is measured at its full length, so it is wider than two digits.
    EXPECT_GT(FontSizeUtil::sizeOfString("[#nothing]", font, 200).width(),
              FontSizeUtil::sizeOfString("12", font, 200).width());
    // The screen-wide form measures codes as they are.
    EXPECT_NE(FontSizeUtil::sizeOfString(QString::fromUtf8("[#微笑]"), font), FontSizeUtil::sizeOfString("12", font));
}

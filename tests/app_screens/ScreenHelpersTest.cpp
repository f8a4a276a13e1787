// Helpers of the screens: text-view heights, frame parts, the lower-case MD5.
#include "app/base/FontSizeUtil.h"
#include "app/screens/FAUtil.h"
#include "app/screens/UIView_Extension.h"
#include "tests/support/OpensslTool.h"

#include "platform/ui/Font.h"
#include "platform/ui/TextView.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>

TEST(ScreenHelpersTest, Md5InLowerCase)
{
    // The text mixes Chinese and ASCII characters, so its digest depends on the encoding.
    // Comparing with OpenSSL over the same UTF-8 bytes ties the helper to UTF-8.
    const QString password = QString::fromUtf8("密码 Pass1");
    EXPECT_EQ(FAUtil::md5ForString(password), QString::fromLatin1(testsupport::opensslMd5Hex(password.toUtf8())));
    EXPECT_EQ(FAUtil::md5ForString("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // isNull is stricter than isEmpty: empty input has to give a null string, not the digest of
    // zero bytes.
    EXPECT_TRUE(FAUtil::md5ForString("").isNull());
}

TEST(ScreenHelpersTest, TextViewContentHeightAddsItsLines)
{
    const QFont font = plat::Font::systemFont(15);
    plat::TextView view(QRect(0, 0, 216, 100), nullptr);
    view.setFont(font);
    // One line is measured in the view's own font, so the expected heights follow the font instead
    // of fixed pixel numbers.
    const qreal line = FontSizeUtil::boundingSize("x", font, 200, false).height();
    view.setText("one");
    EXPECT_EQ(FAUtil::contentHeightOfTextView(&view), std::lround(16 + line));
    view.setText(QString::fromUtf8("第一行\n第二行\n第三行"));
    // Two newlines make three lines. The sum is rounded once at the end, not line by line.
    EXPECT_EQ(FAUtil::contentHeightOfTextView(&view), std::lround(16 + 3 * line));
    // A line wider than the view wraps and counts as more than one.
    view.setText(QString::fromUtf8("很长的一行").repeated(20));
    EXPECT_GT(FAUtil::contentHeightOfTextView(&view), std::lround(16 + 3 * line));
    view.setText("");
    // Empty text counts as no line at all, which leaves the fixed 16, while a null view gives 0.
    EXPECT_EQ(FAUtil::contentHeightOfTextView(&view), 16);
    EXPECT_EQ(FAUtil::contentHeightOfTextView(nullptr), 0);
}

TEST(ScreenHelpersTest, FramePartsChangeOneAtATime)
{
    QWidget view;
    // Four different numbers, so a setter that touches the wrong part shows up in the geometry.
    view.setGeometry(10, 20, 30, 40);
    UIView_Extension::setWidth(&view, 50);
    UIView_Extension::setHeight(&view, 60);
    EXPECT_EQ(view.geometry(), QRect(10, 20, 50, 60));
    UIView_Extension::setOrigin(&view, QPoint(1, 2));
    EXPECT_EQ(view.geometry(), QRect(1, 2, 50, 60));
    UIView_Extension::setSize(&view, QSize(7, 8));
    EXPECT_EQ(view.geometry(), QRect(1, 2, 7, 8));
    EXPECT_EQ(UIView_Extension::width(&view), 7);
    EXPECT_EQ(UIView_Extension::height(&view), 8);
    EXPECT_EQ(UIView_Extension::origin(&view), QPoint(1, 2));
    EXPECT_EQ(UIView_Extension::size(&view), QSize(7, 8));
}

/*
 * Compares small helpers for colours, sizes and log texts with results worked out by hand, and
 * checks the picker state that the process shares. The log texts are tested by direct calls first
 * and then through plat::description() and plat::format(), which use them once install() has run.
 */
#include "app/base/Global.h"
#include "app/base/NSArray_Log.h"
#include "app/base/NSDictionary_Log.h"
#include "app/base/UIColor_Helper.h"
#include "app/base/UIImage_STExt.h"

#include "platform/foundation/Values.h"

#include <gtest/gtest.h>

TEST(ShellAdditionsTest, ColourFromAHexNumber)
{
    EXPECT_EQ(UIColor_Helper::colorWithHex(0xffffff), QColor(255, 255, 255));
    // Each byte is one channel, red first: 0x336699 gives 0x33, 0x66 and 0x99. The number carries
    // no alpha, so the colour is opaque.
    const QColor c = UIColor_Helper::colorWithHex(0x336699);
    EXPECT_EQ(c.red(), 0x33);
    EXPECT_EQ(c.green(), 0x66);
    EXPECT_EQ(c.blue(), 0x99);
    EXPECT_EQ(c.alpha(), 255);
}

TEST(ShellAdditionsTest, FittingSizeKeepsTheAspectRatio)
{
    EXPECT_EQ(UIImage_STExt::resizeToSize(QSizeF(200, 100), QSizeF(100, 100)), QSizeF(100, 50));
    EXPECT_EQ(UIImage_STExt::resizeToSize(QSizeF(200, 100), QSizeF(400, 400)), QSizeF(400, 200));
    EXPECT_EQ(UIImage_STExt::resizeToSize(QSizeF(0, 100), QSizeF(400, 400)), QSizeF(0, 0));
}

TEST(ShellAdditionsTest, LogTextsOfDictionariesAndArrays)
{
    EXPECT_EQ(NSDictionary_Log::descriptionWithLocale({}), "{\n}");
    EXPECT_EQ(NSDictionary_Log::descriptionWithLocale({{"code", "1001"}}), "{\n\tcode = 1001\n}");
    EXPECT_EQ(NSArray_Log::descriptionWithLocale({}), "[\n]");
    EXPECT_EQ(NSArray_Log::descriptionWithLocale({1, QString::fromUtf8("新闻")}), QString::fromUtf8("[\n1,\n新闻\n]"));
    const QVariantMap nested{{"a", QVariantList{1, 2}}, {"b", QVariantMap{{"c", "x,y"}}}};
    // Inner collections are not indented further, and texts are not quoted, so the comma in "x,y"
    // looks like a separator.
    EXPECT_EQ(NSDictionary_Log::descriptionWithLocale(nested), "{\n\ta = [\n1,\n2\n],\n\tb = {\n\tc = x,y\n}\n}");

    NSDictionary_Log::install();
    EXPECT_EQ(plat::description(QVariantMap{{"k", "v"}}), "{\n\tk = v\n}");
    EXPECT_EQ(plat::format("%@", QVariantList{QVariant(QVariantList{"a"})}), "[\na\n]");
    // The describer serves the whole process, so it is taken out again for the tests that follow.
    plat::setCollectionDescriber({});
}

TEST(ShellAdditionsTest, PickerStateIsSharedAndStartsEmpty)
{
    Global& global = Global::shareInstance();
    EXPECT_EQ(&global, &Global::shareInstance());
    EXPECT_EQ(global.idArray, nullptr);
    EXPECT_EQ(global.NameArray, nullptr);
    EXPECT_FALSE(global.BoolTotal);
    EXPECT_FALSE(global.CCCCCAAAA);
    global.idArray = std::make_shared<QStringList>(QStringList{"42"});
    Global::shareInstance().idArray->append("43");
    EXPECT_EQ(*global.idArray, QStringList({"42", "43"}));
}

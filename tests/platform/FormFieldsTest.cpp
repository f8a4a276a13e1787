#include "platform/net/FormFields.h"

#include <gtest/gtest.h>

TEST(FormFieldsTest, ValuesTravelAsTheirLooseText)
{
    const QList<QPair<QVariant, QByteArray>> cases{
        {QString("文本"), "文本"},
        {42, "42"},
        {qlonglong(-10000), "-10000"},
        {12.5, "12.5"},
        {0.1, "0.1"},
        {true, "1"},
        {false, "0"},
        {QVariant(), ""},
        {QVariant::fromValue(nullptr), ""},
        {QByteArray("\x00\xff", 2), QByteArray("\x00\xff", 2)},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(plat::formValueBytes(value), text) << value.typeName();

    EXPECT_EQ(plat::encodeFormFields({{"b", 1}, {"a", "x y"}, {"中", "+&=?%~-._"}}),
              "b=1&a=x%20y&%E4%B8%AD=%2B%26%3D%3F%25~-._");
}

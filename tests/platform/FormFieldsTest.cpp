/*
 * Pins down the text a form takes on its way out: the bytes of each kind of value, the encoded
 * body, the sorted order and the line written to a log. Each test passes literal fields to free
 * functions and compares the results exactly, so the tests share no state and can run in any
 * order.
 */
#include "platform/net/FormFields.h"

#include <gtest/gtest.h>

TEST(FormFieldsTest, ValuesTravelAsTheirLooseText)
{
    // Invalid and null values give empty text. The byte array states its length of 2 because its
    // first byte is zero, which would otherwise end the literal.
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

    // Encoding keeps the given order, b before a. A space becomes %20 and a literal plus %2B, so
    // the two cannot be confused.
    EXPECT_EQ(plat::encodeFormFields({{"b", 1}, {"a", "x y"}, {"中", "+&=?%~-._"}}),
              "b=1&a=x%20y&%E4%B8%AD=%2B%26%3D%3F%25~-._");
}

TEST(FormFieldsTest, SortingIgnoresCaseAndThenPutsCapitalsFirst)
{
    // "equip_id" comes before "equipSoftware" only if names are compared in lower case: '_' is
    // 0x5F, below 's' (0x73) but above 'S' (0x53).
    const plat::FormFields sorted = plat::sortedIgnoringCase({{"page_size", 1},
                                                              {"Username", 2},
                                                              {"aid", 3},
                                                              {"equipVersion", 4},
                                                              {"Aid", 5},
                                                              {"equip_id", 6},
                                                              {"aid", 7},
                                                              {"equipSoftware", 8}});
    QStringList names;
    QVariantList values;
    for (const auto& [name, value] : sorted) {
        names << name;
        values << value;
    }
    // A plain sort would put every capital first ("Aid", "Username", ...)
    // and "equip_id" after "equipVersion".
    EXPECT_EQ(names,
              (QStringList{"Aid", "aid", "aid", "equip_id", "equipSoftware", "equipVersion", "page_size", "Username"}));
    EXPECT_EQ(values.mid(1, 2), (QVariantList{3, 7})) << "equal names keep their order";
}

TEST(FormFieldsTest, LogLinesMaskTheValuesOfSecretFieldsOnly)
{
    // clang-format off
    const QList<QPair<QString, bool>> names{
        {"password", true}, {"userpwd", true}, {"new_pwd", true}, {"newpassword", true}, {"Password", true},
        {"token", true}, {"access_token", true}, {"devicetoken", true}, {"appToken", true},
        {"client_secret", true}, {"login_key", true}, {"appkey", true}, {"sig", true}, {"sign", true},
        {"api_sign", true}, {"signature", true}, {"extend", true},
        {"username", false}, {"keyword", false}, {"keystring", false}, {"issign", false}, {"commandtype", false},
        {"origin", false}, {"content", false}, {"design", false},
    };
    // clang-format on
    for (const auto& [name, secret] : names) {
        const plat::FormFields fields{{"n", 1}, {name, "v4lue"}};
        // "EXTEND" is passed in capitals while the field is "extend". Masking cannot be a plain
        // substring search either: "api_sign" is hidden, but "design" and "issign" stay readable.
        EXPECT_EQ(plat::formFieldsForLog(fields, {"EXTEND"}), "n = 1; " + name + (secret ? " = ***" : " = v4lue"))
            << name.toStdString();
    }
}

/*
 * Checks how request fields are ordered and turned into signing text or a query string, and how
 * single values are read out of reply maps. Fields are a list of name and value pairs whose order
 * counts: inputStrWithDic() sorts them first, while getAsQueryParams() keeps the order given.
 * Expected texts are compared character by character, since one different escape already makes a
 * different signature or request.
 */
#include "services/NSDictionary_NSURL.h"
#include "services/NSDictionary_valueCheck.h"
#include "services/ResultMsg.h"

#include "platform/foundation/Values.h"
#include "tests/support/HttpStandIn.h"

#include <gtest/gtest.h>

namespace {

// Made of letters and digits only, so percent-encoding leaves it as it is and it can be appended
// to each expected text.
const QString kSecret = QStringLiteral("7fJ1m2V41wZ98j1K2s8N");

TEST(RequestSigningTest, NamesSortCaseSensitiveWithNumbersByValue)
{
    const plat::FormFields fields{{"file10", 1}, {"b", 2}, {"file2", 3}, {"a", 4}, {"A", 5}, {"file02x", 6}};
    QStringList order;
    for (const auto& field : NSDictionary_valueCheck::dictionarySort(fields))
        order.append(field.first);
    // Capitals come before small letters, and runs of digits compare as numbers: 2 is below 10,
    // where plain character order would put file10 before file2. In file02x the 02 equals 2, and
    // the extra x then places it after file2.
    EXPECT_EQ(order, (QStringList{"A", "a", "b", "file2", "file02x", "file10"}));
}

TEST(RequestSigningTest, BaseTextIsSortedPairsAndSecretPercentEncoded)
{
    struct Case {
        plat::FormFields fields;
        QString base;
    };
    // Pairs follow each other without a separator, and the equals sign is itself encoded, so x =
    // "a b&c" gives x%3Da+b%26c. A blank becomes a plus, a tilde is escaped, and a percent sign
    // already in the value is escaped again, from %20 to %2520. Without fields only the secret is
    // left.
    const QList<Case> cases{
        {{{"commandtype", "sendMessageAttachment"}, {"origin", "t33e27z23"}, {"extend", "0a1B"}},
         "commandtype%3DsendMessageAttachmentextend%3D0a1Borigin%3Dt33e27z23" + kSecret},
        {{{"x", "a b&c"}}, "x%3Da+b%26c" + kSecret},
        {{{"x", QString::fromUtf8("中")}}, "x%3D%E4%B8%AD" + kSecret},
        {{{"x", "-_.*~+%20/"}}, "x%3D-_.*%7E%2B%2520%2F" + kSecret},
        {{{"n", 12}}, "n%3D12" + kSecret},
        {{}, kSecret},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NSDictionary_valueCheck::inputStrWithDic(c.fields), c.base) << c.base.toStdString();
}

TEST(RequestSigningTest, QueryTextKeepsOrderAndEscapesWhatWouldBreakPairs)
{
    struct Case {
        plat::FormFields fields;
        QString query;
    };
    // The escapes differ from those of the signing text: a blank becomes %20 here, not a plus, and
    // a slash stays. A plus in a value must be escaped, because a form decoder would read it as a
    // blank.
    const QList<Case> cases{
        {{}, ""},
        {{{"z", 1}, {"a", 2}}, "z=1&a=2"},
        {{{"a b", "c d"}}, "a%20b=c%20d"},
        {{{"q", "x&y=z+w?v/u"}}, "q=x%26y%3Dz%2Bw%3Fv/u"},
        {{{"name", QString::fromUtf8("张三")}}, "name=%E5%BC%A0%E4%B8%89"},
        {{{"pic", ""}, {"v", "1.0"}}, "pic=&v=1.0"},
        {{{"p", "100%#"}}, "p=100%25%23"},
    };
    for (const Case& c : cases) {
        const QString query = NSDictionary_NSURL::getAsQueryParams(c.fields);
        EXPECT_EQ(query, c.query);
        // Every pair comes back whole from a standard form decoder.
        const testsupport::StandInFields decoded = testsupport::decodeUrlEncoded(query.toLatin1());
        // Stops before the loop indexes c.fields with positions of the decoded list; it also asks
        // that an empty query decodes to no pairs at all.
        ASSERT_EQ(decoded.size(), c.fields.size()) << query.toStdString();
        for (qsizetype i = 0; i < decoded.size(); ++i) {
            EXPECT_EQ(decoded[i].first, c.fields[i].first);
            // Numbers travel as text, so the decoded "1" is compared with the description of the
            // integer 1.
            EXPECT_EQ(decoded[i].second, plat::description(c.fields[i].second));
        }
    }
}

TEST(RequestSigningTest, TypedGettersReadRepliesLoosely)
{
    const QVariantMap reply{{"real", 12.7},  {"null", plat::nullValue()}, {"five", 5},
                            {"text", "abc"}, {"list", QVariantList{1}},   {"half", 1.5}};
    // A fraction is cut off, not rounded: 12.7 gives "12". A null entry becomes an empty text, but
    // a missing key stays nil, so callers can tell the two apart.
    EXPECT_EQ(NSDictionary_valueCheck::stringWithFilted(reply, "real"), QVariant("12"));
    EXPECT_EQ(NSDictionary_valueCheck::stringWithFilted(reply, "null"), QVariant(""));
    EXPECT_TRUE(plat::isNil(NSDictionary_valueCheck::stringWithFilted(reply, "missing")));
    EXPECT_EQ(NSDictionary_valueCheck::stringWithFilted(reply, "text"), QVariant("abc"));
    EXPECT_EQ(NSDictionary_valueCheck::stringWithFilted(reply, "list"), QVariant(QVariantList{1}));

    // stringForKey() gives an empty text for both a missing key and a null entry, and unlike
    // stringWithFilted() it keeps the fraction of 1.5.
    EXPECT_EQ(NSDictionary_valueCheck::stringForKey(reply, "missing"), "");
    EXPECT_EQ(NSDictionary_valueCheck::stringForKey(reply, "null"), "");
    EXPECT_EQ(NSDictionary_valueCheck::stringForKey(reply, "five"), "5");
    EXPECT_EQ(NSDictionary_valueCheck::stringForKey(reply, "half"), "1.5");
    EXPECT_EQ(NSDictionary_valueCheck::stringForKey(reply, "text"), "abc");
}

TEST(ResultMsgTest, TakesResultAndDescAsTheyCome)
{
    const ResultMsg full = ResultMsg::fromDict({{"result", 1}, {"desc", "ok"}, {"other", 2}});
    EXPECT_EQ(plat::intValue(full.result), 1);
    EXPECT_EQ(plat::stringValue(full.desc), "ok");
    const ResultMsg text = ResultMsg::fromDict({{"result", "1"}});
    // The result keeps the type it came with, number or text, and an absent desc is nil instead of
    // an empty text.
    EXPECT_EQ(text.result, QVariant("1"));
    EXPECT_TRUE(plat::isNil(text.desc));
}

} // namespace

// Request fields checked byte for byte against the openssl command.
#include "app/base/ConverUtil.h"
#include "app/base/DES3Util.h"
#include "app/base/DesUtil.h"
#include "app/base/ZELKEncrypt.h"
#include "tests/support/AppTest.h"
#include "tests/support/OpensslTool.h"

#include "platform/foundation/DateFormatter.h"

#include <QRegularExpression>

using testsupport::opensslEnc;

namespace {

// Each expected value is computed by openssl with the app's own key constants, so a mistake shared
// by the app's encoder and decoder cannot hide.
class RequestFieldsTest : public testsupport::AppTest {
protected:
    // Ends the fixed time set by the extend test, so it does not reach later tests.
    void TearDown() override
    {
        plat::clearNowForTesting();
        AppTest::TearDown();
    }

    // DES under the extend key, as openssl computes it.
    static QString opensslDesHex(const QByteArray& plain)
    {
        // ECB takes no vector, and padding is off, so the plain text must already be a multiple of
        // 8 bytes.
        return QString::fromLatin1(opensslEnc("des-ecb", true, kExtendDESKey, {}, false, plain).toHex());
    }
    // The reverse of opensslDesHex. Nothing is stripped, so the spaces used for filling stay
    // visible to the caller.
    static QByteArray opensslDesDecrypt(const QString& hex)
    {
        return opensslEnc("des-ecb", false, kExtendDESKey, {}, false, QByteArray::fromHex(hex.toLatin1()));
    }
};

} // namespace

TEST_F(RequestFieldsTest, Md5InUpperCase)
{
    // The published MD5 digest of abc, which does not depend on the openssl tool.
    EXPECT_EQ(ZELKEncrypt::ZELKmd5("abc"), "900150983CD24FB0D6963F7D28E17F72");
    // Text outside ASCII shows that the digest is taken over the UTF-8 bytes.
    const QString password = QString::fromUtf8("密码 Pass1");
    const QByteArray expected = testsupport::opensslMd5Hex(password.toUtf8());
    EXPECT_EQ(ZELKEncrypt::ZELKmd5(password), QString::fromLatin1(expected.toUpper()));
}

TEST_F(RequestFieldsTest, EncodeDESPadsWithSpacesAndDecodesBack)
{
    // The number of spaces fills the UTF-8 bytes, not the characters, up to a multiple of 8: abc
    // needs 5, and 1027 = 128 * 8 + 3 needs 5 as well.
    struct Case {
        QString text;
        int spaces;
    } cases[] = {
        {"abc", 5},
        {"abcdefgh", 0},
        {QString::fromUtf8("密码"), 2},       // 6 UTF-8 bytes
        {QString(2000, QLatin1Char('x')), 0}, // far beyond any fixed 1024-byte buffer
        {QString(1027, QLatin1Char('y')), 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.left(10).toStdString());
        const QString padded = c.text + QString(c.spaces, QLatin1Char(' '));
        const QString encoded = ZELKEncrypt::encodeDES(c.text);
        EXPECT_EQ(encoded, opensslDesHex(padded.toUtf8()));
        // Two hex digits for each padded byte: abc becomes 8 bytes and 16 digits.
        EXPECT_EQ(encoded.size(), padded.toUtf8().size() * 2);
        // Decoding does not remove the filling, so callers get abc back with its five spaces.
        EXPECT_EQ(ZELKEncrypt::decryptDES(encoded), padded);
    }
    // Hex text is always whole blocks, so encoding it twice adds no spaces.
    const QString twice = ZELKEncrypt::encodeDES(ZELKEncrypt::encodeDES("abc"));
    EXPECT_EQ(ZELKEncrypt::decryptDES(ZELKEncrypt::decryptDES(twice)), "abc     ");
    EXPECT_EQ(ZELKEncrypt::encodeDES(""), "");
    // Needed besides the comparison above, because a null QString also equals an empty text.
    EXPECT_FALSE(ZELKEncrypt::encodeDES("").isNull());
}

TEST_F(RequestFieldsTest, DecryptDESSurvivesBadInput)
{
    // Whole blocks under the right key, so decryption itself succeeds and only the reading as
    // UTF-8 can fail.
    const QString notUtf8 = QString::fromLatin1(
        opensslEnc("des-ecb", true, kExtendDESKey, {}, false, QByteArray::fromHex("fffefdfcfbfaf9f8")).toHex());
    // Two kinds of failure are kept apart: text that is no proper hex gives an empty string, while
    // proper hex that cannot be decrypted or read as UTF-8 gives a null one.
    struct Case {
        const char* what;
        QString hex;
        bool nil;
    } cases[] = {
        {"empty", "", false},
        {"nil", QString(), false},
        {"odd length", "abc", false},
        {"not hex", "zz11223344556677", false},
        {"not whole blocks", "0011", true},
        {"not UTF-8", notUtf8, true},
    };
    for (const Case& c : cases) {
        const QString text = ZELKEncrypt::decryptDES(c.hex);
        EXPECT_EQ(text.isNull(), c.nil) << c.what;
        EXPECT_TRUE(text.isEmpty()) << c.what;
    }
    // Upper-case hex decodes too.
    EXPECT_EQ(ZELKEncrypt::decryptDES(ZELKEncrypt::encodeDES("abc").toUpper()), "abc     ");
    // Filling up with spaces is the work of encodeDES; this lower function refuses 3 bytes
    // instead.
    EXPECT_TRUE(DesUtil::encryptUseDES("abc", kExtendDESKey).isNull()); // not whole blocks

    // A key text shorter than 8 bytes is zero-filled, never read past its end.
    EXPECT_EQ(DesUtil::encryptUseDES("abcdefgh", "ab"),
              QString::fromLatin1(
                  opensslEnc("des-ecb", true, QByteArray("ab\0\0\0\0\0\0", 8), {}, false, "abcdefgh").toHex()));
}

TEST_F(RequestFieldsTest, ExtendCarriesTokenTimeAndARandomNumber)
{
    // Fixes the time that appears as 20160504102007 in the plain text.
    plat::setNowForTesting(QDateTime(QDate(2016, 5, 4), QTime(10, 20, 7)));
    // Without a token, two commas, 14 time digits and 1 to 6 random digits make 17 to 22 bytes,
    // filled up to 24, hence 48 hex digits. A token of 32 characters gives 49 to 54 bytes, filled
    // to 56, hence 112. The length therefore does not vary with the random number.
    struct Case {
        QString token;
        int hexDigits;
    } cases[] = {{"", 48}, {QString(32, QLatin1Char('t')), 112}};
    for (const Case& c : cases) {
        const QString extend = ZELKEncrypt::extendDES(c.token);
        EXPECT_EQ(extend.size(), c.hexDigits);
        const QString plain = QString::fromUtf8(opensslDesDecrypt(extend));
        // The number has no leading zeros, and only spaces may follow it.
        const QRegularExpression shape("^" + c.token + R"(,20160504102007,(0|[1-9]\d{0,5}) *$)");
        const auto match = shape.match(plain);
        ASSERT_TRUE(match.hasMatch()) << plain.toStdString();
        EXPECT_LT(match.captured(1).toInt(), 999999);
        EXPECT_EQ(plain.toUtf8().size() % 8, 0);
        // Eight or more spaces would mean a whole block of nothing but filling.
        EXPECT_FALSE(plain.trimmed().size() + 8 <= plain.size()) << "more than 7 padding spaces";
    }
    // The random number makes each one new, even within the same second.
    const QString a = ZELKEncrypt::extendDES("tok"), b = ZELKEncrypt::extendDES("tok"),
                  c = ZELKEncrypt::extendDES("tok");
    // Two equal numbers can happen by chance, so the test fails only if all three agree.
    EXPECT_FALSE(a == b && b == c);
}

TEST_F(RequestFieldsTest, PhoneNumbersUseAesAndTheAppsOwnBase64)
{
    const QByteArray key = kTelAESKey, iv = kTelAESVector;
    const QByteArray cipher = opensslEnc("aes-128-cbc", true, key, iv, true, "13800138000");
    const QString encrypted = ZELKEncrypt::encryptTelAES("13800138000");
    EXPECT_EQ(encrypted, QString::fromLatin1(testsupport::opensslBase64(cipher)));
    // 11 digits are padded to one block of 16 bytes. That is five groups of three and one byte
    // over: 24 characters ending in two equals signs.
    EXPECT_EQ(encrypted.size(), 24);
    EXPECT_TRUE(encrypted.endsWith("=="));

    // 32 bytes of text make 48 cipher bytes: 64 characters with a space
    // after the 60th.
    const QByteArray longText(32, '7');
    const QString standard =
        QString::fromLatin1(testsupport::opensslBase64(opensslEnc("aes-128-cbc", true, key, iv, true, longText)));
    ASSERT_EQ(standard.size(), 64);
    EXPECT_EQ(ZELKEncrypt::encryptTelAES(QString::fromLatin1(longText)), standard.left(60) + " " + standard.mid(60));
}

TEST_F(RequestFieldsTest, OwnBase64WritesASpaceAfterEverySixtyCharacters)
{
    // The lengths lie around the limit of 45 bytes, which make exactly 60 characters, and leave
    // remainders of 0, 1 and 2 bytes.
    for (int length : {0, 1, 2, 3, 44, 45, 46, 47, 90, 100}) {
        QByteArray bytes;
        for (int i = 0; i < length; ++i)
            bytes.append(char(i * 7 + 3));
        // The standard text with one space after each 60 characters of whole
        // 3-byte groups.
        const QString standard = QString::fromLatin1(testsupport::opensslBase64(bytes));
        // For 44 bytes the text also has 60 characters, but only 56 come from whole groups, so no
        // space follows. For 45 bytes all 60 do, and one is added.
        const int wholeChars = length / 3 * 4;
        QString expected;
        for (int at = 0; at < standard.size(); ++at) {
            expected += standard[at];
            if ((at + 1) % 60 == 0 && at < wholeChars)
                expected += ' ';
        }
        EXPECT_EQ(ConverUtil::base64Encoding(bytes), expected) << length;
    }
    // The space is written even when nothing follows it.
    EXPECT_TRUE(ConverUtil::base64Encoding(QByteArray(45, 'a')).endsWith(' '));
}

TEST_F(RequestFieldsTest, HexConversionsClampAndRefuse)
{
    const QByteArray bytes = QByteArray::fromHex("00ff10ab");
    EXPECT_EQ(ConverUtil::parseByteArray2HexString(bytes, 4), "00ff10ab");
    // The length counts bytes, so 2 gives four digits. A length beyond the data is cut to it, and
    // zero or less gives an empty text.
    EXPECT_EQ(ConverUtil::parseByteArray2HexString(bytes, 2), "00ff");
    EXPECT_EQ(ConverUtil::parseByteArray2HexString(bytes, 99), "00ff10ab");
    EXPECT_EQ(ConverUtil::parseByteArray2HexString(bytes, 0), "");
    EXPECT_EQ(ConverUtil::parseByteArray2HexString(bytes, -1), "");
    EXPECT_EQ(ConverUtil::parseHexToByteArray("00FF10aB"), bytes);
    // One bad digit or an odd number of digits refuses the whole text; no partial result is
    // returned.
    EXPECT_TRUE(ConverUtil::parseHexToByteArray("0g").isEmpty());
    EXPECT_TRUE(ConverUtil::parseHexToByteArray("123").isEmpty());
}

// encrypt and decrypt use different keys with the same vector, so one does not undo the other.
// Each direction is therefore checked against openssl on its own.
TEST_F(RequestFieldsTest, TripleDesHelpersUseTheirOwnKeys)
{
    const QString password = QString::fromUtf8("聊天密码pw");
    EXPECT_EQ(DES3Util::encrypt(password),
              QString::fromLatin1(testsupport::opensslBase64(
                  opensslEnc("des-ede3-cbc", true, kDES3ChatPasswordKey, kDES3Vector, true, password.toUtf8()))));

    const QByteArray reply = R"({"result":1,"fileid":"上传"})";
    // Plays the server's part: the reply is encrypted under the upload key and sent as Base64.
    const QByteArray sealed =
        testsupport::opensslBase64(opensslEnc("des-ede3-cbc", true, kDES3UploadReplyKey, kDES3Vector, true, reply));
    EXPECT_EQ(DES3Util::decrypt(QString::fromLatin1(sealed)), QString::fromUtf8(reply));

    // The inputs fail at different steps: the first is no Base64, AAAA decodes to 3 bytes and so
    // to no whole block, and the last is whole blocks that were not encrypted under this key. All
    // of them give an empty text.
    for (const QString& bad : {QString("not base64!"), QString("AAAA"), QString(""),
                               QString::fromLatin1(testsupport::opensslBase64(QByteArray(16, '\x05')))})
        EXPECT_EQ(DES3Util::decrypt(bad), "") << bad.toStdString();
}

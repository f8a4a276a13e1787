/*
 * Holds the digest, hex, Base64 and block cipher code to results from outside it, taken from the
 * openssl helpers in testsupport and from a few fixed values. The cipher tests draw on one table
 * of algorithm, mode, key and vector, and on input bytes made by a formula, so a failure repeats
 * exactly. They compare the encrypted bytes with openssl's before decrypting them, since a round
 * trip alone would miss a mistake made the same way in both directions. Failure is reported as an
 * empty optional, so the refusal tests check has_value().
 */
#include "platform/crypto/Base64.h"
#include "platform/crypto/BlockCipher.h"
#include "platform/crypto/DesLowLevel.h"
#include "platform/crypto/Digest.h"
#include "platform/crypto/Hex.h"
#include "tests/support/OpensslTool.h"

#include <QFile>

using namespace plat;
using testsupport::opensslEnc;

namespace {

// Byte i is (i * 37 + 11) mod 256, so the bytes begin 11, 48, 85. As 37 is odd, no value comes
// back within 256 bytes, and a length of 300 holds each byte value at least once, zero included.
QByteArray bytesOfLength(int n)
{
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b.append(char((i * 37 + 11) & 0xff));
    return b;
}

struct CipherCase {
    // Handed to opensslEnc as the cipher to compare with, so it must name the same algorithm and
    // mode as the two fields after it.
    const char* opensslName;
    CipherAlgorithm algorithm;
    CipherMode mode;
    QByteArray key;
    // Empty for ECB, which takes no vector; for CBC, one block long.
    QByteArray iv;
};

// Key lengths must match exactly: 8 bytes for DES, 24 for triple DES, 16 for AES-128. A vector is
// 8 bytes for both kinds of DES and 16 for AES.
std::vector<CipherCase> cipherCases()
{
    return {
        {"des-ecb", CipherAlgorithm::Des, CipherMode::Ecb, "QxTrLmPw", {}},
        {"des-cbc", CipherAlgorithm::Des, CipherMode::Cbc, "QxTrLmPw", "80475916"},
        {"des-ede3-ecb", CipherAlgorithm::TripleDes, CipherMode::Ecb, "T7QA4XR2BN8HWJ5PD3KY6GF9", {}},
        {"des-ede3-cbc", CipherAlgorithm::TripleDes, CipherMode::Cbc, "wobelkasdrivumepzoghatec", "80475916"},
        {"aes-128-ecb", CipherAlgorithm::Aes128, CipherMode::Ecb, "ZkVnRbTsYpMdLqWe", {}},
        {"aes-128-cbc", CipherAlgorithm::Aes128, CipherMode::Cbc, "ZkVnRbTsYpMdLqWe", "9283746150392817"},
    };
}

} // namespace

TEST(DigestTest, Md5MatchesOpensslAndThePublishedValue)
{
    EXPECT_EQ(Hex::encode(Digest::md5("abc"), HexCase::Upper), "900150983CD24FB0D6963F7D28E17F72");
    // The lengths matter: empty input is padding alone, while 300 bytes run through four whole
    // 64-byte blocks and leave 44 over.
    for (const QByteArray& input :
         {QByteArray(), QByteArray("abc"), QString("家校互动 123").toUtf8(), bytesOfLength(300)}) {
        EXPECT_EQ(Hex::encode(Digest::md5(input)).toLatin1(), testsupport::opensslMd5Hex(input));
    }
}

TEST(HexTest, EncodesInBothCasesAndDecodesOnlyWholeValidText)
{
    EXPECT_EQ(Hex::encode(QByteArray::fromHex("00ab7f"), HexCase::Lower), "00ab7f");
    EXPECT_EQ(Hex::encode(QByteArray::fromHex("00ab7f"), HexCase::Upper), "00AB7F");
    EXPECT_EQ(Hex::encode({}), "");

    EXPECT_EQ(Hex::decode(u"00aB7F"), QByteArray::fromHex("00ab7f"));
    // Empty text is valid and gives empty bytes, which differs from the empty optional that marks
    // a refusal.
    EXPECT_EQ(Hex::decode(u""), QByteArray());
    // Each has one fault: an odd count of digits, a letter past f, a space though the length is
    // even, a sign that a number parser would take, and characters outside ASCII.
    for (const char16_t* bad : {u"abc", u"0g", u"12 4", u"-1", u"\u4e00\u4e00"})
        EXPECT_FALSE(Hex::decode(bad).has_value()) << QString::fromUtf16(bad).toStdString();
}

TEST(Base64Test, MatchesOpensslWithoutLineBreaksAndDecodesStrictly)
{
    // Lengths 1, 2 and 3 end in two, one and no padding signs. 59 bytes make 80 characters, past
    // the 64 at which openssl's own tool breaks lines by default, so an inserted line break would
    // show.
    for (int n : {0, 1, 2, 3, 59, 200}) {
        const QByteArray input = bytesOfLength(n);
        const QByteArray encoded = Base64::encode(input);
        EXPECT_EQ(encoded, testsupport::opensslBase64(input)) << n;
        EXPECT_EQ(Base64::decode(encoded), input) << n;
    }
    // A character outside the alphabet, a line break inside otherwise valid text, and data after
    // the padding sign.
    for (const QByteArray& bad : {QByteArray("ab$d"), QByteArray("YWJj\nZA=="), QByteArray("YQ=x")})
        EXPECT_FALSE(Base64::decode(bad).has_value()) << bad.constData();
}

TEST(BlockCipherTest, EncryptsAsOpensslDoesAndDecryptsBack)
{
    for (const CipherCase& c : cipherCases()) {
        const int block = BlockCipher::blockSize(c.algorithm);
        // With padding, 0 bytes become one block and a full block becomes two; 3 * block + 1 is 25
        // bytes for DES and 49 for AES, so chaining runs over several blocks.
        for (int length : {0, 5, block, 3 * block + 1}) {
            const QByteArray input = bytesOfLength(length);
            for (bool pad : {true, false}) {
                // Without padding only whole blocks can be encrypted, which leaves lengths 0 and
                // block; the refusal of a part block is tested further down.
                if (!pad && length % block != 0)
                    continue;
                SCOPED_TRACE(std::string(c.opensslName) + " length " + std::to_string(length)
                             + (pad ? " pkcs7" : " nopad"));
                const auto padding = pad ? CipherPadding::Pkcs7 : CipherPadding::None;
                const auto encrypted = BlockCipher::encrypt(c.algorithm, c.mode, padding, c.key, c.iv, input);
                // Must come before the optional is dereferenced below; ASSERT leaves the test, so
                // the remaining cases don't run.
                ASSERT_TRUE(encrypted.has_value());
                EXPECT_EQ(*encrypted, opensslEnc(c.opensslName, true, c.key, c.iv, pad, input));
                EXPECT_EQ(BlockCipher::decrypt(c.algorithm, c.mode, padding, c.key, c.iv, *encrypted), input);
            }
        }
    }
}

TEST(BlockCipherTest, LowLevelDesGivesTheSameBytesAsOpenssl)
{
    for (const CipherCase& c : cipherCases()) {
        if (c.algorithm != CipherAlgorithm::Des)
            continue;
        // Padding adds one byte to 7, a whole block to 8, and four bytes to 20, making 24.
        for (int length : {0, 7, 8, 20}) {
            for (bool pad : {true, false}) {
                if (!pad && length % 8 != 0)
                    continue;
                SCOPED_TRACE(std::string(c.opensslName) + " length " + std::to_string(length));
                const QByteArray input = bytesOfLength(length);
                const auto padding = pad ? CipherPadding::Pkcs7 : CipherPadding::None;
                const auto encrypted =
                    detail::desLowLevel(CipherOperation::Encrypt, c.mode, padding, c.key, c.iv, input);
                ASSERT_TRUE(encrypted.has_value());
                EXPECT_EQ(*encrypted, opensslEnc(c.opensslName, true, c.key, c.iv, pad, input));
                EXPECT_EQ(detail::desLowLevel(CipherOperation::Decrypt, c.mode, padding, c.key, c.iv, *encrypted),
                          input);
            }
        }
    }
    // One whole block, so its length is no ground for refusal: it decrypts to bytes that don't end
    // in valid PKCS7 padding. Key and data are fixed, so the outcome is the same on each run.
    EXPECT_FALSE(detail::desLowLevel(CipherOperation::Decrypt, CipherMode::Ecb, CipherPadding::Pkcs7, "QxTrLmPw", {},
                                     QByteArray(8, 'x'))
                     .has_value());
}

TEST(BlockCipherTest, SingleDesLoadsNoProviderModule)
{
    // A provider module is a library of its own, mapped into the process
    // when loaded; single DES (the stored password) must not need one.
    const QByteArray key = "QxTrLmPw";
    // The ciphers must run before the maps are read, or a module loaded on first use would go
    // unseen.
    const auto encrypted =
        BlockCipher::encrypt(CipherAlgorithm::Des, CipherMode::Ecb, CipherPadding::None, key, {}, QByteArray(16, 'p'));
    ASSERT_TRUE(encrypted.has_value());
    EXPECT_EQ(BlockCipher::decrypt(
                  CipherAlgorithm::Des, CipherMode::Cbc, CipherPadding::Pkcs7, key, {},
                  *BlockCipher::encrypt(CipherAlgorithm::Des, CipherMode::Cbc, CipherPadding::Pkcs7, key, {}, "家校")),
              QString("家校").toUtf8());
    // Linux lists here the files mapped into the whole process, so a module loaded by an earlier
    // test in the same process would be found too.
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    // Guards the check after it, which would pass on empty text as well.
    EXPECT_TRUE(mapped.contains("libcrypto")) << "the maps were not read";
    EXPECT_FALSE(mapped.contains("ossl-modules/"));
}

TEST(BlockCipherTest, RefusesBadArgumentsAndBrokenInput)
{
    const auto aes = CipherAlgorithm::Aes128;
    const QByteArray key = "ZkVnRbTsYpMdLqWe";
    // Five bytes padded to one block of 16, so the 15 bytes kept below are no whole block. Made
    // with an empty vector, it also serves the last check.
    const QByteArray good = *BlockCipher::encrypt(aes, CipherMode::Cbc, CipherPadding::Pkcs7, key, {}, "hello");
    struct Bad {
        const char* what;
        std::optional<QByteArray> result;
    } cases[] = {
        {"short key", BlockCipher::encrypt(aes, CipherMode::Ecb, CipherPadding::Pkcs7, "short", {}, "x")},
        {"des key of 9",
         BlockCipher::encrypt(CipherAlgorithm::Des, CipherMode::Ecb, CipherPadding::Pkcs7, "123456789", {}, "x")},
        {"vector of 3", BlockCipher::encrypt(aes, CipherMode::Cbc, CipherPadding::Pkcs7, key, "abc", "x")},
        {"no padding, part block", BlockCipher::encrypt(aes, CipherMode::Ecb, CipherPadding::None, key, {}, "x")},
        {"cipher text cut", BlockCipher::decrypt(aes, CipherMode::Cbc, CipherPadding::Pkcs7, key, {}, good.left(15))},
        {"empty cipher text", BlockCipher::decrypt(aes, CipherMode::Cbc, CipherPadding::Pkcs7, key, {}, {})},
        {"padding does not check",
         BlockCipher::decrypt(aes, CipherMode::Ecb, CipherPadding::Pkcs7, key, {}, QByteArray(16, '\x11'))},
    };
    // The calls were already made while the table was built; this only judges their results, and
    // EXPECT lets the rest be reported after one fails.
    for (const Bad& c : cases)
        EXPECT_FALSE(c.result.has_value()) << c.what;
    // An empty vector means zeros, as the platform's cipher call does.
    EXPECT_EQ(good,
              *BlockCipher::encrypt(aes, CipherMode::Cbc, CipherPadding::Pkcs7, key, QByteArray(16, '\0'), "hello"));
}

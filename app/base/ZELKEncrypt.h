#pragma once

#include <QString>

// Keys of the request fields, used as their UTF-8 bytes.
inline constexpr char kExtendDESKey[] = "QxTrLmPw";         // one DES key of 8 bytes
inline constexpr char kTelAESKey[] = "ZkVnRbTsYpMdLqWe";    // AES-128 key
inline constexpr char kTelAESVector[] = "9283746150392817"; // AES vector
inline constexpr unsigned kExtendRandomBound = 999999;

// The encoded request fields the service's servers expect.
class ZELKEncrypt {
public:
    // MD5 of the UTF-8 bytes as 32 upper-case hex digits.
    static QString ZELKmd5(const QString& text);

    // The `extend` field: "token,yyyyMMddHHmmss,N" (N random, 0..999998),
    // padded with spaces to whole 8-byte blocks and DES-encoded as hex. A
    // caller without a token passes the empty text.
    static QString extendDES(const QString& token);

    // Stored and sent passwords: the text padded with spaces to whole 8-byte
    // blocks, DES-encoded, as lower-case hex. The empty text gives "".
    static QString encodeDES(const QString& text);

    // The text encodeDES made, padding spaces still at its end; "" for ""
    // or for text that is not hex; nil when the cipher fails.
    static QString decryptDES(const QString& hex);

    // A phone number, AES-encrypted, in the app's own Base64; nil on failure.
    static QString encryptTelAES(const QString& phone);

    // Appends spaces until the UTF-8 length is a multiple of 8.
    static QString padToDESBlocks(const QString& text);
};

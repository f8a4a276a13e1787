#pragma once

#include <QString>

// The DES and AES primitives under the request fields. A null QString is
// nil: the answer when the cipher fails.
class DesUtil {
public:
    // DES in ECB mode without padding over the UTF-8 bytes of the text (the
    // caller pads it to whole 8-byte blocks), under the first 8 bytes of the
    // key text; lower-case hex. Nil, with the log line "DES加密失败", when
    // the text is not whole blocks.
    static QString encryptUseDES(const QString& text, const QString& key);

    // The same after filling the text with spaces to 16, 24 or 32 bytes
    // (the first of them it fits in; an empty or longer text is not
    // filled): nil, with the same log line, when the result is not whole
    // blocks.
    static QString encryptUseDES32(const QString& text, const QString& key);

    // The reverse: hex to bytes, DES in ECB mode without padding, read as
    // UTF-8 (padding spaces are left in place). The empty text for the empty
    // text and for text that is not hex; nil, with the log line
    // "DES解密失败", when the bytes are not whole blocks or not UTF-8.
    static QString decryptUseDES(const QString& hex, const QString& key);

    // AES-128 in CBC mode with PKCS#7 padding under the first 16 bytes of
    // the key and of the vector (zero-filled when shorter), as the app's own
    // Base64 (ConverUtil::base64Encoding); nil when the cipher fails.
    static QString AES128Encrypt(const QString& text, const QString& key, const QString& iv);
};

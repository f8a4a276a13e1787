#pragma once

#include <QString>

inline constexpr char kDES3ChatPasswordKey[] = "T7QA4XR2BN8HWJ5PD3KY6GF9"; // encrypt
inline constexpr char kDES3UploadReplyKey[] = "wobelkasdrivumepzoghatec";  // decrypt
inline constexpr char kDES3Vector[] = "80475916";

// Triple DES (three keys, CBC, PKCS#7) with fixed keys: the chat sign-in's
// password text and the attachment upload's reply.
class DES3Util {
public:
    // Standard Base64 of the encryption under the chat-password key.
    static QString encrypt(const QString& text);

    // Standard Base64 text decrypted under the upload-reply key, as UTF-8.
    // The empty text when it is not Base64 of whole blocks or its padding
    // does not check; nil when the bytes are not UTF-8.
    static QString decrypt(const QString& base64);
};

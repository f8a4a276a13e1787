#pragma once

#include <QByteArray>

#include <optional>

namespace plat {

enum class CipherAlgorithm {
    Des,       // 8-byte key, 8-byte blocks
    TripleDes, // three-key EDE, 24-byte key, 8-byte blocks
    Aes128,    // 16-byte key, 16-byte blocks
};
enum class CipherMode { Ecb, Cbc };
enum class CipherPadding { None, Pkcs7 };
enum class CipherOperation { Encrypt, Decrypt };

// One-shot symmetric block ciphers on OpenSSL. Single DES, which OpenSSL 3
// keeps in its legacy provider, runs on the low-level DES functions: the
// same bytes without loading a provider module into the process.
//
// Every failure gives nothing: a key of the wrong size, a vector of the wrong
// size in CBC mode (an empty vector means all zeros), input that is not whole
// blocks without padding, or padding that does not check when decrypting.
class BlockCipher {
public:
    static std::optional<QByteArray> crypt(CipherOperation op, CipherAlgorithm algorithm, CipherMode mode,
                                           CipherPadding padding, const QByteArray& key, const QByteArray& iv,
                                           const QByteArray& input);

    static std::optional<QByteArray> encrypt(CipherAlgorithm algorithm, CipherMode mode, CipherPadding padding,
                                             const QByteArray& key, const QByteArray& iv, const QByteArray& input)
    {
        return crypt(CipherOperation::Encrypt, algorithm, mode, padding, key, iv, input);
    }
    static std::optional<QByteArray> decrypt(CipherAlgorithm algorithm, CipherMode mode, CipherPadding padding,
                                             const QByteArray& key, const QByteArray& iv, const QByteArray& input)
    {
        return crypt(CipherOperation::Decrypt, algorithm, mode, padding, key, iv, input);
    }

    static int keySize(CipherAlgorithm algorithm);
    static int blockSize(CipherAlgorithm algorithm);
};

} // namespace plat

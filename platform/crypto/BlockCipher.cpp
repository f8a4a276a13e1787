/*
 * Encrypts or decrypts a whole buffer in one call. The sizes of key, vector and input are checked
 * before any cipher work; then single DES goes to desLowLevel, while triple DES and AES-128 run
 * through an OpenSSL context that lives for that call only. Nothing is kept between calls, and a
 * failed step gives no partial output.
 */
#include "platform/crypto/BlockCipher.h"

#include "platform/crypto/DesLowLevel.h"
#include "platform/foundation/FoundationLog.h"

#include <openssl/evp.h>

#include <limits>
#include <memory>

namespace plat {

namespace {

const EVP_CIPHER* cipherFor(CipherAlgorithm algorithm, CipherMode mode)
{
    const bool ecb = mode == CipherMode::Ecb;
    switch (algorithm) {
    case CipherAlgorithm::Des:
        return nullptr; // not in OpenSSL 3's default provider
    case CipherAlgorithm::TripleDes:
        return ecb ? EVP_des_ede3_ecb() : EVP_des_ede3_cbc();
    case CipherAlgorithm::Aes128:
        return ecb ? EVP_aes_128_ecb() : EVP_aes_128_cbc();
    }
    return nullptr;
}

// Lets unique_ptr free the context on every way out of crypt.
struct ContextDeleter {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

} // namespace

int BlockCipher::keySize(CipherAlgorithm algorithm)
{
    switch (algorithm) {
    case CipherAlgorithm::Des:
        return 8;
    case CipherAlgorithm::TripleDes:
        return 24;
    case CipherAlgorithm::Aes128:
        return 16;
    }
    return 0;
}

int BlockCipher::blockSize(CipherAlgorithm algorithm)
{
    return algorithm == CipherAlgorithm::Aes128 ? 16 : 8;
}

std::optional<QByteArray> BlockCipher::crypt(CipherOperation op, CipherAlgorithm algorithm, CipherMode mode,
                                             CipherPadding padding, const QByteArray& key, const QByteArray& iv,
                                             const QByteArray& input)
{
    const int block = blockSize(algorithm);
    if (key.size() != keySize(algorithm))
        return std::nullopt;
    if (mode == CipherMode::Cbc && !iv.isEmpty() && iv.size() != block)
        return std::nullopt;
    if (padding == CipherPadding::None && input.size() % block != 0)
        return std::nullopt;
    // OpenSSL takes and returns lengths as int, and the output may be one block longer than the
    // input, so the sum of both has to fit.
    if (input.size() > std::numeric_limits<int>::max() - block)
        return std::nullopt;
    if (algorithm == CipherAlgorithm::Des)
        return detail::desLowLevel(op, mode, padding, key, iv, input);

    const EVP_CIPHER* cipher = cipherFor(algorithm, mode);
    std::unique_ptr<EVP_CIPHER_CTX, ContextDeleter> context(EVP_CIPHER_CTX_new());
    if (!cipher || !context)
        return std::nullopt;

    // An empty CBC vector becomes one block of zeros, 16 bytes for AES-128. The named array keeps
    // the bytes behind ivBytes alive for the init call.
    const QByteArray vector = mode == CipherMode::Cbc && iv.isEmpty() ? QByteArray(block, '\0') : iv;
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* ivBytes =
        mode == CipherMode::Cbc ? reinterpret_cast<const unsigned char*>(vector.constData()) : nullptr;
    const int encrypt = op == CipherOperation::Encrypt ? 1 : 0;
    if (EVP_CipherInit_ex(context.get(), cipher, nullptr, keyBytes, ivBytes, encrypt) != 1)
        return std::nullopt;
    // OpenSSL pads by default; left on, it would add a whole block to input that already ends on a
    // block boundary.
    EVP_CIPHER_CTX_set_padding(context.get(), padding == CipherPadding::Pkcs7 ? 1 : 0);

    // Room for the padding: 20 bytes with AES-128 and Pkcs7 reserve 36, the update writes 16 and
    // the final step 16 more, and the result is cut to 32.
    QByteArray out(input.size() + block, Qt::Uninitialized);
    int written = 0;
    int finalWritten = 0;
    auto* outBytes = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_CipherUpdate(context.get(), outBytes, &written, reinterpret_cast<const unsigned char*>(input.constData()),
                         int(input.size()))
            != 1
        || EVP_CipherFinal_ex(context.get(), outBytes + written, &finalWritten) != 1) {
        return std::nullopt;
    }
    out.truncate(written + finalWritten);
    return out;
}

} // namespace plat

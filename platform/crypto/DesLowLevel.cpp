// The DES_* functions are marked deprecated from OpenSSL 3.0 on; this file
// targets the 1.1.1 interface on purpose: they need no provider module.
#define OPENSSL_API_COMPAT 10101

#include "platform/crypto/DesLowLevel.h"

#include <openssl/des.h>

#include <cstring>

namespace plat::detail {

// Pads by hand, runs the blocks, then checks and strips the padding by hand, since the low-level
// functions know only whole blocks. In ECB mode the vector is ignored whatever its size.
std::optional<QByteArray> desLowLevel(CipherOperation op, CipherMode mode, CipherPadding padding, const QByteArray& key,
                                      const QByteArray& iv, const QByteArray& input)
{
    constexpr int block = 8;
    if (key.size() != block)
        return std::nullopt;
    if (mode == CipherMode::Cbc && !iv.isEmpty() && iv.size() != block)
        return std::nullopt;

    QByteArray data = input;
    const bool encrypting = op == CipherOperation::Encrypt;
    // Each added byte holds the number of bytes added: 13 bytes get three of value 3, and 16 bytes
    // get a full block of eight 8s, so there is always padding to strip.
    if (encrypting && padding == CipherPadding::Pkcs7)
        data.append(QByteArray(block - data.size() % block, char(block - data.size() % block)));
    if (data.size() % block != 0)
        return std::nullopt;

    DES_cblock keyBlock;
    std::memcpy(keyBlock, key.constData(), block);
    DES_key_schedule schedule;
    // The unchecked call takes any 8 bytes; the checking one refuses keys with wrong parity and
    // the known weak keys.
    DES_set_key_unchecked(&keyBlock, &schedule);

    QByteArray out(data.size(), Qt::Uninitialized);
    const int direction = encrypting ? DES_ENCRYPT : DES_DECRYPT;
    if (mode == CipherMode::Ecb) {
        for (qsizetype at = 0; at < data.size(); at += block) {
            DES_cblock in;
            DES_cblock result;
            std::memcpy(in, data.constData() + at, block);
            DES_ecb_encrypt(&in, &result, &schedule, direction);
            std::memcpy(out.data() + at, result, block);
        }
    } else {
        // Starts as zeros, which serve for an empty iv. DES_ncbc_encrypt writes the last cipher
        // block back into it, so it works on this copy.
        DES_cblock vector{};
        if (!iv.isEmpty())
            std::memcpy(vector, iv.constData(), block);
        DES_ncbc_encrypt(reinterpret_cast<const unsigned char*>(data.constData()),
                         reinterpret_cast<unsigned char*>(out.data()), long(data.size()), &schedule, &vector,
                         direction);
    }

    if (!encrypting && padding == CipherPadding::Pkcs7) {
        if (out.isEmpty())
            return std::nullopt;
        // Read as unsigned, since a plain char of 0x80 or more could turn negative.
        const int pad = static_cast<unsigned char>(out.back());
        if (pad < 1 || pad > block)
            return std::nullopt;
        // With a last byte of 3, the last three bytes must all be 3. The output is at least one
        // block here and pad at most 8, so the index stays in range.
        for (int i = 1; i <= pad; ++i) {
            if (static_cast<unsigned char>(out[out.size() - i]) != pad)
                return std::nullopt;
        }
        out.chop(pad);
    }
    return out;
}

} // namespace plat::detail

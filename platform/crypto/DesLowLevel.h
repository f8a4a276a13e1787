#pragma once

#include "platform/crypto/BlockCipher.h"

namespace plat::detail {

// Single DES on OpenSSL's low-level DES functions. Same contract as BlockCipher::crypt with
// CipherAlgorithm::Des.
std::optional<QByteArray> desLowLevel(CipherOperation op, CipherMode mode, CipherPadding padding, const QByteArray& key,
                                      const QByteArray& iv, const QByteArray& input);

} // namespace plat::detail

#pragma once

#include "platform/crypto/BlockCipher.h"

namespace plat::detail {

// Single DES on OpenSSL's low-level DES functions, for machines whose
// OpenSSL has no legacy provider. Same contract as BlockCipher::crypt with
// CipherAlgorithm::Des.
std::optional<QByteArray> desLowLevel(CipherOperation op, CipherMode mode, CipherPadding padding, const QByteArray& key,
                                      const QByteArray& iv, const QByteArray& input);

} // namespace plat::detail

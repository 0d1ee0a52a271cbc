// Keys that offer only the raw signing mechanisms of PKCS#11 (CKM_RSA_PKCS, CKM_ECDSA), as tokens
// and NSS databases do: what the mechanism is given to sign data with SHA-1, and the signature
// value a PKCS#7 SignerInfo carries made from what it returns.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kaldoven::openssl {

enum class RawKeyType { kRsa, kEcdsa };

// RSA: the DER DigestInfo of SHA-1 and the SHA-1 digest of `data`; ECDSA: the digest alone.
// std::nullopt when the digest cannot be made.
std::optional<std::vector<uint8_t>> RawSigningInput(RawKeyType type, std::span<const uint8_t> data);

// RSA: `raw` unchanged; ECDSA: r and s (each half of `raw`) as a DER Ecdsa-Sig-Value.
// std::nullopt when `raw` cannot be such a value.
std::optional<std::vector<uint8_t>> SignatureValue(RawKeyType type, std::vector<uint8_t> raw);

}  // namespace kaldoven::openssl

/*
 * Wraps a raw private-key operation from both sides: RawSigningInput hashes the data into what the
 * key signs, and SignatureValue encodes what the key returns. Both calls need the same key type,
 * since it decides the layout on each side. No state is kept between them, and failure comes back
 * as std::nullopt.
 */
#include "backends/openssl/raw_signature.h"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <memory>

namespace kaldoven::openssl {
namespace {

struct EcdsaSigFree {
  void operator()(ECDSA_SIG* p) const { ECDSA_SIG_free(p); }
};

}  // namespace

std::optional<std::vector<uint8_t>> RawSigningInput(RawKeyType type, std::span<const uint8_t> data) {
  // DigestInfo ::= SEQUENCE { SEQUENCE { sha1, NULL }, OCTET STRING digest }
  std::vector<uint8_t> input;
  if (type == RawKeyType::kRsa)
    input = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};
  // The digest is written straight behind the prefix. For RSA that is 15 + 20 = 35 bytes, which
  // agrees with the outer SEQUENCE length 0x21 (33) plus its two header bytes.
  const size_t prefix = input.size();
  input.resize(prefix + 20);
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), input.data() + prefix, &length, EVP_sha1(), nullptr) != 1 ||
      length != 20) {
    ERR_clear_error();
    return std::nullopt;
  }
  return input;
}

std::optional<std::vector<uint8_t>> SignatureValue(RawKeyType type, std::vector<uint8_t> raw) {
  if (type == RawKeyType::kRsa) return raw;
  if (raw.empty() || raw.size() % 2 != 0) return std::nullopt;
  const int half = static_cast<int>(raw.size() / 2);
  std::unique_ptr<ECDSA_SIG, EcdsaSigFree> signature(ECDSA_SIG_new());
  BIGNUM* r = BN_bin2bn(raw.data(), half, nullptr);
  BIGNUM* s = BN_bin2bn(raw.data() + half, half, nullptr);
  // ECDSA_SIG_set0 takes over r and s only when it succeeds, so on this path both must still be
  // freed; BN_free accepts null.
  if (!signature || r == nullptr || s == nullptr || ECDSA_SIG_set0(signature.get(), r, s) != 1) {
    BN_free(r);
    BN_free(s);
    ERR_clear_error();
    return std::nullopt;
  }
  unsigned char* der = nullptr;
  const int length = i2d_ECDSA_SIG(signature.get(), &der);
  if (length <= 0) {
    ERR_clear_error();
    return std::nullopt;
  }
  std::vector<uint8_t> value(der, der + length);
  OPENSSL_free(der);
  return value;
}

}  // namespace kaldoven::openssl

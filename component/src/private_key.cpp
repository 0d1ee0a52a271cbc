/*
 * Produces signature values from SHA-1 digests for two sorts of key. A key in memory goes through
 * MemoryPrivateKey, where OpenSSL does the encoding. A key that offers only a raw mechanism needs
 * a call on either side of it: RawSigningInput prepares what the mechanism signs, then
 * SignatureValue encodes what it returns. Failures detected here end in SigningFailed.
 */
#include "private_key.h"

#include <openssl/ec.h>
#include <openssl/err.h>

#include "messages.h"

namespace kaldoven {
namespace {

struct EcdsaSigFree {
  void operator()(ECDSA_SIG* p) const { ECDSA_SIG_free(p); }
};

class MemoryPrivateKey final : public PrivateKey {
 public:
  explicit MemoryPrivateKey(EvpPkeyPtr key) : key_(std::move(key)) {}

  // What OpenSSL's own PKCS#7 signing does with the key: sign the digest with SHA-1 named.
  std::vector<uint8_t> SignSha1Digest(std::span<const uint8_t> digest) override {
    std::unique_ptr<EVP_PKEY_CTX, EvpPkeyCtxFree> context(EVP_PKEY_CTX_new(key_.get(), nullptr));
    size_t size = 0;
    // Naming SHA-1 makes OpenSSL add the DigestInfo for an RSA key. The signing call without an
    // output buffer only asks for the largest size the value can have.
    if (!context || EVP_PKEY_sign_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_signature_md(context.get(), EVP_sha1()) != 1 ||
        EVP_PKEY_sign(context.get(), nullptr, &size, digest.data(), digest.size()) != 1) {
      SigningFailed();
    }
    std::vector<uint8_t> value(size);
    if (EVP_PKEY_sign(context.get(), value.data(), &size, digest.data(), digest.size()) != 1) SigningFailed();
    // A DER ECDSA signature varies in length, so fewer bytes than the maximum may have been
    // written; the unused tail must not become part of the value.
    value.resize(size);
    return value;
  }

 private:
  EvpPkeyPtr key_;
};

}  // namespace

void SigningFailed() {
  ERR_clear_error();
  Raise(kMsgSigningFailed);
}

std::unique_ptr<PrivateKey> MemoryKey(EvpPkeyPtr key) {
  return std::make_unique<MemoryPrivateKey>(std::move(key));
}

std::vector<uint8_t> RawSigningInput(RawKeyType type, std::span<const uint8_t> digest) {
  if (type == RawKeyType::kEcdsa) return {digest.begin(), digest.end()};
  // DigestInfo ::= SEQUENCE { SEQUENCE { sha1, NULL }, OCTET STRING digest }
  std::vector<uint8_t> info = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E,
                               0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};
  // The prefix holds lengths that fit a 20-byte digest only; the finished input is 15 + 20 = 35
  // bytes.
  if (digest.size() != 20) SigningFailed();
  info.insert(info.end(), digest.begin(), digest.end());
  return info;
}

std::vector<uint8_t> SignatureValue(RawKeyType type, std::vector<uint8_t> raw) {
  if (type == RawKeyType::kRsa) return raw;
  if (raw.empty() || raw.size() % 2 != 0) SigningFailed();
  // The raw value is r and s at equal width: 64 bytes split into 32 and 32.
  const int half = static_cast<int>(raw.size() / 2);
  std::unique_ptr<ECDSA_SIG, EcdsaSigFree> signature(ECDSA_SIG_new());
  BIGNUM* r = BN_bin2bn(raw.data(), half, nullptr);
  BIGNUM* s = BN_bin2bn(raw.data() + half, half, nullptr);
  // ECDSA_SIG_set0 takes ownership of r and s only when it succeeds, so it comes last in the test
  // and the failure branch frees both; BN_free accepts null.
  if (!signature || r == nullptr || s == nullptr || ECDSA_SIG_set0(signature.get(), r, s) != 1) {
    BN_free(r);
    BN_free(s);
    SigningFailed();
  }
  unsigned char* der = nullptr;
  const int length = i2d_ECDSA_SIG(signature.get(), &der);
  if (length <= 0) SigningFailed();
  std::vector<uint8_t> value(der, der + length);
  OPENSSL_free(der);
  return value;
}

}  // namespace kaldoven

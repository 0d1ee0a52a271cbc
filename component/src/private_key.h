// The private-key operation of a signer, done wherever its key lives: in memory (a PKCS#12 file),
// in an NSS database or on a PKCS#11 token. Everything else of a signature is built by us.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace kaldoven {

struct X509Free {
  void operator()(X509* p) const { X509_free(p); }
};
struct EvpPkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct EvpPkeyCtxFree {
  void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, EvpPkeyFree>;

// Raises message 107, leaving OpenSSL's error queue empty for the caller.
[[noreturn]] void SigningFailed();

class PrivateKey {
 public:
  virtual ~PrivateKey() = default;
  // The signature value over a SHA-1 digest, encoded as a PKCS#7 SignerInfo carries it (RSA:
  // PKCS#1 v1.5 over the DigestInfo; ECDSA: the DER Ecdsa-Sig-Value). Raises message 107.
  virtual std::vector<uint8_t> SignSha1Digest(std::span<const uint8_t> digest) = 0;
};

// A key held in memory, as a PKCS#12 file gives it: OpenSSL signs with it.
std::unique_ptr<PrivateKey> MemoryKey(EvpPkeyPtr key);

// A certificate found in a store and what signs for it (null when the store holds no key for it).
struct FoundCertificate {
  X509Ptr certificate;
  std::unique_ptr<PrivateKey> key;
};

// Keys that offer only the raw mechanisms of PKCS#11 (CKM_RSA_PKCS, CKM_ECDSA), as tokens and NSS
// do: what the mechanism signs for a SHA-1 digest, and the signature value from what it returns.
enum class RawKeyType { kRsa, kEcdsa };

// RSA: the DER DigestInfo of SHA-1 and the digest; ECDSA: the digest itself.
std::vector<uint8_t> RawSigningInput(RawKeyType type, std::span<const uint8_t> digest);

// RSA: unchanged; ECDSA: r and s (each half of `raw`) as a DER Ecdsa-Sig-Value. Raises 107.
std::vector<uint8_t> SignatureValue(RawKeyType type, std::vector<uint8_t> raw);

}  // namespace kaldoven

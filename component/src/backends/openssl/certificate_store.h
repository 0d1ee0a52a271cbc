// The stores behind the personal store "MY" on this platform, and the private-key operation each
// of them provides. A store yields its certificates as OpenSSL objects; the key may stay where it
// lives (a token, a database): the PKCS#7 message is built here and asks the key only for the one
// signature it carries.
#pragma once

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kaldoven::openssl {

struct X509Free {
  void operator()(X509* p) const { X509_free(p); }
};
struct EvpPkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, EvpPkeyFree>;

// The private key of a store certificate.
class PrivateKey {
 public:
  virtual ~PrivateKey() = default;
  // The signature of `data` with SHA-1 under the key's own scheme (PKCS#1 v1.5 for RSA keys), as
  // the SignerInfo of a PKCS#7 message carries it; std::nullopt when the key cannot sign.
  virtual std::optional<std::vector<uint8_t>> SignSha1(std::span<const uint8_t> data) const = 0;
};

// A key held in memory, as a PKCS#12 file gives it.
class InMemoryKey final : public PrivateKey {
 public:
  explicit InMemoryKey(EvpPkeyPtr key) : key_(std::move(key)) {}
  std::optional<std::vector<uint8_t>> SignSha1(std::span<const uint8_t> data) const override;

 private:
  EvpPkeyPtr key_;
};

// A certificate of a store, and its private key (null when the store holds none for it).
struct StoreEntry {
  X509Ptr certificate;
  std::unique_ptr<PrivateKey> key;
};

// One store of certificates.
class CertificateStore {
 public:
  virtual ~CertificateStore() = default;

  // Offers each entry in the store's order, with where it lies inside the store (a file, a token;
  // empty when the store has no parts), until `take` returns true. A key handed out may need its
  // store: the store outlives it.
  using Take = std::function<bool(const std::string& where, StoreEntry& candidate)>;
  virtual void Offer(const Take& take) const = 0;

  // The first entry, in the store's order, whose subject as simple name text (SimpleNameText)
  // contains `text` ignoring case (ContainsIgnoringCase).
  std::optional<StoreEntry> FindBySubject(std::u16string_view text) const;
};

// Why a store of the personal store cannot be opened, as the user is told.
class StoreFailure : public std::exception {
 public:
  explicit StoreFailure(std::string reason) : reason_(std::move(reason)) {}
  const char* what() const noexcept override { return reason_.c_str(); }

 private:
  std::string reason_;
};

// The password of a store file or database, or a token's PIN: the first line that the program
// named by KALDOVEN_ASKPASS prints when called with `prompt` as its one argument; std::nullopt
// when the variable is unset or the program cannot run or fails.
std::optional<std::string> AskPassword(const std::string& prompt);

// Wipes a secret held in a string when the scope ends.
class Wipe {
 public:
  explicit Wipe(std::string& secret) : secret_(secret) {}
  ~Wipe() { OPENSSL_cleanse(secret_.data(), secret_.size()); }
  Wipe(const Wipe&) = delete;
  Wipe& operator=(const Wipe&) = delete;

 private:
  std::string& secret_;
};

}  // namespace kaldoven::openssl

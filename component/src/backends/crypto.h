// What FIRMA asks of the platform's cryptography: the digest, the personal certificate store "MY"
// with its subject search, a certificate's subject as text, and the detached signature. One
// implementation per build, chosen by CMake: OpenSSL here (backends/openssl/).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kaldoven::crypto {

// The same digest of bytes given in pieces, so a file need not be held whole. Every step raises
// message 107 on failure.
class Sha1Digest {
 public:
  Sha1Digest();
  ~Sha1Digest();
  Sha1Digest(const Sha1Digest&) = delete;
  Sha1Digest& operator=(const Sha1Digest&) = delete;

  void Update(const uint8_t* data, size_t size);
  // The digest of everything given so far as 40 uppercase hex digits; once.
  std::string FinishHex();

 private:
  void* context_;  // the back end's own
};

// The SHA-1 digest of the bytes as 40 uppercase hex digits; raises message 107 on failure.
inline std::string Sha1Hex(const uint8_t* data, size_t size) {
  Sha1Digest digest;
  digest.Update(data, size);
  return digest.FinishHex();
}

// A certificate of the personal store, with the means to sign as its holder.
class SigningCertificate {
 public:
  virtual ~SigningCertificate() = default;

  // The subject in the platform's name-to-text form: attribute types as dotted OIDs, one relative
  // distinguished name per line (CR LF between lines), "OID=value", several values of one RDN
  // joined by " + ", values holding special characters in double quotes; in the system's
  // single-byte code page.
  virtual std::string SubjectText() const = 0;

  // A detached PKCS#7 signedData (DER) over `content`: SHA-1, the signer's certificate alone, the
  // signed attributes contentType, messageDigest, signingTime (UTCTime, now) and
  // sMIMECapabilities holding only RC2-CBC with 40 bits. Raises message 107 on any failure, a
  // missing or unusable private key included.
  virtual std::vector<uint8_t> SignDetached(std::string_view content) const = 0;
};

// Receives one line for each store of the personal store that is skipped because it cannot be
// opened or read, naming it and saying why. The library never prints: the `kaldoven` command
// writes these lines to standard error.
using StoreReport = std::function<void(const std::string& line)>;

// One store of the personal store as `kaldoven firma --list` shows it: its name and, for each
// certificate, where it lies in the store (empty when the store has no parts) and its subject as
// the simple name text that FIRMA's text is looked for in.
struct StoreListing {
  std::string store;
  std::vector<std::pair<std::string, std::u16string>> certificates;
};

// The user's personal certificate store "MY": on some platforms a list of stores searched in order.
class PersonalStore {
 public:
  virtual ~PersonalStore() = default;

  // The first certificate, in the store's own order, whose subject rendered as simple name text
  // contains `text` ignoring case; null when none does. Validity, key usage and the presence of
  // a private key are not looked at.
  virtual std::unique_ptr<SigningCertificate> FindBySubject(std::u16string_view text) const = 0;

  // Every store that opens, in search order, with its certificates. Asks for no PIN.
  virtual std::vector<StoreListing> List() const = 0;
};

// Raises message 104 when no store of the personal store can be opened; `report` hears of the
// stores skipped, now or while searching.
std::unique_ptr<PersonalStore> OpenPersonalStore(const StoreReport& report = {});

}  // namespace kaldoven::crypto

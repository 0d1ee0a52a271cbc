// The personal certificate store "MY": a folder of PKCS#12 files (*.p12, *.pfx) that yields its
// certificates in file-name order, and the subject search FIRMA selects its signer with.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kaldoven {

struct X509Free {
  void operator()(X509* p) const { X509_free(p); }
};
struct EvpPkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, EvpPkeyFree>;

// A certificate of the store and the private key its file holds for it (null when none).
struct StoreCertificate {
  X509Ptr certificate;
  EvpPkeyPtr key;
};

// $KALDOVEN_CERT_STORE, else $XDG_DATA_HOME/kaldoven/store/MY (~/.local/share when unset).
std::filesystem::path PersonalStoreFolder();

// The subject as simple name text: the attribute values alone, in encoded order, joined by ", "
// (values of one multi-valued RDN by " + "). Non-string values appear as '#' and their DER in hex.
std::u16string SimpleNameText(const X509_NAME* name);

// Whether `needle` occurs in `haystack`, folding the case of ASCII and Latin-1 letters.
bool ContainsIgnoringCase(std::u16string_view haystack, std::u16string_view needle);

// The password of a store file: the first line that the program named by KALDOVEN_ASKPASS prints
// when called with `prompt` as its one argument; std::nullopt when the variable is unset or the
// program cannot run or fails.
std::optional<std::string> AskPassword(const std::string& prompt);

class PersonalStore {
 public:
  // Lists the folder; raises message 104 when it cannot be read.
  explicit PersonalStore(const std::filesystem::path& folder);

  // The store's files, in the order their certificates are yielded.
  const std::vector<std::filesystem::path>& files() const { return files_; }

  // The first certificate whose simple name text contains `text` ignoring case. A file is opened
  // with the empty password, else with the one KALDOVEN_ASKPASS gives; a file that opens with
  // neither is skipped, and files after the match are never opened.
  std::optional<StoreCertificate> FindBySubject(std::u16string_view text) const;

 private:
  std::vector<std::filesystem::path> files_;
};

// Opens the personal store (message 104), checks that `certificado` is exactly nine characters
// and finds it (message 105).
StoreCertificate FindSigningCertificate(std::u16string_view certificado);

}  // namespace kaldoven

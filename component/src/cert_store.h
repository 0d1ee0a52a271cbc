// The PKCS#12 folder of the personal store: *.p12 and *.pfx files that yield their certificates in
// file-name order, and the subject search FIRMA selects its signer with.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "private_key.h"
#include "store_search.h"

namespace kaldoven {

// A certificate of the store and the private key its file holds for it (null when none).
struct StoreCertificate {
  X509Ptr certificate;
  EvpPkeyPtr key;
};

// The subject as simple name text: the attribute values alone, in encoded order, joined by ", "
// (values of one multi-valued RDN by " + "). Non-string values appear as '#' and their DER in hex.
std::u16string SimpleNameText(const X509_NAME* name);

// Whether `needle` occurs in `haystack`, folding the case of ASCII and Latin-1 letters.
bool ContainsIgnoringCase(std::u16string_view haystack, std::u16string_view needle);

class PersonalStore final : public CertificateStore {
 public:
  // Lists the folder; throws StoreFailure when it cannot be read.
  explicit PersonalStore(const std::filesystem::path& folder);

  // The store's files, in the order their certificates are yielded.
  const std::vector<std::filesystem::path>& files() const { return files_; }

  // Each file's certificates, at the file's name. A file is opened with the empty password, else
  // with the one KALDOVEN_ASKPASS gives; a file that opens with neither is skipped, and files after
  // the one taken are never opened.
  void Offer(const Take& take) override;

 private:
  std::vector<std::filesystem::path> files_;
};

}  // namespace kaldoven

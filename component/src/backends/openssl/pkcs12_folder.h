// The personal store as a folder of PKCS#12 files (*.p12, *.pfx) that yields its certificates in
// file-name order.
#pragma once

#include <filesystem>
#include <vector>

#include "backends/openssl/certificate_store.h"

namespace kaldoven::openssl {

// $KALDOVEN_CERT_STORE, else the user's data folder's kaldoven/store/MY; empty when neither is known.
std::filesystem::path PersonalStoreFolder();

class Pkcs12FolderStore final : public CertificateStore {
 public:
  // Lists the folder; raises message 104 when it cannot be read.
  explicit Pkcs12FolderStore(const std::filesystem::path& folder);

  // The store's files, in the order their certificates are yielded.
  const std::vector<std::filesystem::path>& files() const { return files_; }

  // Each file's entries, at the file's name. A file is opened with the empty password, else with
  // the one KALDOVEN_ASKPASS gives; a file that opens with neither is skipped, and files after the
  // one taken are never opened. A file without a key contributes its certificates, which can be
  // found but cannot sign.
  void Offer(const Take& take) const override;

 private:
  std::vector<std::filesystem::path> files_;
};

}  // namespace kaldoven::openssl

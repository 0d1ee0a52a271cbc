// The personal store as a folder of PKCS#12 files (*.p12, *.pfx) that yields its certificates in
// file-name order.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backends/openssl/certificate_store.h"

namespace kaldoven::openssl {

// $KALDOVEN_CERT_STORE, else the user's data folder's kaldoven/store/MY; empty when neither is known.
std::filesystem::path PersonalStoreFolder();

// The password of a store file: the first line that the program named by KALDOVEN_ASKPASS prints
// when called with `prompt` as its one argument; std::nullopt when the variable is unset or the
// program cannot run or fails.
std::optional<std::string> AskPassword(const std::string& prompt);

class Pkcs12FolderStore final : public CertificateStore {
 public:
  // Lists the folder; raises message 104 when it cannot be read.
  explicit Pkcs12FolderStore(const std::filesystem::path& folder);

  // The store's files, in the order their certificates are yielded.
  const std::vector<std::filesystem::path>& files() const { return files_; }

  // A file is opened with the empty password, else with the one KALDOVEN_ASKPASS gives; a file
  // that opens with neither is skipped, and files after the match are never opened. A file
  // without a key contributes its certificates, which can be found but cannot sign.
  std::optional<StoreEntry> FindBySubject(std::u16string_view text) const override;

 private:
  std::vector<std::filesystem::path> files_;
};

}  // namespace kaldoven::openssl

// The personal store "MY" on this platform: a list of stores searched in order for the first
// certificate whose subject holds the text FIRMA is given. The PKCS#12 folder comes first, then the
// NSS databases, then the tokens of the PKCS#11 modules, as the settings name them.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "component_settings.h"
#include "private_key.h"

namespace kaldoven {

// Receives one line for each store that is skipped because it fails, naming it and saying why.
// The library never prints: the `kaldoven` command writes these lines to standard error.
using StoreReport = std::function<void(const std::string& line)>;

class CertificateStore {
 public:
  virtual ~CertificateStore() = default;

  // Offers each certificate in the store's order with where it lies inside the store (a file, a
  // token; empty when the store has no parts), until `take` returns true.
  using Take = std::function<bool(const std::string& where, FoundCertificate& candidate)>;
  virtual void Offer(const Take& take) = 0;
};

// The store as a user names it, e.g. "NSS database sql:/home/ana/.pki/nssdb".
std::string StoreName(const StoreLocation& location);

// Opens one configured store; throws StoreFailure when it cannot be opened. A PKCS#11 module
// reports the tokens it skips.
std::unique_ptr<CertificateStore> OpenStore(const StoreLocation& location, const StoreReport& report);

// What makes a store fail to open, said to the user through the report.
class StoreFailure : public std::exception {
 public:
  explicit StoreFailure(std::string reason) : reason_(std::move(reason)) {}
  const char* what() const noexcept override { return reason_.c_str(); }

 private:
  std::string reason_;
};

// Opens the configured stores one after the other, handing each that opens to `visit` until it
// returns true; a store that fails is reported and skipped. False when no store opened at all.
bool VisitStores(const std::vector<StoreLocation>& locations, const StoreReport& report,
                 const std::function<bool(const StoreLocation&, std::unique_ptr<CertificateStore>&)>& visit);

// The first certificate of the store whose simple name text contains `text` ignoring case.
std::optional<FoundCertificate> FindInStore(CertificateStore& store, std::u16string_view text);

// A store as `kaldoven firma --list` shows it: its name and, for each certificate, where it lies in
// the store and its simple name text, which FIRMA's text is looked for in.
struct StoreListing {
  std::string store;
  std::vector<std::pair<std::string, std::u16string>> certificates;
};

// Every configured store that opens, in search order; false when none opened.
bool ListStores(std::vector<StoreListing>& listings, const StoreReport& report);

// The certificate FIRMA signs with and the store that holds its key open.
struct SigningCertificate {
  std::unique_ptr<CertificateStore> store;
  FoundCertificate found;  // released before the store
};

// Opens the configured stores (message 104 when none opens), checks that `certificado` is exactly
// nine characters (message 105) and finds its first match across the stores (message 105).
SigningCertificate FindSigningCertificate(std::u16string_view certificado, const StoreReport& report = {});

}  // namespace kaldoven

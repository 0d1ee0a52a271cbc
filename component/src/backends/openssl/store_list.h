// The stores the personal store "MY" is made of, searched in order: the PKCS#12 folder, then (on
// Linux, where the build defines KALDOVEN_TOKEN_STORES) the NSS databases and the tokens of the
// PKCS#11 modules that the settings name.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "backends/crypto.h"
#include "backends/openssl/certificate_store.h"

namespace kaldoven::openssl {

// One store of the list.
struct StoreLocation {
  enum class Kind { kPkcs12Folder, kNssDatabase, kPkcs11Module };
  Kind kind;
  std::string location;  // the folder, the NSS database ("sql:/path"), the module's path or file name
  bool operator==(const StoreLocation&) const = default;
};

// The stores in search order: the PKCS#12 folder, the NSS databases of NSSDB and the PKCS#11
// modules of PKCS11 in section FIRMA of the component's settings file (each a list separated by
// ";"). KALDOVEN_NSS_DB and KALDOVEN_PKCS11_MODULE replace their key's list when set; set but
// empty, they name no store. A database without a prefix such as "sql:" gets "sql:". A store left
// at its default is listed only when it exists: the folder, sql:$HOME/.pki/nssdb and p11-kit's
// proxy module. Read afresh on each call.
std::vector<StoreLocation> LoadStoreLocations();

// The store as a user names it, e.g. "NSS database sql:/home/ana/.pki/nssdb".
std::string StoreName(const StoreLocation& location);

// Opens one store; throws StoreFailure when it cannot be opened. A PKCS#11 module reports the
// tokens it skips.
std::unique_ptr<CertificateStore> OpenStore(const StoreLocation& location, const crypto::StoreReport& report);

}  // namespace kaldoven::openssl

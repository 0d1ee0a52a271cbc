// The component's own settings: where VERIFICA sends its requests, an extra CA to trust for a
// private service, the network time-outs, and the stores FIRMA searches.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kaldoven {

struct VerificaSettings {
  std::string url;     // the verification endpoint
  std::string caFile;  // PEM file of CAs trusted besides the system's; empty for none
  long connectTimeoutSeconds = 60;
  long stallTimeoutSeconds = 30;  // no progress for this long aborts the exchange
};

inline constexpr char kDefaultVerificaUrl[] = "https://127.0.0.1:8443/sincertificados";

// $XDG_CONFIG_HOME/kaldoven/kaldoven.ini, with ~/.config when XDG_CONFIG_HOME is unset or not absolute.
std::filesystem::path ComponentSettingsFile();

// Section VERIFICA of the settings file (keys URL and CAFILE), each overridden by its environment
// variable (KALDOVEN_URL, KALDOVEN_CAFILE) when that is set and not empty. The time-outs come from
// KALDOVEN_CONNECT_TIMEOUT and KALDOVEN_STALL_TIMEOUT (whole seconds, 1 to 3600); anything else
// leaves the defaults. Read afresh on each call: the component keeps nothing between calls.
VerificaSettings LoadVerificaSettings();

// One store of the personal store list.
struct StoreLocation {
  enum class Kind { kPkcs12Folder, kNssDatabase, kPkcs11Module };
  Kind kind;
  std::string location;  // the folder, the NSS database ("sql:/path"), the module's path or file name
  bool operator==(const StoreLocation&) const = default;
};

// The PKCS#12 folder: $KALDOVEN_CERT_STORE, else $XDG_DATA_HOME/kaldoven/store/MY (~/.local/share
// when unset); empty when there is no home folder either.
std::filesystem::path PersonalStoreFolder();

// The stores FIRMA searches, in order: the PKCS#12 folder, the NSS databases of [FIRMA] NSSDB, the
// PKCS#11 modules of [FIRMA] PKCS11 (each key a list separated by ";"). KALDOVEN_NSS_DB and
// KALDOVEN_PKCS11_MODULE replace their key's list when set; set but empty, they name no store. A
// database without a prefix such as "sql:" gets "sql:". A store left at its default is listed only
// when it exists: the folder, sql:$HOME/.pki/nssdb and p11-kit's proxy module.
std::vector<StoreLocation> LoadStoreLocations();

}  // namespace kaldoven

/*
 * Turns environment variables, the settings file and built-in defaults into an ordered list of
 * locations, and a location into an open store or a display name. LoadStoreLocations only records
 * where stores are; a store is opened when OpenStore is given its entry, so a listed store can
 * still fail there. Without KALDOVEN_TOKEN_STORES only the folder can be listed, and OpenStore
 * refuses the other kinds.
 */
#include "backends/openssl/store_list.h"

#include <optional>
#include <string_view>
#include <system_error>

#include "backends/openssl/pkcs12_folder.h"
#include "component_settings.h"
#include "messages.h"
#include "platform/os/environment.h"
#include "platform/profile.h"

#ifdef KALDOVEN_TOKEN_STORES
#include "backends/nss/nss_database.h"
#include "backends/pkcs11/pkcs11_module.h"
#endif

namespace kaldoven::openssl {
namespace {

// The entries of a list separated by ";", without surrounding blanks and empty entries.
std::vector<std::string> SplitList(std::string_view list) {
  std::vector<std::string> entries;
  while (!list.empty()) {
    const auto end = list.find(';');
    std::string_view entry = list.substr(0, end);
    // The list moves on before the blank test, because the continue below would otherwise meet the
    // same entry forever. For example, " a ; ;b" gives "a" and "b".
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    const auto first = entry.find_first_not_of(" \t");
    if (first == std::string_view::npos) continue;
    entry = entry.substr(first, entry.find_last_not_of(" \t") - first + 1);
    entries.emplace_back(entry);
  }
  return entries;
}

// The list named by the environment variable when it is set (even empty), else by the settings
// key when present, else std::nullopt: the default applies.
[[maybe_unused]] std::optional<std::vector<std::string>> ConfiguredList(const char* variable,
                                                                        const char* key) {
  if (auto value = platform::os::GetEnv(variable)) return SplitList(*value);
  // Reached when GetEnv gave no value. A variable that is set all the same yields an empty list,
  // not std::nullopt, so neither the settings key nor the default is consulted.
  if (platform::os::IsEnvSet(variable)) return std::vector<std::string>{};
  if (auto stored = platform::ReadProfileString(ComponentSettingsFile(), "FIRMA", key))
    return SplitList(*stored);
  return std::nullopt;
}

// The error_code overload makes a path that cannot be examined count as no directory instead of
// throwing.
bool IsDirectory(const std::filesystem::path& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_directory(path, ec);
}

}  // namespace

std::vector<StoreLocation> LoadStoreLocations() {
  using Kind = StoreLocation::Kind;
  std::vector<StoreLocation> stores;
  // A folder named by the variable is listed without checking that it exists, so a wrong path
  // shows up as a failure in OpenStore; the default folder is left out when missing.
  if (const auto folder = PersonalStoreFolder();
      platform::os::GetEnv("KALDOVEN_CERT_STORE") || IsDirectory(folder)) {
    stores.push_back({Kind::kPkcs12Folder, folder.string()});
  }

#ifdef KALDOVEN_TOKEN_STORES
  if (const auto databases = ConfiguredList("KALDOVEN_NSS_DB", "NSSDB")) {
    for (const auto& database : *databases) {
      // A colon counts as a prefix only if the entry is not an absolute path: "/a:b" becomes
      // "sql:/a:b", while "sql:/a" stays unchanged.
      const bool prefixed = database.find(':') != std::string::npos && database[0] != '/';
      stores.push_back({Kind::kNssDatabase, prefixed ? database : "sql:" + database});
    }
  } else if (const auto home = platform::os::HomeFolder(); IsDirectory(home / ".pki/nssdb")) {
    stores.push_back({Kind::kNssDatabase, "sql:" + (home / ".pki/nssdb").string()});
  }

  if (const auto modules = ConfiguredList("KALDOVEN_PKCS11_MODULE", "PKCS11")) {
    for (const auto& module : *modules) stores.push_back({Kind::kPkcs11Module, module});
  } else if (std::error_code ec; std::filesystem::is_regular_file(KALDOVEN_P11_KIT_PROXY, ec)) {
    stores.push_back({Kind::kPkcs11Module, KALDOVEN_P11_KIT_PROXY});
  }
#endif
  return stores;
}

std::string StoreName(const StoreLocation& location) {
  switch (location.kind) {
    case StoreLocation::Kind::kPkcs12Folder:
      return "PKCS#12 folder " + location.location;
    case StoreLocation::Kind::kNssDatabase:
      return "NSS database " + location.location;
    case StoreLocation::Kind::kPkcs11Module:
      return "PKCS#11 module " + location.location;
  }
  return location.location;
}

std::unique_ptr<CertificateStore> OpenStore(const StoreLocation& location,
                                            [[maybe_unused]] const crypto::StoreReport& report) {
  switch (location.kind) {
    case StoreLocation::Kind::kPkcs12Folder:
      // The constructor's MessageError becomes a StoreFailure, the type OpenStore promises its
      // callers.
      try {
        return std::make_unique<Pkcs12FolderStore>(location.location);
      } catch (const MessageError&) {
        throw StoreFailure("the folder cannot be read");
      }
#ifdef KALDOVEN_TOKEN_STORES
    case StoreLocation::Kind::kNssDatabase:
      return nss::OpenNssDatabase(location.location);
    case StoreLocation::Kind::kPkcs11Module:
      return pkcs11::OpenPkcs11Module(location.location, report);
#endif
    // Also takes the token kinds when their cases are not compiled in.
    default:
      break;
  }
  throw StoreFailure("this kind of store is not available here");
}

}  // namespace kaldoven::openssl

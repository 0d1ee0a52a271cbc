#include "component_settings.h"

#include <pwd.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/profile.h"

namespace kaldoven {
namespace {

std::optional<std::string> Env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

long Seconds(const char* name, long fallback) {
  const auto text = Env(name);
  if (!text) return fallback;
  long value = 0;
  const char* end = text->data() + text->size();
  const auto [stop, ec] = std::from_chars(text->data(), end, value);
  if (ec != std::errc() || stop != end || value < 1 || value > 3600) return fallback;
  return value;
}

std::filesystem::path HomeFolder() {
  if (const auto home = Env("HOME")) return *home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
  return {};
}

// The entries of a list separated by ";", without surrounding blanks and empty entries.
std::vector<std::string> SplitList(std::string_view list) {
  std::vector<std::string> entries;
  while (!list.empty()) {
    const auto end = list.find(';');
    std::string_view entry = list.substr(0, end);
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
std::optional<std::vector<std::string>> ConfiguredList(const char* variable, const char* key) {
  if (const char* value = std::getenv(variable)) return SplitList(value);
  if (auto stored = platform::ReadProfileString(ComponentSettingsFile(), "FIRMA", key))
    return SplitList(*stored);
  return std::nullopt;
}

bool IsDirectory(const std::filesystem::path& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_directory(path, ec);
}

}  // namespace

std::filesystem::path ComponentSettingsFile() {
  std::filesystem::path base;
  if (const auto xdg = Env("XDG_CONFIG_HOME"); xdg && (*xdg)[0] == '/') {
    base = *xdg;
  } else if (const auto home = Env("HOME")) {
    base = std::filesystem::path(*home) / ".config";
  } else {
    base = ".config";
  }
  return base / "kaldoven" / "kaldoven.ini";
}

std::filesystem::path PersonalStoreFolder() {
  if (const auto store = Env("KALDOVEN_CERT_STORE")) return *store;
  std::filesystem::path data;
  if (const auto xdg = Env("XDG_DATA_HOME"); xdg && (*xdg)[0] == '/') {
    data = *xdg;
  } else if (const auto home = HomeFolder(); !home.empty()) {
    data = home / ".local/share";
  } else {
    return {};
  }
  return data / "kaldoven/store/MY";
}

std::vector<StoreLocation> LoadStoreLocations() {
  using Kind = StoreLocation::Kind;
  std::vector<StoreLocation> stores;
  if (const auto folder = PersonalStoreFolder(); Env("KALDOVEN_CERT_STORE") || IsDirectory(folder))
    stores.push_back({Kind::kPkcs12Folder, folder.string()});

  if (const auto databases = ConfiguredList("KALDOVEN_NSS_DB", "NSSDB")) {
    for (const auto& database : *databases) {
      const bool prefixed = database.find(':') != std::string::npos && database[0] != '/';
      stores.push_back({Kind::kNssDatabase, prefixed ? database : "sql:" + database});
    }
  } else if (const auto home = HomeFolder(); IsDirectory(home / ".pki/nssdb")) {
    stores.push_back({Kind::kNssDatabase, "sql:" + (home / ".pki/nssdb").string()});
  }

  if (const auto modules = ConfiguredList("KALDOVEN_PKCS11_MODULE", "PKCS11")) {
    for (const auto& module : *modules) stores.push_back({Kind::kPkcs11Module, module});
  } else if (std::error_code ec; std::filesystem::is_regular_file(KALDOVEN_P11_KIT_PROXY, ec)) {
    stores.push_back({Kind::kPkcs11Module, KALDOVEN_P11_KIT_PROXY});
  }
  return stores;
}

VerificaSettings LoadVerificaSettings() {
  VerificaSettings settings;
  const auto file = ComponentSettingsFile();
  if (auto url = Env("KALDOVEN_URL")) {
    settings.url = std::move(*url);
  } else if (auto stored = platform::ReadProfileString(file, "VERIFICA", "URL"); stored && !stored->empty()) {
    settings.url = std::move(*stored);
  } else {
    settings.url = kDefaultVerificaUrl;
  }
  if (auto ca = Env("KALDOVEN_CAFILE")) {
    settings.caFile = std::move(*ca);
  } else if (auto stored = platform::ReadProfileString(file, "VERIFICA", "CAFILE")) {
    settings.caFile = std::move(*stored);
  }
  settings.connectTimeoutSeconds = Seconds("KALDOVEN_CONNECT_TIMEOUT", settings.connectTimeoutSeconds);
  settings.stallTimeoutSeconds = Seconds("KALDOVEN_STALL_TIMEOUT", settings.stallTimeoutSeconds);
  return settings;
}

}  // namespace kaldoven

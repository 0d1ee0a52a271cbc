#include "component_settings.h"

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

/*
 * Gathers the verification settings, asking the environment first, then the ini file for the URL
 * and the CA file, and falling back on built-in defaults.
 */
#include "component_settings.h"

#include <charconv>
#include <optional>
#include <string_view>

#include "platform/os/environment.h"
#include "platform/profile.h"

namespace kaldoven {
namespace {

using platform::os::GetEnv;

long Seconds(const char* name, long fallback) {
  const auto text = GetEnv(name);
  if (!text) return fallback;
  long value = 0;
  const char* end = text->data() + text->size();
  const auto [stop, ec] = std::from_chars(text->data(), end, value);
  // The whole text must be a number in range: "30s" stops at the "s", "0" and "3601" are out of
  // range, and an overflow sets ec; each gives the fallback.
  if (ec != std::errc() || stop != end || value < 1 || value > 3600) return fallback;
  return value;
}

}  // namespace

std::filesystem::path ComponentSettingsFile() {
  const auto config = platform::os::UserConfigFolder();
  // Without this check the path would become relative and be looked up in the working directory.
  if (config.empty()) return {};
  return config / "kaldoven" / "kaldoven.ini";
}

VerificaSettings LoadVerificaSettings() {
  VerificaSettings settings;
  const auto file = ComponentSettingsFile();
  if (auto url = GetEnv("KALDOVEN_URL")) {
    settings.url = std::move(*url);
  } else if (auto stored = platform::ReadProfileString(file, "VERIFICA", "URL"); stored && !stored->empty()) {
    settings.url = std::move(*stored);
  } else {
    settings.url = kDefaultVerificaUrl;
  }
  if (auto ca = GetEnv("KALDOVEN_CAFILE")) {
    settings.caFile = std::move(*ca);
  } else if (auto stored = platform::ReadProfileString(file, "VERIFICA", "CAFILE")) {
    // An empty stored value is accepted here, meaning no extra CAs, whereas an empty stored URL
    // gives way to the default.
    settings.caFile = std::move(*stored);
  }
  settings.connectTimeoutSeconds = Seconds("KALDOVEN_CONNECT_TIMEOUT", settings.connectTimeoutSeconds);
  settings.stallTimeoutSeconds = Seconds("KALDOVEN_STALL_TIMEOUT", settings.stallTimeoutSeconds);
  return settings;
}

}  // namespace kaldoven

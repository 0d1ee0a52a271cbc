// The component's own settings: where VERIFICA sends its requests, an extra CA to trust for a
// private service, and the network time-outs.
#pragma once

#include <filesystem>
#include <string>

namespace kaldoven {

struct VerificaSettings {
  std::string url;     // the verification endpoint
  std::string caFile;  // PEM file of CAs trusted besides the system's; empty for none
  long connectTimeoutSeconds = 60;
  long stallTimeoutSeconds = 30;  // no progress for this long aborts the exchange
};

inline constexpr char kDefaultVerificaUrl[] = "https://127.0.0.1:8443/sincertificados";

// kaldoven/kaldoven.ini in the user's settings folder ($XDG_CONFIG_HOME, else ~/.config); empty
// when there is no such folder.
std::filesystem::path ComponentSettingsFile();

// Section VERIFICA of the settings file (keys URL and CAFILE), each overridden by its environment
// variable (KALDOVEN_URL, KALDOVEN_CAFILE) when that is set and not empty. The time-outs come from
// KALDOVEN_CONNECT_TIMEOUT and KALDOVEN_STALL_TIMEOUT (whole seconds, 1 to 3600); anything else
// leaves the defaults. Read afresh on each call: the component keeps nothing between calls.
VerificaSettings LoadVerificaSettings();

}  // namespace kaldoven

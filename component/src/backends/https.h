// The HTTPS exchange of VERIFICA: one form-encoded POST and its answer. One implementation per
// build, chosen by CMake: libcurl here (backends/curl/).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "component_settings.h"

namespace kaldoven {

// One exchange with the verification service; lives for one call of VERIFICA.
struct VerificationRequest {
  std::string url;
  // The body text before form encoding, as consecutive pieces. They point into buffers the caller
  // keeps alive (the container's fields), so the document is never copied for sending.
  std::vector<std::string_view> body;
  // The answer: carriage returns dropped, every line (the last one too) ended by one LF.
  std::string response;
};

// The largest answer accepted; a longer one fails the exchange.
inline constexpr size_t kMaxAnswerBytes = 1 << 20;

// The certificates that verify the service, read once for many exchanges instead of at each one
// (reading the system's CAs costs more than the rest of a loopback exchange). Made for the CA file
// of the settings it was made from; an exchange whose settings name another file does without it.
// Used by several threads at once. Each back end defines its own.
class VerificationTrust {
 public:
  virtual ~VerificationTrust() = default;
};

// Null when the back end has nothing to share or the certificates cannot be read: the exchanges
// then read them themselves, as without one.
std::unique_ptr<const VerificationTrust> MakeVerificationTrust(const VerificaSettings& settings);

// POSTs FormUrlEncode of the whole body (separators included) with the one header
// "Content-Type: application/x-www-form-urlencoded" and fills `response`, whatever the HTTP
// status. TLS peers are always verified (the system's CAs, plus settings.caFile where the back end
// takes one); redirects are not followed; proxies are the system's. Raises message 114 for a URL
// that is not http(s), any failed network operation, a stall, or an answer over kMaxAnswerBytes.
// With `trust`, its certificates stand in for the system's CAs and settings.caFile.
void SendVerificationRequest(VerificationRequest& request, const VerificaSettings& settings,
                             const VerificationTrust* trust = nullptr);

}  // namespace kaldoven

// The HTTPS exchange of VERIFICA: one form-encoded POST and its answer. One implementation per
// build, chosen by CMake: libcurl here (backends/curl/).
#pragma once

#include <cstddef>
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

// POSTs FormUrlEncode of the whole body (separators included) with the one header
// "Content-Type: application/x-www-form-urlencoded" and fills `response`, whatever the HTTP
// status. TLS peers are always verified (the system's CAs, plus settings.caFile where the back end
// takes one); redirects are not followed; proxies are the system's. Raises message 114 for a URL
// that is not http(s), any failed network operation, a stall, or an answer over kMaxAnswerBytes.
void SendVerificationRequest(VerificationRequest& request, const VerificaSettings& settings);

}  // namespace kaldoven

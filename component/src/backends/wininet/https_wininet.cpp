// VERIFICA's exchange on WinINet: a session, the URL split, a connection, one secure POST of the
// form-encoded body and its answer. TLS peers are checked against the Windows certificate stores
// (no error is ignored; there is no extra CA file here); proxies are the system's settings.
#include <windows.h>
#include <wininet.h>

#include <memory>
#include <string>

#include "backends/https.h"
#include "messages.h"
#include "platform/text/codecs.h"

namespace kaldoven {
namespace {

constexpr char kUserAgent[] = "Microsoft Internet Browser";
constexpr char kContentType[] = "Content-Type: application/x-www-form-urlencoded";

class InternetHandle {
 public:
  explicit InternetHandle(HINTERNET handle) : handle_(handle) {}
  ~InternetHandle() {
    if (handle_) InternetCloseHandle(handle_);
  }
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
  HINTERNET get() const { return handle_; }

 private:
  HINTERNET handle_;
};

void SetTimeout(HINTERNET handle, DWORD option, long seconds) {
  DWORD ms = static_cast<DWORD>(seconds) * 1000;
  InternetSetOptionA(handle, option, &ms, sizeof ms);
}

}  // namespace

// WinINet keeps the system's certificate stores open itself: nothing to share.
std::unique_ptr<const VerificationTrust> MakeVerificationTrust(const VerificaSettings&) {
  return nullptr;
}

void SendVerificationRequest(VerificationRequest& request, const VerificaSettings& settings,
                             const VerificationTrust*) {
  request.response.clear();
  const InternetHandle session(InternetOpenA(kUserAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
  if (!session.get()) Raise(kMsgNoConnection);
  SetTimeout(session.get(), INTERNET_OPTION_CONNECT_TIMEOUT, settings.connectTimeoutSeconds);
  SetTimeout(session.get(), INTERNET_OPTION_SEND_TIMEOUT, settings.stallTimeoutSeconds);
  SetTimeout(session.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, settings.stallTimeoutSeconds);

  char host[INTERNET_MAX_HOST_NAME_LENGTH + 1] = "";
  std::string path(request.url.size() + 1, '\0');
  URL_COMPONENTSA parts{};
  parts.dwStructSize = sizeof parts;
  parts.lpszHostName = host;
  parts.dwHostNameLength = sizeof host;
  parts.lpszUrlPath = path.data();
  parts.dwUrlPathLength = static_cast<DWORD>(path.size());
  if (request.url.empty() ||
      !InternetCrackUrlA(request.url.c_str(), static_cast<DWORD>(request.url.size()), 0, &parts) ||
      (parts.nScheme != INTERNET_SCHEME_HTTPS && parts.nScheme != INTERNET_SCHEME_HTTP) || host[0] == '\0') {
    Raise(kMsgNoConnection);
  }
  path.resize(parts.dwUrlPathLength);
  const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;

  const InternetHandle connection(
      InternetConnectA(session.get(), host, parts.nPort, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
  if (!connection.get()) Raise(kMsgNoConnection);
  // Redirects are not followed, as in the other build: the answer is the endpoint's own.
  const DWORD flags =
      (secure ? INTERNET_FLAG_SECURE : INTERNET_FLAG_EXISTING_CONNECT) | INTERNET_FLAG_NO_AUTO_REDIRECT;
  const InternetHandle http(
      HttpOpenRequestA(connection.get(), "POST", path.c_str(), nullptr, nullptr, nullptr, flags, 0));
  if (!http.get()) Raise(kMsgNoConnection);

  // The whole body, separators included, form-encoded into one buffer of its exact size.
  size_t length = 0;
  for (std::string_view piece : request.body) length += platform::text::FormUrlEncodedSize(piece);
  if (length > MAXDWORD) Raise(kMsgNoConnection);
  auto body = std::make_unique_for_overwrite<char[]>(length);
  char* out = body.get();
  for (std::string_view piece : request.body)
    out += platform::text::FormUrlEncodeTo(piece.data(), piece.size(), out);
  if (!HttpSendRequestA(http.get(), kContentType, static_cast<DWORD>(sizeof kContentType - 1), body.get(),
                        static_cast<DWORD>(length))) {
    Raise(kMsgNoConnection);
  }
  body.reset();

  // Whatever the status, the body is the answer; one larger than the cap fails the exchange.
  char buffer[16384];
  size_t received = 0;
  for (;;) {
    DWORD n = 0;
    if (!InternetReadFile(http.get(), buffer, sizeof buffer, &n)) Raise(kMsgNoConnection);
    if (n == 0) break;
    received += n;
    if (received > kMaxAnswerBytes) Raise(kMsgNoConnection);
    // Lines end at LF; carriage returns are dropped.
    for (DWORD i = 0; i < n; ++i) {
      if (buffer[i] != '\r') request.response += buffer[i];
    }
  }
  if (!request.response.empty() && request.response.back() != '\n') request.response += '\n';
}

}  // namespace kaldoven

#include "verifica.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "backends/https.h"
#include "component_settings.h"
#include "container.h"
#include "messages.h"
#include "platform/os/environment.h"
#include "platform/os/files.h"
#include "platform/text/codecs.h"

namespace kaldoven {
namespace {

constexpr size_t kWritePiece = 10240;
// Base64 characters decoded per round: a whole number of groups of four.
constexpr size_t kDecodeChars = 4 * 4096;

// Decodes the document straight into the file in 10 240-byte writes, without a decoded copy of
// the whole document. The file is private to the user and replaces the target only once complete:
// a write error leaves an earlier document as it was, and a truncated one is never reported as
// written. A name that cannot reach the OS unchanged writes nothing at all.
void WriteDocumentFile(std::string_view base64, const std::u16string_view name) {
  const auto path = platform::os::PathFromUtf16(name);
  if (name.empty() || !path) Raise(kMsgCannotWriteDocument);
  if (!platform::os::EnsureDirectories(*path)) Raise(kMsgCannotWriteDocument);
  platform::os::FileReplacement file(*path, 0600);
  if (!file.is_open()) Raise(kMsgCannotWriteDocument);

  // The decoder reads the text up to its first NUL.
  base64 = base64.substr(0, base64.find('\0'));
  auto buffer = std::make_unique_for_overwrite<uint8_t[]>(kWritePiece +
                                                          platform::text::Base64DecodeCapacity(kDecodeChars));
  size_t pending = 0;
  bool ok = true;
  while (ok && !base64.empty()) {
    const size_t take = std::min(base64.size(), kDecodeChars);
    pending += platform::text::Base64DecodeTo(base64.data(), take, buffer.get() + pending);
    base64.remove_prefix(take);
    size_t done = 0;
    for (; ok && pending - done >= kWritePiece; done += kWritePiece) {
      ok = file.Write(buffer.get() + done, kWritePiece);
    }
    std::memmove(buffer.get(), buffer.get() + done, pending - done);
    pending -= done;
  }
  if (ok) ok = file.Write(buffer.get(), pending);
  if (!ok || !file.Commit()) Raise(kMsgCannotWriteDocument);
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The number at the start of the answer: white space skipped, an optional sign, then digits;
// 0 when there are none. Stops growing past any code the service uses instead of overflowing.
long LeadingCode(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (value < 1'000'000'000) value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

// The result line for the service's answer (in the system's single-byte code page).
std::u16string ResultLine(std::string response) {
  const long code = LeadingCode(response);
  if (code != 0 || response.compare(0, 2, "00") != 0) {
    return MessageLine(MessageForServiceCode(code));
  }
  while (!response.empty() && IsSpace(response.back())) response.pop_back();
  if (const auto nif = response.find(" - NIF "); nif != std::string::npos) {
    size_t from = nif;
    while (from > 0 && IsSpace(response[from - 1])) --from;
    response.erase(from, nif - from);
  }
  return platform::os::AnsiToUtf16(response);
}

}  // namespace

std::u16string Verifica(std::u16string_view rutaOrigen, std::u16string_view rutaDestino) noexcept {
  return Verifica(rutaOrigen, rutaDestino, nullptr);
}

std::u16string Verifica(std::u16string_view rutaOrigen, std::u16string_view rutaDestino,
                        const VerificationTrust* trust) noexcept {
  try {
    const auto source = platform::os::PathFromUtf16(rutaOrigen);
    if (!source) Raise(kMsgCannotReadContainer);
    const auto container = ReadContainer(*source);
    if (!container) Raise(kMsgCannotReadContainer);

    const VerificaSettings settings = LoadVerificaSettings();
    VerificationRequest request;
    request.url = settings.url;
    request.body = {"HID=ZUBRINOC&NIE=&NIR=&TXT=", container->documentBase64,
                    "&FIR=", container->signatureBase64, "&FIN=F"};
    SendVerificationRequest(request, settings, trust);

    // Written after a completed exchange whatever the answer, before the answer is looked at.
    WriteDocumentFile(container->documentBase64, rutaDestino);
    return ResultLine(std::move(request.response));
  } catch (const MessageError& e) {
    return MessageLine(e.id());
  } catch (...) {
    // Out of memory and the like: no message of the table fits better.
    try {
      return MessageLine(kMsgTechnicalError);
    } catch (...) {
      return {};
    }
  }
}

}  // namespace kaldoven

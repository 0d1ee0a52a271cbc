#include "verifica.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "ansi.h"
#include "codecs.h"
#include "component_settings.h"
#include "container.h"
#include "files.h"
#include "http_client.h"
#include "messages.h"

namespace kaldoven {
namespace {

constexpr size_t kWritePiece = 10240;
// Base64 characters decoded per round: a whole number of groups of four.
constexpr size_t kDecodeChars = 4 * 4096;

bool WriteAll(int fd, const uint8_t* data, size_t length) {
  while (length > 0) {
    const auto n = ::write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// Decodes the document straight into the file in 10 240-byte writes, without a decoded copy of
// the whole document. A write or close error is a failure too: a truncated document must not be
// reported as written.
void WriteDocumentFile(std::string_view base64, const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) Raise(kMsgCannotWriteDocument);
  if (!EnsureDirectories(path)) Raise(kMsgCannotWriteDocument);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) Raise(kMsgCannotWriteDocument);

  // The decoder reads the text up to its first NUL.
  base64 = base64.substr(0, base64.find('\0'));
  auto buffer = std::make_unique_for_overwrite<uint8_t[]>(kWritePiece + Base64DecodeCapacity(kDecodeChars));
  size_t pending = 0;
  bool ok = true;
  while (ok && !base64.empty()) {
    const size_t take = std::min(base64.size(), kDecodeChars);
    pending += Base64DecodeTo(base64.data(), take, buffer.get() + pending);
    base64.remove_prefix(take);
    size_t done = 0;
    for (; ok && pending - done >= kWritePiece; done += kWritePiece) {
      ok = WriteAll(fd, buffer.get() + done, kWritePiece);
    }
    std::memmove(buffer.get(), buffer.get() + done, pending - done);
    pending -= done;
  }
  if (ok) ok = WriteAll(fd, buffer.get(), pending);
  if (::close(fd) != 0) ok = false;
  if (!ok) Raise(kMsgCannotWriteDocument);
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

int MessageForCode(long code) {
  switch (code) {
    case 12:
      return kMsgSignatureInvalid;
    case 13:
      return kMsgCertificateExpired;
    case 14:
      return kMsgCertificateRevoked;
    case 15:
      return kMsgSignerNotValid;
    case 16:
      return kMsgSignatureMalformed;
    case 99:
      return kMsgTechnicalError;
    default:
      return kMsgUnknownVerificationError;
  }
}

// The result line for the service's answer (Windows-1252).
std::u16string ResultLine(std::string response) {
  const long code = LeadingCode(response);
  if (code != 0 || response.compare(0, 2, "00") != 0) {
    return Utf8ToUtf16(MessageText(code == 0 ? kMsgUnknownVerificationError : MessageForCode(code)));
  }
  while (!response.empty() && IsSpace(response.back())) response.pop_back();
  if (const auto nif = response.find(" - NIF "); nif != std::string::npos) {
    size_t from = nif;
    while (from > 0 && IsSpace(response[from - 1])) --from;
    response.erase(from, nif - from);
  }
  return Cp1252ToUtf16(response);
}

}  // namespace

std::u16string Verifica(std::u16string_view rutaOrigen, std::u16string_view rutaDestino) noexcept {
  try {
    const std::string source = Utf16ToUtf8(rutaOrigen);
    const std::string target = Utf16ToUtf8(rutaDestino);
    if (source.find('\0') != std::string::npos) Raise(kMsgCannotReadContainer);
    const auto container = ReadContainer(source);
    if (!container) Raise(kMsgCannotReadContainer);

    const VerificaSettings settings = LoadVerificaSettings();
    VerificationRequest request;
    request.url = settings.url;
    request.body = {"HID=ZUBRINOC&NIE=&NIR=&TXT=", container->documentBase64,
                    "&FIR=", container->signatureBase64, "&FIN=F"};
    SendVerificationRequest(request, settings);

    // Written after a completed exchange whatever the answer, before the answer is looked at.
    WriteDocumentFile(container->documentBase64, target);
    return ResultLine(std::move(request.response));
  } catch (const MessageError& e) {
    return Utf8ToUtf16(MessageText(e.id()));
  } catch (...) {
    // Out of memory and the like: no message of the table fits better.
    try {
      return Utf8ToUtf16(MessageText(kMsgTechnicalError));
    } catch (...) {
      return {};
    }
  }
}

}  // namespace kaldoven

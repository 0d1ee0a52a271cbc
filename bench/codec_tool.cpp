// Our side of the process-versus-process comparisons in bench/compare: each command does what its
// peer does, as a user would run it.
//   codec_tool base64-encode FILE     the file in Base64 on one line to standard output (base64 -w0)
//   codec_tool base64-decode FILE     the Base64 text decoded by the container's rules (openssl base64 -d -A)
//   codec_tool read-container FILE    ReadContainer of the file (dd of the file)
//   codec_tool form-body CONTAINER    the request body VERIFICA sends for the container
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "container.h"
#include "platform/text/codecs.h"
#include "platform/text/form_stream.h"

namespace {

bool WriteOut(const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Fills `buffer` from `fd` unless the file ends first; returns how much was read, -1 on error.
ssize_t ReadFull(int fd, char* buffer, size_t size) {
  size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, buffer + got, size - got);
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

// Reads the file in pieces of `piece` bytes (a whole number of codec groups), converts each with
// `convert` into a reused buffer of `outSize` and writes it out.
template <typename Convert>
int Stream(const char* path, size_t piece, size_t outSize, Convert convert) {
  const int fd = ::open(path, O_RDONLY);
  if (fd < 0) return 1;
  auto in = std::make_unique_for_overwrite<char[]>(piece);
  auto out = std::make_unique_for_overwrite<char[]>(outSize);
  for (;;) {
    const ssize_t n = ReadFull(fd, in.get(), piece);
    if (n < 0) return 1;
    if (n == 0) break;
    if (!WriteOut(out.get(), convert(in.get(), static_cast<size_t>(n), out.get()))) return 1;
  }
  ::close(fd);
  return 0;
}

constexpr size_t kPiece = 3 * 4 * 64 * 1024;  // whole groups for both directions

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: codec_tool base64-encode|base64-decode|read-container|form-body FILE\n", stderr);
    return 2;
  }
  const std::string_view command = argv[1];
  if (command == "base64-encode") {
    return Stream(argv[2], kPiece, platform::text::Base64EncodedSize(kPiece),
                  [](const char* in, size_t n, char* out) {
                    return platform::text::Base64EncodeTo(reinterpret_cast<const uint8_t*>(in), n, out);
                  });
  }
  if (command == "base64-decode") {
    return Stream(argv[2], kPiece, platform::text::Base64DecodeCapacity(kPiece),
                  [](const char* in, size_t n, char* out) {
                    return platform::text::Base64DecodeTo(in, n, reinterpret_cast<uint8_t*>(out));
                  });
  }
  if (command == "read-container") {
    const auto container = kaldoven::ReadContainer(argv[2]);
    return container && !container->documentBase64.empty() ? 0 : 1;
  }
  if (command == "form-body") {
    const auto c = kaldoven::ReadContainer(argv[2]);
    if (!c) return 1;
    platform::text::FormUrlEncodeStream body(
        {"HID=ZUBRINOC&NIE=&NIR=&TXT=", c->documentBase64, "&FIR=", c->signatureBase64, "&FIN=F"});
    auto buffer = std::make_unique_for_overwrite<char[]>(1 << 20);
    for (size_t n; (n = body.Read(buffer.get(), 1 << 20)) > 0;) {
      if (!WriteOut(buffer.get(), n)) return 1;
    }
    return 0;
  }
  return 2;
}

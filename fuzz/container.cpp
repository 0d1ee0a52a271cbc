// Any bytes as a container file: the reader gives exactly what the reading rules, applied the
// plain way (join every line, search each tag from the start), give; or message 108 for both.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "container.h"
#include "messages.h"

namespace {

struct Fields {
  std::string name, document, signature;
  bool operator==(const Fields&) const = default;
};

// Returns nothing when any of the six tags is absent, the case in which the reader must give
// message 108.
std::optional<Fields> Reference(std::string_view file) {
  std::string text;
  size_t start = 0;
  for (size_t lf = file.find('\n'); lf != std::string_view::npos; lf = file.find('\n', start)) {
    // Drops one carriage return before the line feed, so "a\r\nb" joins to "ab"; others stay,
    // including one at the end of an unterminated last line.
    size_t end = lf;
    if (end > start && file[end - 1] == '\r') --end;
    text.append(file.substr(start, end - start));
    start = lf + 1;
  }
  text.append(file.substr(start));
  auto field = [&](std::string_view open, std::string_view close) -> std::optional<std::string> {
    const size_t from = text.find(open), to = text.find(close);
    if (from == std::string::npos || to == std::string::npos) return std::nullopt;
    // Each opening tag is 8 characters long. In "<NOMFIC>a.txt</NOMFIC>" from is 0 and to is 13,
    // giving the 5 characters from 8. A closing tag that comes earlier gives an empty field
    // instead of a wrapped length.
    return to > from + 8 ? text.substr(from + 8, to - from - 8) : std::string();
  };
  const auto name = field("<NOMFIC>", "</NOMFIC>");
  const auto document = field("<FACB64>", "</FACB64>");
  const auto signature = field("<FIRB64>", "</FIRB64>");
  if (!name || !document || !signature) return std::nullopt;
  return Fields{*name, *document, *signature};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  std::optional<Fields> read;
  try {
    const auto c = kaldoven::ParseContainer(file);
    read = Fields{c.fileName, std::string(c.documentBase64.view()), c.signatureBase64};
  } catch (const kaldoven::MessageError& e) {
    if (e.id() != kaldoven::kMsgBadContainerFormat) std::abort();
  }
  // Two empty optionals compare equal, so a refusal passes only when both sides refuse.
  if (read != Reference(file)) std::abort();
  return 0;
}

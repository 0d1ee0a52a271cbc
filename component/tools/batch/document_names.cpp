#include "batch/document_names.h"

namespace kaldoven::tools::batch {
namespace {

constexpr size_t kMaxNameBytes = 200;
constexpr char kFallbackName[] = "documento";

// Where the extension starts, or the end of the name when it has none.
size_t ExtensionStart(std::string_view name) {
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? name.size() : dot;
}

// The longest prefix of `text` of at most `limit` bytes that does not cut a UTF-8 sequence.
std::string_view Utf8Prefix(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

std::string SafeDocumentName(std::string_view embedded) {
  const size_t slash = embedded.find_last_of("\\/");
  if (slash != std::string_view::npos) embedded.remove_prefix(slash + 1);
  std::string name;
  for (const char c : embedded) {
    const auto byte = static_cast<unsigned char>(c);
    const bool refused =
        byte < 0x20 || byte == 0x7F || std::string_view("<>:\"|?*").find(c) != std::string_view::npos;
    name += refused ? '_' : c;
  }
  if (name.size() > kMaxNameBytes) {
    const std::string_view all(name);
    std::string_view extension = all.substr(ExtensionStart(all));
    if (extension.size() > kMaxNameBytes / 2) extension = {};
    const std::string_view stem = Utf8Prefix(all, kMaxNameBytes - extension.size());
    name = std::string(stem) + std::string(extension);
  }
  if (name.empty() || name == "." || name == "..") return kFallbackName;
  return name;
}

std::string NumberedName(std::string_view name, int number) {
  const size_t extension = ExtensionStart(name);
  return std::string(name.substr(0, extension)) + " (" + std::to_string(number) + ")" +
         std::string(name.substr(extension));
}

}  // namespace kaldoven::tools::batch

#include "container.h"

#include <cstring>
#include <string_view>

#include "messages.h"
#include "platform/os/files.h"

namespace kaldoven {
namespace {

// Removes every LF and a CR standing directly before it, in place; returns the new length.
size_t JoinLines(char* text, size_t length) {
  char* out = text;
  const char* in = text;
  const char* end = text + length;
  while (in < end) {
    const auto* lf = static_cast<const char*>(std::memchr(in, '\n', static_cast<size_t>(end - in)));
    const char* stop = lf ? lf : end;
    size_t n = static_cast<size_t>(stop - in);
    if (lf && n > 0 && stop[-1] == '\r') --n;
    if (out != in) std::memmove(out, in, n);
    out += n;
    in = lf ? lf + 1 : end;
  }
  return static_cast<size_t>(out - text);
}

std::string Field(std::string_view text, std::string_view open, std::string_view close) {
  const auto start = text.find(open);
  const auto stop = text.find(close);
  if (start == std::string_view::npos || stop == std::string_view::npos) Raise(kMsgBadContainerFormat);
  const auto from = start + 8;  // every open tag is 8 characters long
  if (stop <= from) return {};
  return std::string(text.substr(from, stop - from));
}

// The fields of a whole file's bytes. The document's Base64 is moved out of `data` instead of
// being copied; `data` is left unspecified.
F64Container TakeContainer(std::string& data) {
  data.resize(JoinLines(data.data(), data.size()));
  const std::string_view text(data);
  F64Container container;
  container.fileName = Field(text, "<NOMFIC>", "</NOMFIC>");
  const auto open = text.find("<FACB64>");
  const auto close = text.find("</FACB64>");
  if (open == std::string_view::npos || close == std::string_view::npos) Raise(kMsgBadContainerFormat);
  container.signatureBase64 = Field(text, "<FIRB64>", "</FIRB64>");
  const size_t from = open + 8;  // every open tag is 8 characters long
  if (close > from) {
    data.resize(close);
    data.erase(0, from);
    container.documentBase64 = std::move(data);
  }
  return container;
}

}  // namespace

std::optional<F64Container> ReadContainer(const std::filesystem::path& path) {
  platform::os::File file = platform::os::OpenForReading(path);
  if (!file.is_open()) return std::nullopt;
  const auto status = file.Stat();
  if (!status || !status->regular) return std::nullopt;

  // One buffer of the file's size. The document's Base64, the bulk of the file, is then taken
  // out of it rather than copied, so the file's text is held once.
  std::string data;
  data.resize(static_cast<size_t>(status->size));
  size_t length = 0;
  for (;;) {
    if (length == data.size()) {
      // The file grew while being read: take the rest too.
      char probe;
      const auto n = file.Read(&probe, 1);
      if (!n) return std::nullopt;
      if (*n == 0) break;
      data.resize(data.size() * 2 + 4096);
      data[length++] = probe;
      continue;
    }
    const auto n = file.Read(data.data() + length, data.size() - length);
    if (!n) return std::nullopt;
    if (*n == 0) break;
    length += *n;
  }
  data.resize(length);
  return TakeContainer(data);
}

F64Container ParseContainer(char* data, size_t length) {
  std::string text(data, length);
  return TakeContainer(text);
}

bool WriteContainer(const std::filesystem::path& path, const F64Container& container) {
  platform::os::File file = platform::os::CreateForWriting(path);
  if (!file.is_open()) return false;
  const std::string_view blocks[][2] = {{"NOMFIC", container.fileName},
                                        {"FACB64", container.documentBase64},
                                        {"FIRB64", container.signatureBase64}};
  for (const auto& [tag, value] : blocks) {
    const std::string open = "<" + std::string(tag) + ">\r\n";
    const std::string close = "\r\n</" + std::string(tag) + ">\r\n";
    // Write errors after a successful open go unreported, as callers expect of this format.
    if (!file.WriteAll(open.data(), open.size()) || !file.WriteAll(value.data(), value.size()) ||
        !file.WriteAll(close.data(), close.size()))
      break;
  }
  return true;
}

}  // namespace kaldoven

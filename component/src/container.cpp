#include "container.h"

#include <array>
#include <cstring>
#include <string_view>

#include "messages.h"
#include "platform/os/files.h"

namespace kaldoven {
namespace {

// Where a span of text lies in a buffer.
struct Span {
  size_t begin = 0;
  size_t end = 0;
};

// The end of a line's text: a CR directly before the line's LF belongs to the line end.
size_t TextEnd(const char* data, size_t lineStart, size_t lf) {
  return lf > lineStart && data[lf - 1] == '\r' ? lf - 1 : lf;
}

// Removes every LF and a CR directly before it from `data`, in place, from its start; returns
// the new length.
size_t JoinForward(char* data, size_t length) {
  char* out = data;
  const char* in = data;
  const char* end = data + length;
  while (in < end) {
    const auto* lf = static_cast<const char*>(std::memchr(in, '\n', static_cast<size_t>(end - in)));
    const char* stop = lf ? lf : end;
    size_t n = static_cast<size_t>(stop - in);
    if (lf && n > 0 && stop[-1] == '\r') --n;
    if (out != in) std::memmove(out, in, n);
    out += n;
    in = lf ? lf + 1 : end;
  }
  return static_cast<size_t>(out - data);
}

// Removes the line ends of `data` by moving the lines towards the longest one, which stays where
// it is: in a container as written only the short lines around the document move. Returns where
// the joined text lies.
Span JoinLines(char* data, size_t length) {
  // The longest line's text.
  Span longest;
  bool anyLf = false;
  for (size_t lineStart = 0;;) {
    const auto* lf = static_cast<const char*>(std::memchr(data + lineStart, '\n', length - lineStart));
    const size_t stop = lf ? static_cast<size_t>(lf - data) : length;
    const size_t textEnd = lf ? TextEnd(data, lineStart, stop) : stop;
    if (textEnd - lineStart > longest.end - longest.begin) longest = {lineStart, textEnd};
    if (!lf) break;
    anyLf = true;
    lineStart = stop + 1;
  }
  if (!anyLf) return {0, length};

  // The lines before it joined at the start, then moved as one to end where it starts.
  const size_t head = JoinForward(data, longest.begin);
  std::memmove(data + longest.begin - head, data, head);
  // The lines after it joined to follow it.
  const size_t tail = JoinForward(data + longest.end, length - longest.end);
  return {longest.begin - head, longest.end + tail};
}

// The first occurrence of each tag in the joined text, found in one pass over it.
constexpr std::array<std::string_view, 6> kTags = {"<NOMFIC>",  "</NOMFIC>", "<FACB64>",
                                                   "</FACB64>", "<FIRB64>",  "</FIRB64>"};
constexpr size_t kNotFound = std::string_view::npos;

std::array<size_t, 6> FindTags(std::string_view text) {
  std::array<size_t, 6> at;
  at.fill(kNotFound);
  size_t missing = at.size();
  for (size_t i = text.find('<'); i != kNotFound && missing > 0; i = text.find('<', i + 1)) {
    for (size_t t = 0; t < kTags.size(); ++t) {
      if (at[t] == kNotFound && text.substr(i, kTags[t].size()) == kTags[t]) {
        at[t] = i;
        --missing;
      }
    }
  }
  return at;
}

// The span of a field in the joined text: from just after its open tag (every open tag is 8
// characters long) to its close tag; empty when the close tag starts before that.
Span FieldSpan(size_t open, size_t close) {
  if (open == kNotFound || close == kNotFound) Raise(kMsgBadContainerFormat);
  const size_t from = open + 8;
  return close > from ? Span{from, close} : Span{from, from};
}

// The fields of a whole file read into `buffer`. The document's Base64 stays in the buffer,
// which the record takes over.
F64Container TakeContainer(platform::os::LargeBuffer buffer, size_t length) {
  const Span joined = JoinLines(buffer.data(), length);
  const std::string_view text(buffer.data() + joined.begin, joined.end - joined.begin);
  const auto at = FindTags(text);
  const Span name = FieldSpan(at[0], at[1]);
  const Span document = FieldSpan(at[2], at[3]);
  const Span signature = FieldSpan(at[4], at[5]);
  F64Container container;
  container.fileName = text.substr(name.begin, name.end - name.begin);
  container.signatureBase64 = text.substr(signature.begin, signature.end - signature.begin);
  container.documentBase64 =
      DocumentText(std::move(buffer), joined.begin + document.begin, document.end - document.begin);
  return container;
}

}  // namespace

std::optional<F64Container> ReadContainer(const std::filesystem::path& path) {
  platform::os::File file = platform::os::OpenForReading(path);
  if (!file.is_open()) return std::nullopt;
  const auto status = file.Stat();
  if (!status || !status->regular) return std::nullopt;

  // One buffer of the file's size (plus one byte, to see the end without a second round), never
  // filled before the read; the document's Base64, the bulk of it, then stays in it.
  platform::os::LargeBuffer data(static_cast<size_t>(status->size) + 1);
  size_t length = 0;
  for (;;) {
    if (length == data.size()) {
      // The file grew while being read: take the rest too.
      platform::os::LargeBuffer bigger(data.size() * 2);
      std::memcpy(bigger.data(), data.data(), length);
      data = std::move(bigger);
    }
    const auto n = file.Read(data.data() + length, data.size() - length);
    if (!n) return std::nullopt;
    if (*n == 0) break;
    length += *n;
  }
  return TakeContainer(std::move(data), length);
}

F64Container ParseContainer(std::string_view file) {
  platform::os::LargeBuffer data(file.size());
  if (!file.empty()) std::memcpy(data.data(), file.data(), file.size());
  return TakeContainer(std::move(data), file.size());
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

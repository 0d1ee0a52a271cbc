#include "container.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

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

// Where the line feeds and the "<" of a file lie, noted while each piece read is still in the
// cache, so that finding the lines and the tags needs no further pass over the whole file. Past
// a few thousand of either (a wrapped document), that one is found by searching instead.
class Landmarks {
 public:
  static constexpr size_t kMost = 4096;

  void Note(const char* data, size_t from, size_t to) {
    Collect(data, from, to, '\n', lineFeeds_, lineFeedsComplete_);
    Collect(data, from, to, '<', openers_, openersComplete_);
  }
  // Null when there were too many to note.
  const std::vector<size_t>* lineFeeds() const { return lineFeedsComplete_ ? &lineFeeds_ : nullptr; }
  const std::vector<size_t>* openers() const { return openersComplete_ ? &openers_ : nullptr; }

 private:
  static void Collect(const char* data, size_t from, size_t to, char c, std::vector<size_t>& at,
                      bool& complete) {
    for (const char* p = data + from; complete;) {
      p = static_cast<const char*>(std::memchr(p, c, static_cast<size_t>(data + to - p)));
      if (p == nullptr) break;
      if (at.size() == kMost) {
        complete = false;
        at = {};
        break;
      }
      at.push_back(static_cast<size_t>(p - data));
      ++p;
    }
  }

  std::vector<size_t> lineFeeds_, openers_;
  bool lineFeedsComplete_ = true, openersComplete_ = true;
};

// The longest line's text (its line end excluded). Ties go to the first.
Span LongestLine(const char* data, size_t length, const std::vector<size_t>* lineFeeds) {
  Span longest;
  size_t lineStart = 0;
  const auto consider = [&](size_t stop, bool isLf) {
    const size_t textEnd = isLf ? TextEnd(data, lineStart, stop) : stop;
    if (textEnd - lineStart > longest.end - longest.begin) longest = {lineStart, textEnd};
    lineStart = stop + 1;
  };
  if (lineFeeds) {
    for (const size_t lf : *lineFeeds) consider(lf, true);
  } else {
    for (const char* lf;
         (lf = static_cast<const char*>(std::memchr(data + lineStart, '\n', length - lineStart)));) {
      consider(static_cast<size_t>(lf - data), true);
    }
  }
  consider(length, false);
  return longest;
}

// Removes the line ends of `data` by moving the lines towards the longest one, which stays where
// it is: in a container as written only the short lines around the document move. Returns where
// the joined text lies.
Span JoinLines(char* data, size_t length, const Span& longest) {
  // The lines before it joined at the start, then moved as one to end where it starts.
  const size_t head = JoinForward(data, longest.begin);
  std::memmove(data + longest.begin - head, data, head);
  // The lines after it joined to follow it.
  const size_t tail = JoinForward(data + longest.end, length - longest.end);
  return {longest.begin - head, longest.end + tail};
}

constexpr std::array<std::string_view, 6> kTags = {"<NOMFIC>",  "</NOMFIC>", "<FACB64>",
                                                   "</FACB64>", "<FIRB64>",  "</FIRB64>"};
constexpr size_t kNotFound = std::string_view::npos;

// The first occurrence of each tag in the joined text `text`, checking every "<" once, in order.
// `longest` is where the longest line lies in `text`; the "<" inside it are the noted ones (it did
// not move), those around it are searched for.
std::array<size_t, 6> FindTags(std::string_view text, const Span& longest, const std::vector<size_t>* openers,
                               size_t shift) {
  std::array<size_t, 6> at;
  at.fill(kNotFound);
  size_t missing = at.size();
  const auto check = [&](size_t i) {
    for (size_t t = 0; t < kTags.size(); ++t) {
      if (at[t] == kNotFound && text.substr(i, kTags[t].size()) == kTags[t]) at[t] = i, --missing;
    }
  };
  const auto search = [&](size_t from, size_t to) {
    const std::string_view region = text.substr(0, to);
    for (size_t i = region.find('<', from); i != kNotFound && missing > 0; i = region.find('<', i + 1))
      check(i);
  };
  search(0, longest.begin);
  if (openers) {
    for (const size_t raw : *openers) {
      const size_t i = raw - shift;
      if (raw >= shift && i >= longest.begin && i < longest.end && missing > 0) check(i);
    }
  } else {
    search(longest.begin, longest.end);
  }
  search(longest.end, text.size());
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
F64Container TakeContainer(platform::os::LargeBuffer buffer, size_t length, const Landmarks& marks) {
  char* data = buffer.data();
  const Span longest = LongestLine(data, length, marks.lineFeeds());
  const Span joined = JoinLines(data, length, longest);
  const std::string_view text(data + joined.begin, joined.end - joined.begin);
  const Span longestInText{longest.begin - joined.begin, longest.end - joined.begin};
  const auto at = FindTags(text, longestInText, marks.openers(), joined.begin);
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

// Pieces of the file read at a time: small enough to be noted while still in the cache.
constexpr size_t kReadPiece = 256 * 1024;

}  // namespace

std::optional<F64Container> ReadContainer(const std::filesystem::path& path) {
  // Anything but a regular file (a FIFO that would never end, a device) cannot be a container.
  platform::os::File file = platform::os::OpenRegularFileForReading(path);
  if (!file.is_open()) return std::nullopt;
  const auto status = file.Stat();
  if (!status) return std::nullopt;

  // One buffer of the file's size (plus one byte, to see the end without a second round), never
  // filled before the read; the document's Base64, the bulk of it, then stays in it.
  platform::os::LargeBuffer data(static_cast<size_t>(status->size) + 1);
  Landmarks marks;
  size_t length = 0;
  for (;;) {
    if (length == data.size()) {
      // The file grew while being read: take the rest too.
      platform::os::LargeBuffer bigger(data.size() * 2);
      std::memcpy(bigger.data(), data.data(), length);
      data = std::move(bigger);
    }
    const auto n = file.Read(data.data() + length, std::min(kReadPiece, data.size() - length));
    if (!n) return std::nullopt;
    if (*n == 0) break;
    marks.Note(data.data(), length, length + *n);
    length += *n;
  }
  return TakeContainer(std::move(data), length, marks);
}

F64Container ParseContainer(std::string_view file) {
  platform::os::LargeBuffer data(file.size());
  if (!file.empty()) std::memcpy(data.data(), file.data(), file.size());
  Landmarks marks;
  marks.Note(data.data(), 0, file.size());
  return TakeContainer(std::move(data), file.size(), marks);
}

// Written whole or not at all: an earlier container stays until the new one is complete, and
// passes its permissions on as an overwrite would; a new one gets what the umask allows.
ContainerWriter::ContainerWriter(const std::filesystem::path& path) : file_(path, 0666, /*keepMode=*/true) {}

void ContainerWriter::Begin(std::string_view fileName) {
  Write("<NOMFIC>\r\n");
  Write(fileName);
  Write("\r\n</NOMFIC>\r\n<FACB64>\r\n");
}

void ContainerWriter::AppendDocument(std::string_view base64) {
  Write(base64);
}

bool ContainerWriter::Finish(std::string_view signatureBase64) {
  Write("\r\n</FACB64>\r\n<FIRB64>\r\n");
  Write(signatureBase64);
  Write("\r\n</FIRB64>\r\n");
  return file_.Commit();
}

bool WriteContainer(const std::filesystem::path& path, const F64Container& container) {
  ContainerWriter writer(path);
  if (!writer.is_open()) return false;
  writer.Begin(container.fileName);
  writer.AppendDocument(container.documentBase64);
  return writer.Finish(container.signatureBase64);
}

}  // namespace kaldoven

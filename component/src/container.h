// The ".f64" signed-document container: file name, document and detached signature, each in a
// tagged block of a single-byte text file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/os/files.h"
#include "platform/os/memory.h"

namespace kaldoven {

// The document's Base64 in a container record. It is most of a container file, so a container
// that was read keeps it where the file was read to instead of copying it out; a record built in
// memory holds its own string.
class DocumentText {
 public:
  DocumentText() = default;
  // Implicit, like the string fields beside it.
  DocumentText(std::string text) : own_(std::move(text)) {}
  DocumentText(const char* text) : own_(text) {}
  DocumentText(platform::os::LargeBuffer buffer, size_t offset, size_t size)
      : buffer_(std::move(buffer)), offset_(offset), size_(size) {}

  std::string_view view() const {
    return buffer_.data() ? std::string_view(buffer_.data() + offset_, size_) : std::string_view(own_);
  }
  operator std::string_view() const { return view(); }
  size_t size() const { return view().size(); }
  bool empty() const { return view().empty(); }
  friend bool operator==(const DocumentText& a, std::string_view b) { return a.view() == b; }

 private:
  std::string own_;
  platform::os::LargeBuffer buffer_;
  size_t offset_ = 0;
  size_t size_ = 0;
};

struct F64Container {
  std::string fileName;         // Windows-1252, as stored
  DocumentText documentBase64;  // ASCII
  std::string signatureBase64;  // ASCII
};

// std::nullopt when the file cannot be opened (never creates it) or is not a regular file; raises
// message 108 when a tag of the three blocks is missing. Line breaks anywhere vanish, so wrapped
// fields and a container on one line read alike.
std::optional<F64Container> ReadContainer(const std::filesystem::path& path);

// The reading rules applied to the bytes of a whole file.
// Raises message 108 when a tag is missing.
F64Container ParseContainer(std::string_view file);

// Nine CR LF lines; a file replaced keeps its permissions. False when the container could not be
// written whole; whatever stood at `path` is then left as it was.
bool WriteContainer(const std::filesystem::path& path, const F64Container& container);

// The same nine lines written in order, the document's Base64 in as many pieces as the caller
// likes, so that a large document is never held whole.
class ContainerWriter {
 public:
  explicit ContainerWriter(const std::filesystem::path& path);

  // False when the file cannot be opened for writing.
  bool is_open() const { return file_.is_open(); }
  // The NOMFIC block and the line that opens the FACB64 block.
  void Begin(std::string_view fileName);
  // The next piece of the document's Base64.
  void AppendDocument(std::string_view base64);
  // Closes the FACB64 block, writes the FIRB64 block and puts the file in place; false when it
  // could not be written whole. A writer destroyed unfinished leaves `path` as it was.
  bool Finish(std::string_view signatureBase64);

 private:
  void Write(std::string_view text) { file_.Write(text.data(), text.size()); }

  platform::os::FileReplacement file_;
};

}  // namespace kaldoven

// The ".f64" signed-document container: file name, document and detached signature, each in a
// tagged block of a single-byte text file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kaldoven {

struct F64Container {
  std::string fileName;         // Windows-1252, as stored
  std::string documentBase64;   // ASCII
  std::string signatureBase64;  // ASCII
};

// std::nullopt when the file cannot be opened (never creates it) or is not a regular file; raises
// message 108 when a tag of the three blocks is missing. Line breaks anywhere vanish, so wrapped fields and a
// container on one line read alike.
std::optional<F64Container> ReadContainer(const std::filesystem::path& path);

// The reading rules applied to the bytes of a whole file.
// Raises message 108 when a tag is missing.
F64Container ParseContainer(char* data, size_t length);

// Nine CR LF lines; a file replaced keeps its permissions. False when the container could not be
// written whole; whatever stood at `path` is then left as it was.
bool WriteContainer(const std::filesystem::path& path, const F64Container& container);

}  // namespace kaldoven

/*
 * Closes owned POSIX descriptors and creates the missing folders on the way to a file path.
 */
#include "files.h"

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace kaldoven {

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

bool EnsureDirectories(std::string_view path) {
  // For "a/b/c.txt" the prefixes are "a" and "a/b"; what follows the last slash is never created.
  for (size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1)) {
    const std::string prefix(path.substr(0, slash));
    if (prefix.empty()) continue;  // the root of an absolute path
    std::error_code ec;
    if (std::filesystem::is_directory(prefix, ec)) continue;
    if (!std::filesystem::create_directory(prefix, ec) || ec) return false;
  }
  return true;
}

}  // namespace kaldoven

// File-system steps shared by VERIFICA and FIRMA.
#pragma once

#include <string_view>

namespace kaldoven {

// Owns a POSIX file descriptor (negative: none) and closes it.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Creates the missing directories of a file path (UTF-8), one prefix at a time, left to right at
// each "/". The root of an absolute path counts as an existing directory. A path without "/"
// touches nothing. False as soon as one directory cannot be created.
bool EnsureDirectories(std::string_view path);

}  // namespace kaldoven

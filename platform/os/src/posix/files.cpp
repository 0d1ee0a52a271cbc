#include "platform/os/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/text/utf.h"

namespace platform::os {
namespace {

int Fd(File::Handle handle) {
  return static_cast<int>(handle);
}

}  // namespace

std::filesystem::path PathFromUtf16(std::u16string_view name) {
  return std::filesystem::path(text::Utf16ToUtf8(name));
}

std::optional<File::Status> File::Stat() const {
  struct stat st {};
  if (!is_open() || ::fstat(Fd(handle_), &st) != 0) return std::nullopt;
  Status status;
  status.regular = S_ISREG(st.st_mode);
  status.size = status.regular ? static_cast<uint64_t>(st.st_size) : 0;
  return status;
}

std::optional<size_t> File::Read(void* buffer, size_t size) {
  for (;;) {
    const auto n = ::read(Fd(handle_), buffer, size);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return std::nullopt;
  }
}

bool File::WriteAll(const void* data, size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const auto n = ::write(Fd(handle_), p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool File::Close() {
  if (!is_open()) return true;
  const int fd = Fd(handle_);
  handle_ = kNone;
  return ::close(fd) == 0;
}

File OpenForReading(const std::filesystem::path& path) {
  return File(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

File CreateForWriting(const std::filesystem::path& path) {
  return File(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
}

bool EnsureDirectories(const std::filesystem::path& file) {
  const std::string& path = file.native();
  for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string prefix = path.substr(0, slash);
    if (prefix.empty()) continue;  // the root of an absolute path
    std::error_code ec;
    if (std::filesystem::is_directory(prefix, ec)) continue;
    if (!std::filesystem::create_directory(prefix, ec) || ec) return false;
  }
  return true;
}

}  // namespace platform::os

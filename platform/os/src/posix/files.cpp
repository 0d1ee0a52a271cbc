/*
 * Works with files through POSIX descriptors and replaces a file in one step, so that its name
 * leads to the old contents or the new. A FileReplacement creates a temporary file named by
 * TemporaryName, takes the writes, and Commit syncs, closes and renames it over the target; when
 * one of these steps fails, the temporary file is discarded.
 */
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

std::optional<std::filesystem::path> PathFromUtf16(std::u16string_view name) {
  // The system ends a name at the first NUL, so "a", NUL, "b" would open the file "a".
  if (name.find(u'\0') != std::u16string_view::npos) return std::nullopt;
  auto utf8 = text::Utf16ToUtf8Exact(name);
  if (!utf8) return std::nullopt;
  return std::filesystem::path(std::move(*utf8));
}

std::optional<File::Status> File::Stat() const {
  struct stat st {};
  if (!is_open() || ::fstat(Fd(handle_), &st) != 0) return std::nullopt;
  Status status;
  status.regular = S_ISREG(st.st_mode);
  // For a pipe or a device st_size does not tell how much can be read, so 0 is reported.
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
    // A write may take only part of the data: if 4096 of 10000 bytes go out, the next round starts
    // 4096 bytes further on with 5904 left.
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool File::Sync() {
  return is_open() && ::fsync(Fd(handle_)) == 0;
}

bool File::Close() {
  if (!is_open()) return true;
  const int fd = Fd(handle_);
  // Forgotten before the close and not retried: Linux releases the descriptor even when close
  // reports an error, and its number may by then belong to another file.
  handle_ = kNone;
  return ::close(fd) == 0;
}

File OpenForReading(const std::filesystem::path& path) {
  return File(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

File OpenRegularFileForReading(const std::filesystem::path& path) {
  // Non-blocking, so that opening a FIFO does not wait for a writer; regular files ignore the flag.
  File file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  const auto status = file.Stat();
  if (!status || !status->regular) return File();
  return file;
}

FileReplacement::FileReplacement(const std::filesystem::path& target, unsigned mode, bool keepMode)
    : target_(target) {
  struct stat st {};
  bool kept = false;
  if (::lstat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return;
    // The mask keeps the permission, set-ID and sticky bits and drops the file type. For a link
    // the caller's mode stands.
    if (keepMode && S_ISREG(st.st_mode)) mode = st.st_mode & 07777, kept = true;
    // A link to a device or a folder (/dev/stdout, say) is the system's, not a planted one: leave it.
    struct stat pointed {};
    if (S_ISLNK(st.st_mode) && ::stat(target.c_str(), &pointed) == 0 && !S_ISREG(pointed.st_mode)) return;
  } else if (errno != ENOENT) {
    return;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path candidate = TemporaryName(target);
    // O_EXCL: a name that exists, a link included, is never opened.
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
      file_ = File(fd);
      temporary_ = candidate;
      // The umask applies at creation; a kept mode is the replaced file's as it stands.
      if (kept && ::fchmod(fd, mode) != 0) Discard();
      return;
    }
    // Only a name already taken is worth another try with new random letters; other errors would
    // come back each time.
    if (errno != EEXIST) return;
  }
}

bool FileReplacement::Commit() {
  if (!is_open()) return false;
  // The data has to reach the disk before the rename, or a crash could leave the target's name on
  // an incomplete file.
  bool ok = !failed_ && file_.Sync();
  // Close stands first so that it runs even when ok is already false.
  ok = file_.Close() && ok;
  if (ok) ok = ::rename(temporary_.c_str(), target_.c_str()) == 0;
  if (!ok) {
    Discard();
    return false;
  }
  // With the name cleared, the destructor's Discard has nothing to remove.
  temporary_.clear();
  return true;
}

bool EnsureDirectories(const std::filesystem::path& file) {
  const std::string& path = file.native();
  // For "/a/b/c.txt" the prefixes are "", "/a" and "/a/b"; what follows the last slash is the file
  // itself and is not created.
  for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string prefix = path.substr(0, slash);
    if (prefix.empty()) continue;  // the root of an absolute path
    std::error_code ec;
    if (std::filesystem::is_directory(prefix, ec)) continue;
    if (!std::filesystem::create_directory(prefix, ec) || ec) return false;
  }
  return true;
}

NewFile CreateNewFile(const std::filesystem::path& path) {
  // O_EXCL makes the check and the creation one step, so of two processes after the same name only
  // one gets kCreated.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno == EEXIST ? NewFile::kExists : NewFile::kFailed;
  ::close(fd);
  return NewFile::kCreated;
}

}  // namespace platform::os

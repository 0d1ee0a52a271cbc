// Files and folders as the component uses them. Paths are std::filesystem::path, whose native
// form is the OS's own (UTF-8 bytes here, UTF-16 on Windows); one implementation per platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace platform::os {

// The path for a name that came across the binary interface as UTF-16; std::nullopt when the
// name cannot reach the OS unchanged (here: a NUL, or an unpaired surrogate, which UTF-8 cannot
// hold), so that a caller refuses it instead of using some other file.
std::optional<std::filesystem::path> PathFromUtf16(std::u16string_view name);

// An open file, closed on destruction.
class File {
 public:
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool is_open() const { return handle_ != kNone; }

  struct Status {
    bool regular = false;
    uint64_t size = 0;  // meaningful for a regular file only
  };
  std::optional<Status> Stat() const;

  // Up to `size` bytes: how many were read, 0 at the end, std::nullopt on a read error.
  std::optional<size_t> Read(void* buffer, size_t size);
  // False when not every byte was written.
  bool WriteAll(const void* data, size_t size);
  // Closes now; false when the system reports that earlier writes did not reach the file.
  bool Close();

  // Flushes what was written to the storage device.
  bool Sync();

  // For the platform's own implementation.
  using Handle = intptr_t;
  static constexpr Handle kNone = -1;
  explicit File(Handle handle) : handle_(handle) {}

 private:
  Handle handle_ = kNone;
};

// An existing file opened for reading (never created); not open when that fails.
File OpenForReading(const std::filesystem::path& path);
// The same for a regular file only: anything else at that name (a FIFO, a device, a folder)
// fails at once, without waiting for a writer.
File OpenRegularFileForReading(const std::filesystem::path& path);

// A file written whole or not at all. The bytes go to a new temporary file in the target's folder,
// created exclusively (so never through a link planted there) with `mode` less the umask;
// Commit() flushes it to disk and renames it over the target. The rename replaces the target's
// name whatever stood there (a link is replaced, not followed). Without Commit(), or when a
// write or the commit failed, the temporary is removed and the target is as it was.
class FileReplacement {
 public:
  // With `keepMode`, a regular file being replaced passes its own permissions on. A target that
  // is a folder or a special file, or a link to one, is not replaced: is_open() is then false, as
  // it is when the temporary cannot be created.
  FileReplacement(const std::filesystem::path& target, unsigned mode, bool keepMode = false);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  bool is_open() const { return file_.is_open(); }
  // False once any write has failed.
  bool Write(const void* data, size_t size);
  // True when the target now holds exactly what was written.
  bool Commit();

 private:
  // A fresh name for the temporary beside the target: hidden, recognisably the target's, and
  // short enough for the file system whatever the target's own length.
  static std::filesystem::path TemporaryName(const std::filesystem::path& target);
  void Discard();

  std::filesystem::path target_;
  std::filesystem::path temporary_;
  File file_;
  bool failed_ = false;
};

// Where a chain of links at `path` ends (relative links resolved against their own folder): the
// path itself when it is no link; the last link's target may not exist yet.
std::filesystem::path FinalLinkTarget(const std::filesystem::path& path);

// Creates the missing folders of a file path one level at a time, from the left, at each of the
// platform's separators. Whatever stands before the first separator (the root of an absolute
// path here) counts as existing; a path without a separator touches nothing. False as soon as
// one folder cannot be created. On Windows only "\" separates, and a path that starts with it
// (a network path, say) gives false, since the empty text before it is no folder.
bool EnsureDirectories(const std::filesystem::path& file);

// What creating a new file exclusively came to.
enum class NewFile { kCreated, kExists, kFailed };

// Creates an empty file at `path`, readable and writable by the user alone, only when nothing at
// all stands at that name (a link included, which is never followed): a name is taken this way
// without any risk of writing through someone else's file.
NewFile CreateNewFile(const std::filesystem::path& path);

}  // namespace platform::os

// Files and folders as the component uses them. Paths are std::filesystem::path, whose native
// form is the OS's own (UTF-8 bytes here, UTF-16 on Windows); one implementation per platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace platform::os {

// The path for a name that came across the binary interface as UTF-16.
std::filesystem::path PathFromUtf16(std::u16string_view name);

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

  // For the platform's own implementation.
  using Handle = intptr_t;
  static constexpr Handle kNone = -1;
  explicit File(Handle handle) : handle_(handle) {}

 private:
  Handle handle_ = kNone;
};

// An existing file opened for reading (never created); not open when that fails.
File OpenForReading(const std::filesystem::path& path);
// The file created, or truncated when it exists, for writing; not open when that fails.
File CreateForWriting(const std::filesystem::path& path);

// Creates the missing folders of a file path one level at a time, from the left, at each of the
// platform's separators. Whatever stands before the first separator (the root of an absolute
// path here) counts as existing; a path without a separator touches nothing. False as soon as
// one folder cannot be created. On Windows only "\" separates, and a path that starts with it
// (a network path, say) gives false, since the empty text before it is no folder.
bool EnsureDirectories(const std::filesystem::path& file);

}  // namespace platform::os

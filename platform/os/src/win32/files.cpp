#include "platform/os/files.h"

#include <windows.h>

#include <string>

namespace platform::os {
namespace {

HANDLE Native(File::Handle handle) {
  return reinterpret_cast<HANDLE>(handle);
}

File::Handle FromNative(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? File::kNone : reinterpret_cast<File::Handle>(handle);
}

// The most one ReadFile or WriteFile call moves.
constexpr size_t kMaxTransfer = 1u << 30;

bool IsDirectory(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

// Windows names are UTF-16 themselves: only a NUL cannot reach the OS unchanged.
std::optional<std::filesystem::path> PathFromUtf16(std::u16string_view name) {
  if (name.find(u'\0') != std::u16string_view::npos) return std::nullopt;
  return std::filesystem::path(std::wstring(name.begin(), name.end()));
}

std::optional<File::Status> File::Stat() const {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!is_open()) return std::nullopt;
  Status status;
  if (GetFileType(Native(handle_)) != FILE_TYPE_DISK) return status;  // a pipe or a device
  if (!GetFileInformationByHandle(Native(handle_), &info)) return std::nullopt;
  status.regular = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  status.size = status.regular ? (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow : 0;
  return status;
}

std::optional<size_t> File::Read(void* buffer, size_t size) {
  DWORD n = 0;
  const DWORD want = static_cast<DWORD>(size < kMaxTransfer ? size : kMaxTransfer);
  if (!ReadFile(Native(handle_), buffer, want, &n, nullptr)) {
    // The writing end of a pipe closed: that is its end, not an error.
    if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
    return std::nullopt;
  }
  return n;
}

bool File::WriteAll(const void* data, size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(size < kMaxTransfer ? size : kMaxTransfer);
    if (!WriteFile(Native(handle_), p, want, &n, nullptr) || n == 0) return false;
    p += n;
    size -= n;
  }
  return true;
}

bool File::Sync() {
  return is_open() && FlushFileBuffers(Native(handle_)) != 0;
}

bool File::Close() {
  if (!is_open()) return true;
  const HANDLE handle = Native(handle_);
  handle_ = kNone;
  return CloseHandle(handle) != 0;
}

File OpenForReading(const std::filesystem::path& path) {
  return File(FromNative(CreateFileW(path.c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
}

File OpenRegularFileForReading(const std::filesystem::path& path) {
  File file = OpenForReading(path);
  const auto status = file.Stat();
  if (!status || !status->regular) return File();
  return file;
}

// Permissions come from the folder's access list on Windows; `mode` has no counterpart.
FileReplacement::FileReplacement(const std::filesystem::path& target, unsigned, bool) : target_(target) {
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path candidate = TemporaryName(target);
    // CREATE_NEW: a name that exists, a link included, is never opened.
    const HANDLE handle =
        CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      file_ = File(FromNative(handle));
      temporary_ = candidate;
      return;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) return;
  }
}

bool FileReplacement::Commit() {
  if (!is_open()) return false;
  bool ok = !failed_ && file_.Sync();
  ok = file_.Close() && ok;
  if (ok) {
    ok = MoveFileExW(temporary_.c_str(), target_.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  }
  if (!ok) {
    Discard();
    return false;
  }
  temporary_.clear();
  return true;
}

// Only "\" separates. A drive ("C:") is an existing folder; a path that starts with "\" (a network
// path, say) fails at once, since the empty text before it is no folder and cannot be made.
bool EnsureDirectories(const std::filesystem::path& file) {
  const std::wstring& path = file.native();
  for (size_t slash = path.find(L'\\'); slash != std::wstring::npos; slash = path.find(L'\\', slash + 1)) {
    const std::wstring prefix = path.substr(0, slash);
    if (IsDirectory(prefix)) continue;
    if (prefix.empty() || !CreateDirectoryW(prefix.c_str(), nullptr)) return false;
  }
  return true;
}

NewFile CreateNewFile(const std::filesystem::path& path) {
  // CREATE_NEW fails on any existing name; a reparse point is opened as itself, never followed.
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? NewFile::kExists : NewFile::kFailed;
  }
  CloseHandle(handle);
  return NewFile::kCreated;
}

}  // namespace platform::os

// What the files layer does the same way on every platform: ownership of a handle, the writes and
// the clean-up of a replacement, and following links.
#include "platform/os/files.h"

#include <random>
#include <string>
#include <system_error>

namespace platform::os {

File::File(File&& other) noexcept : handle_(other.handle_) {
  other.handle_ = kNone;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    other.handle_ = kNone;
  }
  return *this;
}

File::~File() {
  Close();
}

FileReplacement::~FileReplacement() {
  Discard();
}

bool FileReplacement::Write(const void* data, size_t size) {
  if (!failed_ && !file_.WriteAll(data, size)) failed_ = true;
  return !failed_;
}

std::filesystem::path FileReplacement::TemporaryName(const std::filesystem::path& target) {
  // A name longer than 255 units is refused by the usual file systems: the target's part is cut.
  constexpr size_t kTargetPart = 200;
  using Char = std::filesystem::path::value_type;
  std::filesystem::path::string_type name = target.filename().native().substr(0, kTargetPart);
  name.insert(name.begin(), Char('.'));
  name += Char('.');
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  for (int k = 0; k < 8; ++k) name += Char(kLetters[random() % (sizeof kLetters - 1)]);
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  return folder / name;
}

void FileReplacement::Discard() {
  file_.Close();
  std::error_code ec;
  if (!temporary_.empty()) std::filesystem::remove(temporary_, ec);
  temporary_.clear();
}

std::filesystem::path FinalLinkTarget(const std::filesystem::path& path) {
  std::filesystem::path current = path;
  // A loop of links ends somewhere; the rename then replaces the last link seen.
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(current, ec)) || ec) break;
    const std::filesystem::path next = std::filesystem::read_symlink(current, ec);
    if (ec) break;
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  return current;
}

}  // namespace platform::os

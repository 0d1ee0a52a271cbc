// INI profile files with the semantics desktop programs expect of them: section and key names
// compare without regard to case, a missing file, section or key reads as absent, and a write
// creates whatever is missing while keeping the rest of the file as it was.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The value of `key` in `section`, with blanks around it removed and one pair of matching
// surrounding quotes taken off; std::nullopt when the file, the section or the key is missing.
// Text is returned as stored (UTF-8 on this platform).
std::optional<std::string> ReadProfileString(const std::filesystem::path& file, std::string_view section,
                                             std::string_view key);

// Sets `key` in `section` to `value`, creating the file, the section or the key when missing.
// The file is replaced atomically (a temporary file in its folder, then rename), keeping its
// permissions; a file that is a link is replaced where the link points. Returns false, with the
// file as it was, when it cannot be written. A value holding a line break is refused.
bool WriteProfileString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                        std::string_view value);

}  // namespace platform

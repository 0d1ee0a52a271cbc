/*
 * Reads and edits INI files as a list of whole lines, with no parsed model kept between calls.
 * Both entry points load the file through ReadLines and classify each line with SectionName, then
 * KeyName, tracking whether the current line lies in the wanted section. A read returns the first
 * match; a write changes or adds one assignment in memory, then replaces the file with the
 * rejoined lines.
 */
#include "platform/profile.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/os/files.h"

namespace platform {
namespace {

std::string_view Trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  // The size check comes first because std::equal reads as many bytes of b as a holds. The casts
  // keep bytes above 0x7F from reaching tolower as negative values, which is undefined.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// "[name]" with optional blanks; returns the name or nullopt for other lines.
std::optional<std::string_view> SectionName(std::string_view line) {
  line = Trim(line);
  if (line.size() < 2 || line.front() != '[') return std::nullopt;
  // The first ']' ends the name and whatever follows is ignored: "[ Net ] x" gives "Net".
  const auto close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(1, close - 1));
}

// "key=value": the key, or nullopt when the line is no assignment (comment, blank).
std::optional<std::string_view> KeyName(std::string_view line) {
  const auto t = Trim(line);
  if (t.empty() || t.front() == ';') return std::nullopt;
  // Only the first '=' splits, so "a=b=c" has the key "a", and ReadProfileString, which repeats
  // this search, gets "b=c".
  const auto eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(0, eq));
}

std::vector<std::string> ReadLines(const std::filesystem::path& file, bool& exists) {
  std::vector<std::string> lines;
  std::ifstream in(file, std::ios::binary);
  exists = static_cast<bool>(in);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace

std::optional<std::string> ReadProfileString(const std::filesystem::path& file, std::string_view section,
                                             std::string_view key) {
  bool exists = false;
  const auto lines = ReadLines(file, exists);
  bool inSection = false;
  for (const auto& line : lines) {
    if (const auto name = SectionName(line)) {
      inSection = EqualNoCase(*name, section);
      continue;
    }
    if (!inSection) continue;
    const auto k = KeyName(line);
    if (!k || !EqualNoCase(*k, key)) continue;
    auto value = Trim(std::string_view(line).substr(line.find('=') + 1));
    // Trimming came first, so blanks inside the quotes survive; the size check keeps a lone quote
    // from counting as a pair.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
  }
  return std::nullopt;
}

bool WriteProfileString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                        std::string_view value) {
  // A '=' in the key would move the split KeyName makes: the key "a=b" would read back as "a".
  if (value.find_first_of("\r\n") != std::string_view::npos ||
      key.find_first_of("=\r\n") != std::string_view::npos)
    return false;
  bool exists = false;
  auto lines = ReadLines(file, exists);
  // Keep the file's own line-end style; new files get plain LF.
  bool crlf = false;
  if (exists) {
    std::ifstream in(file, std::ios::binary);
    std::string first;
    std::getline(in, first);
    // getline drops only the LF, so a CR left on the first line marks CRLF; that one line decides
    // the ending of every line written.
    crlf = !first.empty() && first.back() == '\r';
  }

  const std::string assignment = std::string(key) + "=" + std::string(value);
  std::ptrdiff_t sectionEnd = -1;  // index after the last line of the wanted section
  bool inSection = false;
  bool done = false;
  for (size_t i = 0; i < lines.size() && !done; ++i) {
    if (const auto name = SectionName(lines[i])) {
      if (inSection) break;
      inSection = EqualNoCase(*name, section);
      if (inSection) sectionEnd = static_cast<std::ptrdiff_t>(i) + 1;
      continue;
    }
    if (!inSection) continue;
    // Blank lines do not advance the mark, so a new key lands ahead of the gap before the next
    // header: for "[a]", "x=1", "", "[b]" the insert index is 2.
    if (!Trim(lines[i]).empty()) sectionEnd = static_cast<std::ptrdiff_t>(i) + 1;
    const auto k = KeyName(lines[i]);
    if (k && EqualNoCase(*k, key)) {
      lines[i] = assignment;
      done = true;
    }
  }
  if (!done) {
    if (sectionEnd >= 0) {
      lines.insert(lines.begin() + sectionEnd, assignment);
    } else {
      if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
      lines.push_back("[" + std::string(section) + "]");
      lines.push_back(assignment);
    }
  }

  std::error_code ec;
  // A settings file that is a link is updated where it points, whole or not at all.
  const std::filesystem::path target = os::FinalLinkTarget(file);
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
  std::string text;
  for (const auto& l : lines) {
    text += l;
    text += crlf ? "\r\n" : "\n";
  }
  os::FileReplacement out(target, 0666, /*keepMode=*/true);  // a new file: as the umask allows
  return out.is_open() && out.Write(text.data(), text.size()) && out.Commit();
}

}  // namespace platform

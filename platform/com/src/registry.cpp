/*
 * Holds the class registry as a sorted map of key paths beside the list of lines it was parsed
 * from. Lookups and changes touch only the map; writing walks the old lines and asks the map which
 * keys and values still exist, so comments keep their place. Subtree removal and child listing
 * rely on the map's order, in which a key's descendants stand directly after it. On disk, an edit
 * resolves links, takes the lock, reads, runs the caller's callback and replaces the file, in that
 * order, while a plain read takes no lock.
 */
#include "platform/com/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <new>
#include <set>
#include <sstream>
#include <system_error>

#include "platform/os/environment.h"
#include "platform/os/files.h"

namespace com {

namespace detail {
namespace {
// Folds ASCII letters only, whatever the locale. UTF-8 bytes from 0x80 up pass unchanged, so "É"
// and "é" are different names.
unsigned char Fold(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}
}  // namespace

// Names are equal when neither sorts before the other. The order is "A", "A\x", "A b", "AB",
// although a space is below a backslash in ASCII; in plain byte order "A b" would stand between
// "A" and its child.
bool CaseLess::operator()(std::string_view a, std::string_view b) const noexcept {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = Fold(a[i]);
    const unsigned char y = Fold(b[i]);
    if (x != y) {
      // The separator sorts first so that a key's subtree follows it directly.
      if (a[i] == '\\') return true;
      if (b[i] == '\\') return false;
      return x < y;
    }
  }
  return a.size() < b.size();
}
}  // namespace detail

namespace {

// Each component must be non-empty, so a leading, trailing or doubled separator fails. CreateKey
// relies on this when it cuts the path at separators, and a line break would split the header line
// in the file.
bool ValidKeyPath(std::string_view key) {
  if (key.empty() || key.front() == '\\' || key.back() == '\\') return false;
  if (key.find("\\\\") != std::string_view::npos) return false;
  return key.find_first_of("\r\n") == std::string_view::npos;
}

// Line breaks must be escaped because Parse splits the text into lines before it looks at quotes.
// The escapes written here have to match those ReadQuoted accepts.
void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  out += '"';
}

// Reads a quoted string starting at text[pos] == '"'; leaves pos after the closing quote.
std::optional<std::string> ReadQuoted(std::string_view text, std::size_t& pos) {
  if (pos >= text.size() || text[pos] != '"') return std::nullopt;
  std::string out;
  for (++pos; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c == '"') {
      ++pos;
      return out;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    // A backslash with nothing after it fails, and so does an unknown escape such as \t; either
    // makes Parse reject the whole text.
    if (++pos >= text.size()) return std::nullopt;
    switch (text[pos]) {
      case '\\':
        out += '\\';
        break;
      case '"':
        out += '"';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<RegistryTree> RegistryTree::Parse(std::string_view text) {
  RegistryTree tree;
  std::string current;
  bool haveKey = false;
  std::size_t start = 0;
  // Must come before text.back(), which is undefined on an empty view.
  if (text.empty()) return tree;
  // A final line end ends the last line; it does not start an empty one.
  if (text.back() == '\n') text.remove_suffix(1);
  // The bound is inclusive to keep a blank last line: "#\n\n" has been cut to "#\n", and the pass
  // with start 2, equal to the size, stores the empty second line.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(start, end - start);
    while (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    const std::string_view line = Trim(raw);
    start = end + 1;
    if (line.empty() || line.front() == '#' || line.front() == ';') {
      // Stores `raw`, not the trimmed line, so a comment keeps its indentation.
      tree.lines_.push_back({Line::kText, std::string(raw), {}});
      continue;
    }
    if (line.front() == '[') {
      if (line.size() < 3 || line.back() != ']') return std::nullopt;
      current = std::string(line.substr(1, line.size() - 2));
      // Parents are created too: "[A\B]" alone also creates A, which has no line of its own, so
      // Serialize appends an "[A]" section at the end.
      if (!tree.CreateKey(current)) return std::nullopt;
      haveKey = true;
      tree.lines_.push_back({Line::kKey, current, {}});
      continue;
    }
    if (!haveKey) return std::nullopt;
    std::size_t pos = 0;
    std::string name;
    if (line.front() == '@') {
      pos = 1;
    } else {
      auto quoted = ReadQuoted(line, pos);
      if (!quoted) return std::nullopt;
      name = std::move(*quoted);
    }
    if (pos >= line.size() || line[pos] != '=') return std::nullopt;
    ++pos;
    auto value = ReadQuoted(line, pos);
    // Nothing may follow the closing quote, not even a comment.
    if (!value || pos != line.size()) return std::nullopt;
    // A repeated name overwrites the earlier value. The name is copied into the tree here, before
    // the next line moves it away.
    tree.SetValue(current, name, *value);
    tree.lines_.push_back({Line::kValue, current, std::move(name)});
  }
  return tree;
}

namespace {

void AppendValue(std::string& out, std::string_view name, std::string_view value) {
  if (name.empty()) {
    out += '@';
  } else {
    AppendQuoted(out, name);
  }
  out += '=';
  AppendQuoted(out, value);
  out += '\n';
}

}  // namespace

std::string RegistryTree::Serialize() const {
  std::string out;
  if (lines_.empty()) out = "# Class registry: keys and values written by server registration.\n";

  // New values of a key go after the last line of the key's first section.
  std::map<std::string, std::size_t, detail::CaseLess> sectionEnd;
  bool firstSection = false;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const Line& line = lines_[i];
    // Maps each key to the index where its new values go. With "[K]" at 0, a value at 1 and a
    // comment at 2, the result is 1, so a new value lands above the comment. A repeated header for
    // K fails to emplace and leaves that index alone.
    if (line.kind == Line::kKey) firstSection = sectionEnd.emplace(line.text, i).second;
    if (line.kind == Line::kValue && firstSection) sectionEnd[line.text] = i;
  }

  std::set<std::string, detail::CaseLess> keysWritten;
  std::map<std::string, std::set<std::string, detail::CaseLess>, detail::CaseLess> valuesWritten;
  std::string blanks;  // blank lines held back: a removed key takes those before it along
  const auto emit = [&](std::string_view text) {
    out += blanks;
    blanks.clear();
    out += text;
  };
  const Key* live = nullptr;  // the key of the current section, when it still exists
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const Line& line = lines_[i];
    if (line.kind == Line::kText) {
      if (Trim(line.text).empty()) {
        blanks += line.text + '\n';
      } else {
        emit(line.text + '\n');
      }
      continue;
    }
    if (line.kind == Line::kKey) {
      const auto key = keys_.find(line.text);
      live = key != keys_.end() ? &key->second : nullptr;
      if (!live) {
        // Value lines below a removed key are skipped because `live` is null, but comments there
        // are still written.
        blanks.clear();
        continue;
      }
      emit("[" + live->path + "]\n");
      keysWritten.insert(line.text);
    }
    if (!live) continue;
    auto& written = valuesWritten[line.text];
    std::string text;
    if (line.kind == Line::kValue) {
      const auto value = live->values.find(line.name);
      // The insert lets a name through once: if the text held it twice, the first line gets the
      // current value and the second disappears.
      if (value != live->values.end() && written.insert(line.name).second) {
        AppendValue(text, value->first, value->second);
      }
    }
    // Runs even when the value on this line was removed, otherwise new values would be lost with
    // it.
    if (sectionEnd[line.text] == i) {
      for (const auto& [name, value] : live->values) {
        if (written.insert(name).second) AppendValue(text, name, value);
      }
    }
    if (!text.empty()) emit(text);
  }
  out += blanks;

  // Keys without a header line so far, in map order, so a new parent precedes its new children.
  for (const auto& [path, key] : keys_) {
    if (keysWritten.count(path)) continue;
    out += "\n[";
    out += key.path;
    out += "]\n";
    for (const auto& [name, value] : key.values) AppendValue(out, name, value);
  }
  return out;
}

bool RegistryTree::KeyExists(std::string_view key) const {
  return keys_.find(key) != keys_.end();
}

// Walks the prefixes: "A\B\C" ensures "A", then "A\B", then the whole path. Existing keys keep
// their values and first spelling.
bool RegistryTree::CreateKey(std::string_view key) {
  if (!ValidKeyPath(key)) return false;
  std::size_t pos = 0;
  while (true) {
    const std::size_t sep = key.find('\\', pos);
    const std::string_view prefix = key.substr(0, sep);
    if (keys_.find(prefix) == keys_.end()) {
      keys_.emplace(std::string(prefix), Key{std::string(prefix), {}});
    }
    if (sep == std::string_view::npos) return true;
    pos = sep + 1;
  }
}

bool RegistryTree::SetValue(std::string_view key, std::string_view name, std::string_view value) {
  if (!CreateKey(key)) return false;
  auto& values = keys_.find(key)->second.values;
  const auto it = values.find(name);
  if (it != values.end()) {
    it->second = std::string(value);
  } else {
    values.emplace(std::string(name), std::string(value));
  }
  return true;
}

std::optional<std::string> RegistryTree::GetValue(std::string_view key, std::string_view name) const {
  const auto k = keys_.find(key);
  if (k == keys_.end()) return std::nullopt;
  const auto v = k->second.values.find(name);
  if (v == k->second.values.end()) return std::nullopt;
  return v->second;
}

// Changes only the map; Serialize later drops the lines of keys it no longer finds.
bool RegistryTree::DeleteTree(std::string_view key) {
  auto it = keys_.find(key);
  if (it == keys_.end()) return false;
  const std::string prefix = std::string(key) + '\\';
  it = keys_.erase(it);
  // With the separator sorting first, the subtree is the run of keys right after the key.
  while (it != keys_.end() && it->first.size() > prefix.size() &&
         !detail::CaseLess{}(it->first.substr(0, prefix.size()), prefix) &&
         !detail::CaseLess{}(prefix, it->first.substr(0, prefix.size()))) {
    it = keys_.erase(it);
  }
  return true;
}

std::vector<std::string> RegistryTree::SubKeys(std::string_view key) const {
  std::vector<std::string> out;
  const std::string prefix = std::string(key) + '\\';
  // Starts just past the key and stops at the first path outside its subtree. Deeper descendants
  // are passed over, not taken as the end.
  for (auto it = keys_.upper_bound(key); it != keys_.end(); ++it) {
    const std::string_view path = it->first;
    if (path.size() <= prefix.size()) break;
    const std::string_view head = path.substr(0, prefix.size());
    if (detail::CaseLess{}(head, prefix) || detail::CaseLess{}(prefix, head)) break;
    const std::string_view rest = path.substr(prefix.size());
    if (rest.find('\\') == std::string_view::npos) out.emplace_back(rest);
  }
  return out;
}

std::map<std::string, std::string, detail::CaseLess> RegistryTree::Values(std::string_view key) const {
  const auto k = keys_.find(key);
  if (k == keys_.end()) return {};
  return k->second.values;
}

std::vector<std::string> RegistryTree::Keys() const {
  std::vector<std::string> out;
  out.reserve(keys_.size());
  for (const auto& [_, key] : keys_) out.push_back(key.path);
  return out;
}

// ---------------------------------------------------------------------------------------------

std::filesystem::path ClassesRootPath() {
  if (auto explicitPath = platform::os::GetEnv("SORVANI_CLASSES_ROOT")) return *explicitPath;
  // Without a config folder the result is the absolute "/.config/sorvani/classes.reg", not a path
  // relative to the working directory.
  std::filesystem::path config = platform::os::UserConfigFolder();
  if (config.empty()) config = "/.config";
  return config / "sorvani" / "classes.reg";
}

namespace {

HRESULT ReadFile(const std::filesystem::path& file, RegistryTree& tree) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::error_code ec;
    // Only a file known to be missing counts as empty. If an unreadable one did too, an edit would
    // replace it with just the new keys.
    if (!std::filesystem::exists(file, ec) && !ec) {
      tree = RegistryTree{};
      return S_OK;
    }
    return REGDB_E_READREGDB;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return REGDB_E_READREGDB;
  auto parsed = RegistryTree::Parse(text.str());
  if (!parsed) return REGDB_E_READREGDB;
  tree = std::move(*parsed);
  return S_OK;
}

// The lock sits on a separate file because replacing the registry by rename gives it a new inode,
// which a waiter on the old one would miss. Closing the descriptor releases the lock; the lock
// file stays.
class FileLock {
 public:
  explicit FileLock(const std::filesystem::path& lockFile) {
    fd_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    int rc;
    do {
      // Blocks until the lock is free; a signal only restarts the wait.
      rc = ::flock(fd_, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// The new text replaces the file whole (or not at all), keeping the file's permissions.
HRESULT ReplaceFile(const std::filesystem::path& file, const std::string& text) {
  platform::os::FileReplacement out(file, 0644, /*keepMode=*/true);
  // Commit runs only after the full text was written.
  if (!out.is_open() || !out.Write(text.data(), text.size()) || !out.Commit()) return REGDB_E_WRITEREGDB;
  return S_OK;
}

}  // namespace

HRESULT ReadClassesRoot(RegistryTree& tree) {
  try {
    return ReadFile(ClassesRootPath(), tree);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return REGDB_E_READREGDB;
  }
}

// `edit` must not call this function again: flock treats a second open of the lock file as another
// holder, so it would wait forever.
HRESULT EditClassesRoot(const std::function<HRESULT(RegistryTree&)>& edit) {
  try {
    // A registry file that is a link (to a shared or versioned copy) is updated where it points.
    const std::filesystem::path file = platform::os::FinalLinkTarget(ClassesRootPath());
    std::error_code ec;
    // The error is ignored here because a missing folder makes opening the lock file fail just
    // below.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    FileLock lock(file.string() + ".lock");
    if (!lock.held()) return REGDB_E_WRITEREGDB;
    RegistryTree tree;
    if (const HRESULT hr = ReadFile(file, tree); FAILED(hr)) return hr;
    // Any success code, S_FALSE included, leads to a write, and the caller then gets the result of
    // the write instead.
    if (const HRESULT hr = edit(tree); FAILED(hr)) return hr;
    return ReplaceFile(file, tree.Serialize());
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return REGDB_E_WRITEREGDB;
  }
}

}  // namespace com

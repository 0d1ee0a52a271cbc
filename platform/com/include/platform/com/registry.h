// The class registry: the keys and values that server registration writes, kept in one text file.
// Its location is the file named by SORVANI_CLASSES_ROOT, else
// $XDG_CONFIG_HOME/sorvani/classes.reg, else ~/.config/sorvani/classes.reg.
//
// File format (UTF-8): a key is a line "[Path\To\Key]", followed by its values, one a line:
// '@="text"' for the default value and '"Name"="text"' for a named one; inside quotes '\\' and
// '\"' stand for themselves and '\n' for a line break. Blank lines and lines starting with '#' or
// ';' are ignored, and kept where they stand when the file is written again. Key paths and value
// names compare without regard to ASCII case.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/types.h"

namespace com {

namespace detail {
struct CaseLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept;
};
}  // namespace detail

class RegistryTree {
 public:
  // nullopt when the text is not in the format above.
  static std::optional<RegistryTree> Parse(std::string_view text);
  // The parsed text's lines in their order, with comments and blank lines as they were, keys and
  // values as they are now (a removed value's line gone, a removed key's line gone with the blank
  // lines just before it); new values follow the last line of their key, new keys come last.
  std::string Serialize() const;

  bool KeyExists(std::string_view key) const;
  // Creates the key and every missing key above it. False for a malformed path (empty
  // component, line break).
  bool CreateKey(std::string_view key);
  // Sets a value ("" names the default value), creating the key. False for a malformed path or
  // a name holding a line break or quote.
  bool SetValue(std::string_view key, std::string_view name, std::string_view value);
  std::optional<std::string> GetValue(std::string_view key, std::string_view name = {}) const;
  // Removes the key and everything under it; false when it did not exist.
  bool DeleteTree(std::string_view key);
  // Direct subkeys' last components, and the key's values (name -> text).
  std::vector<std::string> SubKeys(std::string_view key) const;
  std::map<std::string, std::string, detail::CaseLess> Values(std::string_view key) const;
  // Every key's path, parents before children.
  std::vector<std::string> Keys() const;

 private:
  struct Key {
    std::string path;  // as first written
    std::map<std::string, std::string, detail::CaseLess> values;
  };
  std::map<std::string, Key, detail::CaseLess> keys_;

  // The lines of the parsed text: comments and blank lines as they stood, key headers and value
  // lines by what they name.
  struct Line {
    enum Kind { kText, kKey, kValue } kind;
    std::string text;  // kText: the line; kKey, kValue: the key's path
    std::string name;  // kValue: the value's name
  };
  std::vector<Line> lines_;
};

std::filesystem::path ClassesRootPath();

// The registry as it is now; a missing file is an empty registry. REGDB_E_READREGDB when the file
// cannot be read or is malformed.
HRESULT ReadClassesRoot(RegistryTree& tree);

// Read, change and write back under an exclusive lock (flock on "<file>.lock"), replacing the file
// atomically (temporary file in the same folder, then rename), so concurrent registrations in
// several processes neither lose each other's keys nor leave a torn file. When the file is a link,
// its target is what is locked and replaced. Nothing is written when `edit` fails.
// REGDB_E_READREGDB / REGDB_E_WRITEREGDB when the file cannot be read or written.
HRESULT EditClassesRoot(const std::function<HRESULT(RegistryTree&)>& edit);

}  // namespace com

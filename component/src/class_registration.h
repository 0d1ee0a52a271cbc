// The registry entries of the component's class, below HKEY_CLASSES_ROOT: one table that the
// registration of every platform writes and removes, so the builds cannot disagree on a key.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kaldoven {

inline constexpr char kProgIdText[] = "KALDOVEN.KaldovenCtl.1";
inline constexpr char kVersionIndependentProgIdText[] = "KALDOVEN.KaldovenCtl";

struct RegistryEntry {
  std::string key;                   // below HKEY_CLASSES_ROOT, "\" between levels
  std::string valueName;             // empty for the key's default value
  std::optional<std::string> value;  // none: the key alone, without a value
  bool replace = false;              // the key and all below it are removed before it is written
};

// "CLSID\{...}" of the class.
std::string ClassKey();

// What registration writes, in order, with `module` the full path of the component's file (UTF-8).
std::vector<RegistryEntry> ClassRegistryEntries(std::string_view module);

// What unregistration removes, each key with everything below it.
std::vector<std::string> ClassRegistryKeys();

}  // namespace kaldoven

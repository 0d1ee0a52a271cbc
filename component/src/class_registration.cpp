#include "class_registration.h"

#include "kaldoven/kaldoven_idl.h"

namespace kaldoven {

std::string ClassKey() {
  return std::string("CLSID\\") + idl::kClassUuid;
}

// The class key, Programmable, Control and ToolboxBitmap32 are replaced whole; the ProgID keys are
// merged into what is there; the CLSID key itself is only ever added to.
std::vector<RegistryEntry> ClassRegistryEntries(std::string_view module) {
  const std::string cls = ClassKey();
  const std::string progId = kProgIdText;
  const std::string independent = kVersionIndependentProgIdText;
  const std::string path(module);
  return {
      {progId, "", idl::kClassHelp},
      {progId + "\\CLSID", "", idl::kClassUuid},
      {independent, "", idl::kClassHelp},
      {independent + "\\CLSID", "", idl::kClassUuid},
      {independent + "\\CurVer", "", progId},
      {cls, "", idl::kClassHelp, true},
      {cls + "\\ProgID", "", progId},
      {cls + "\\VersionIndependentProgID", "", independent},
      {cls + "\\Programmable", "", std::nullopt, true},
      {cls + "\\InprocServer32", "", path},
      {cls + "\\InprocServer32", "ThreadingModel", "Apartment"},
      {cls + "\\Control", "", std::nullopt, true},
      {cls + "\\ToolboxBitmap32", "", path + ", 102", true},
      {cls + "\\MiscStatus", "", "0"},
      {cls + "\\MiscStatus\\1", "", "132497"},
      {cls + "\\TypeLib", "", idl::kLibraryUuid},
      {cls + "\\Version", "", std::to_string(idl::kLibraryMajor) + "." + std::to_string(idl::kLibraryMinor)},
  };
}

std::vector<std::string> ClassRegistryKeys() {
  return {kProgIdText, kVersionIndependentProgIdText, ClassKey()};
}

}  // namespace kaldoven

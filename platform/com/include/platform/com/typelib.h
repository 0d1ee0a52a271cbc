// Type libraries. A server module carries its type library as constant data that one exported
// function returns (`DllGetTypeLibrary`); registration records where it lives under
// TypeLib\{LIBID}\<major>.<minor>; loading by LIBID and version gives an ITypeInfo that maps
// names to member ids and calls members through the interface's vtable.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/com/interfaces.h"
#include "platform/com/registry.h"

namespace com {

// The one call shape the loader knows: N BSTR in-parameters and a BSTR out/return value, i.e.
// HRESULT Method(BSTR, ..., BSTR* result).
inline constexpr std::uint32_t kTypeLibSignatureBstrInBstrRet = 1;
inline constexpr std::uint32_t kTypeLibFlagDual = 0x1;
inline constexpr std::uint32_t kTypeLibFormat = 1;
inline constexpr std::uint32_t kTypeLibMaxParams = 4;

// The built-in data. Plain C layout; text is UTF-8. Lives in the module for its whole life.
struct TypeLibMethod {
  const char* name;
  DISPID dispid;
  std::uint32_t vtableSlot;
  const char* helpString;
  std::uint32_t signature;  // kTypeLibSignatureBstrInBstrRet
  std::uint32_t paramCount;
  const char* const* paramNames;
};

struct TypeLibInterface {
  IID iid;
  const char* name;
  const char* helpString;
  std::uint32_t flags;  // kTypeLibFlagDual
  std::uint32_t methodCount;
  const TypeLibMethod* methods;
};

struct TypeLibClass {
  CLSID clsid;
  const char* name;
  const char* helpString;
  IID defaultInterface;
};

struct TypeLibrary {
  std::uint32_t format;  // kTypeLibFormat
  GUID libid;
  WORD majorVersion;
  WORD minorVersion;
  LCID lcid;
  const char* name;
  const char* helpString;
  std::uint32_t interfaceCount;
  const TypeLibInterface* interfaces;
  std::uint32_t classCount;
  const TypeLibClass* classes;
};

using DllGetTypeLibraryFn = const TypeLibrary* (*)();
inline constexpr const char* kDllGetTypeLibrary = "DllGetTypeLibrary";

// Writes the TypeLib keys of `lib` into `tree`: "<major>.<minor>" (hex) = help string, its
// "<lcid>\linux" = module path, FLAGS = "0", HELPDIR = `helpDir`. E_INVALIDARG for a library whose
// data is inconsistent (unknown format or signature, too many parameters, missing names).
HRESULT WriteTypeLibKeys(RegistryTree& tree, const TypeLibrary& lib, std::string_view modulePath,
                         std::string_view helpDir);
// Removes TypeLib\{LIBID}\<major>.<minor>, and the LIBID key when nothing else is under it.
void RemoveTypeLibKeys(RegistryTree& tree, REFGUID libid, WORD majorVersion, WORD minorVersion);

// Loads the module at `modulePath`, reads its type library and registers it in one locked edit.
HRESULT RegisterTypeLib(std::string_view modulePath, std::string_view helpDir);
HRESULT UnRegisterTypeLib(REFGUID libid, WORD majorVersion, WORD minorVersion);

// The type information of interface `iid` in the library registered as LIBID/version. The module
// is loaded only to copy the data; the result holds no reference to it.
// TYPE_E_LIBNOTREGISTERED, TYPE_E_CANTLOADLIBRARY, TYPE_E_ELEMENTNOTFOUND on the obvious failures.
HRESULT LoadRegTypeInfo(REFGUID libid, WORD majorVersion, WORD minorVersion, REFIID iid, ITypeInfo** ppTInfo);

// The same from data at hand (used by the loader, and by tests).
HRESULT CreateTypeInfo(const TypeLibrary& lib, REFIID iid, ITypeInfo** ppTInfo);

}  // namespace com

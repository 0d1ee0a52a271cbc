// The type library KALDOVENLib, carried as data and handed out by DllGetTypeLibrary. Its names,
// identifiers and help strings are those of component/idl/kaldoven.idl.
#include <array>
#include <cstddef>
#include <iterator>

#include "com_linux/com_module.h"
#include "kaldoven/kaldoven.h"

namespace kaldoven::com_module {
namespace {

// IUnknown and IDispatch take the first seven slots.
constexpr std::uint32_t kFirstOwnSlot = 7;
constexpr std::size_t kMethodCount = std::size(idl::kMethods);

constexpr std::array<com::TypeLibMethod, kMethodCount> MakeMethods() {
  std::array<com::TypeLibMethod, kMethodCount> methods{};
  for (std::size_t i = 0; i < kMethodCount; ++i) {
    const idl::Method& m = idl::kMethods[i];
    methods[i] = {m.name,
                  m.dispid,
                  kFirstOwnSlot + static_cast<std::uint32_t>(i),
                  m.help,
                  com::kTypeLibSignatureBstrInBstrRet,
                  m.paramCount,
                  m.params};
  }
  return methods;
}

constexpr auto kMethods = MakeMethods();

constexpr com::TypeLibInterface kInterfaces[] = {
    {IID_IKaldovenCtl, idl::kInterfaceName, idl::kInterfaceHelp, com::kTypeLibFlagDual,
     static_cast<std::uint32_t>(kMethodCount), kMethods.data()},
};

constexpr com::TypeLibClass kClasses[] = {
    {CLSID_KaldovenCtl, idl::kClassName, idl::kClassHelp, IID_IKaldovenCtl},
};

constexpr com::TypeLibrary kLibrary = {
    com::kTypeLibFormat,
    LIBID_KALDOVENLib,
    kTypeLibMajor,
    kTypeLibMinor,
    0,
    idl::kLibraryName,
    idl::kLibraryHelp,
    1,
    kInterfaces,
    1,
    kClasses,
};

}  // namespace

const com::TypeLibrary& TypeLibraryData() noexcept {
  return kLibrary;
}

}  // namespace kaldoven::com_module

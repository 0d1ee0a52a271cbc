// The module's exported entry points and its registration.
#include <filesystem>
#include <new>
#include <string>

#include "class_registration.h"
#include "com_linux/com_class.h"
#include "com_linux/com_module.h"
#include "platform/os/environment.h"

#define KALDOVEN_EXPORT extern "C" __attribute__((visibility("default")))

namespace kaldoven {
namespace {

KaldovenCtlFactory factory;

// The full path of this module's file, as the process loaded it.
std::filesystem::path ModulePath() {
  // The address of the module's own type library data tells the lookup which loaded file is meant,
  // as the host program is another one.
  return platform::os::ModulePath(&com_module::TypeLibraryData());
}

// Writes the class's entries; the table says which keys are replaced whole.
bool WriteClassKeys(com::RegistryTree& tree, const std::string& module) {
  bool ok = true;
  for (const RegistryEntry& entry : ClassRegistryEntries(module)) {
    // Must come before the write. The table lists the class key ahead of its subkeys, so clearing
    // it here does not take away subkeys written later in the same pass.
    if (entry.replace) tree.DeleteTree(entry.key);
    // An entry without a value, such as Control, only creates its key. After a failure ok stays
    // false and nothing more is written.
    ok = ok &&
         (entry.value ? tree.SetValue(entry.key, entry.valueName, *entry.value) : tree.CreateKey(entry.key));
  }
  return ok;
}

}  // namespace
}  // namespace kaldoven

KALDOVEN_EXPORT com::HRESULT DllGetClassObject(com::REFCLSID rclsid, com::REFIID riid, void** ppv) noexcept {
  if (!ppv) return com::E_POINTER;
  *ppv = nullptr;
  if (rclsid != kaldoven::CLSID_KaldovenCtl) return com::CLASS_E_CLASSNOTAVAILABLE;
  // The query takes the caller's reference on the static factory, which locks the module until it
  // is released.
  return kaldoven::factory.QueryInterface(riid, ppv);
}

KALDOVEN_EXPORT com::HRESULT DllCanUnloadNow() noexcept {
  // S_FALSE keeps the module loaded while objects, factory references or server locks remain.
  return kaldoven::com_module::Idle() ? com::S_OK : com::S_FALSE;
}

KALDOVEN_EXPORT com::HRESULT DllRegisterServer() noexcept {
  try {
    const std::filesystem::path module = kaldoven::ModulePath();
    // Without a path there is nothing to write under InprocServer32, so registration stops before
    // the registry is opened for editing.
    if (module.empty()) return com::SELFREG_E_CLASS;
    const std::string path = module.string();
    const std::string helpDir = module.parent_path().string();
    return com::EditClassesRoot([&](com::RegistryTree& tree) {
      if (!kaldoven::WriteClassKeys(tree, path)) return com::SELFREG_E_CLASS;
      // Object creation does not need these keys, but calls by name do: TypeInfo loads the library
      // through its registration.
      const com::HRESULT hr =
          com::WriteTypeLibKeys(tree, kaldoven::com_module::TypeLibraryData(), path, helpDir);
      return com::FAILED(hr) ? com::SELFREG_E_TYPELIB : com::S_OK;
    });
  } catch (const std::bad_alloc&) {
    return com::E_OUTOFMEMORY;
  } catch (...) {
    return com::E_FAIL;
  }
}

KALDOVEN_EXPORT com::HRESULT DllUnregisterServer() noexcept {
  try {
    return com::EditClassesRoot([](com::RegistryTree& tree) {
      // Each key goes with all its subkeys, so values added below it since registration are
      // removed too.
      for (const std::string& key : kaldoven::ClassRegistryKeys()) tree.DeleteTree(key);
      com::RemoveTypeLibKeys(tree, kaldoven::LIBID_KALDOVENLib, kaldoven::kTypeLibMajor,
                             kaldoven::kTypeLibMinor);
      return com::S_OK;
    });
  } catch (const std::bad_alloc&) {
    return com::E_OUTOFMEMORY;
  } catch (...) {
    return com::E_FAIL;
  }
}

KALDOVEN_EXPORT const com::TypeLibrary* DllGetTypeLibrary() noexcept {
  // The caller borrows the module's own data and must not free it or use it after the module is
  // unloaded.
  return &kaldoven::com_module::TypeLibraryData();
}

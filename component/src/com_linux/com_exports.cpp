// The module's exported entry points, its object/lock counts and its registration table.
#include <atomic>
#include <filesystem>
#include <new>
#include <string>

#include "com_linux/com_class.h"
#include "com_linux/com_module.h"
#include "platform/os/environment.h"

#define KALDOVEN_EXPORT extern "C" __attribute__((visibility("default")))

namespace kaldoven::com_module {
namespace {

std::atomic<long> objects{0};
std::atomic<long> locks{0};

}  // namespace

void ObjectCreated() noexcept {
  ++objects;
}

void ObjectDestroyed() noexcept {
  --objects;
}

void Lock() noexcept {
  ++locks;
}

void Unlock() noexcept {
  // An unbalanced unlock must not make the module look idle while a real lock is held.
  long current = locks.load();
  while (current > 0 && !locks.compare_exchange_weak(current, current - 1)) {
  }
}

bool Idle() noexcept {
  return objects.load() == 0 && locks.load() == 0;
}

}  // namespace kaldoven::com_module

namespace kaldoven {
namespace {

KaldovenCtlFactory factory;

constexpr const char* kClassName = "KaldovenCtl Class";
constexpr const char* kProgIdText = "KALDOVEN.KaldovenCtl.1";
constexpr const char* kVersionIndependentProgIdText = "KALDOVEN.KaldovenCtl";

std::string ClassKey() {
  return "CLSID\\" + com::StringFromGuid(CLSID_KaldovenCtl);
}

// The full path of this module's file, as the process loaded it.
std::filesystem::path ModulePath() {
  return platform::os::ModulePath(&com_module::TypeLibraryData());
}

// The class's keys. The class key, Programmable, Control and ToolboxBitmap32 are replaced whole;
// the ProgID keys are merged into what is there; the CLSID key itself is only ever added to.
bool WriteClassKeys(com::RegistryTree& tree, const std::string& module) {
  const std::string clsid = com::StringFromGuid(CLSID_KaldovenCtl);
  const std::string cls = ClassKey();
  bool ok = tree.SetValue(kProgIdText, "", kClassName) &&
            tree.SetValue(std::string(kProgIdText) + "\\CLSID", "", clsid);
  ok = ok && tree.SetValue(kVersionIndependentProgIdText, "", kClassName) &&
       tree.SetValue(std::string(kVersionIndependentProgIdText) + "\\CLSID", "", clsid) &&
       tree.SetValue(std::string(kVersionIndependentProgIdText) + "\\CurVer", "", kProgIdText);
  tree.DeleteTree(cls);
  ok = ok && tree.SetValue(cls, "", kClassName) && tree.SetValue(cls + "\\ProgID", "", kProgIdText) &&
       tree.SetValue(cls + "\\VersionIndependentProgID", "", kVersionIndependentProgIdText);
  for (const char* keyOnly : {"\\Programmable", "\\Control"}) {
    tree.DeleteTree(cls + keyOnly);
    ok = ok && tree.CreateKey(cls + keyOnly);
  }
  ok = ok && tree.SetValue(cls + "\\InprocServer32", "", module) &&
       tree.SetValue(cls + "\\InprocServer32", "ThreadingModel", "Apartment");
  tree.DeleteTree(cls + "\\ToolboxBitmap32");
  ok = ok && tree.SetValue(cls + "\\ToolboxBitmap32", "", module + ", 102") &&
       tree.SetValue(cls + "\\MiscStatus", "", "0") && tree.SetValue(cls + "\\MiscStatus\\1", "", "132497") &&
       tree.SetValue(cls + "\\TypeLib", "", com::StringFromGuid(LIBID_KALDOVENLib)) &&
       tree.SetValue(cls + "\\Version", "", "1.0");
  return ok;
}

}  // namespace
}  // namespace kaldoven

KALDOVEN_EXPORT com::HRESULT DllGetClassObject(com::REFCLSID rclsid, com::REFIID riid, void** ppv) noexcept {
  if (!ppv) return com::E_POINTER;
  *ppv = nullptr;
  if (rclsid != kaldoven::CLSID_KaldovenCtl) return com::CLASS_E_CLASSNOTAVAILABLE;
  return kaldoven::factory.QueryInterface(riid, ppv);
}

KALDOVEN_EXPORT com::HRESULT DllCanUnloadNow() noexcept {
  return kaldoven::com_module::Idle() ? com::S_OK : com::S_FALSE;
}

KALDOVEN_EXPORT com::HRESULT DllRegisterServer() noexcept {
  try {
    const std::filesystem::path module = kaldoven::ModulePath();
    if (module.empty()) return com::SELFREG_E_CLASS;
    const std::string path = module.string();
    const std::string helpDir = module.parent_path().string();
    return com::EditClassesRoot([&](com::RegistryTree& tree) {
      if (!kaldoven::WriteClassKeys(tree, path)) return com::SELFREG_E_CLASS;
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
      tree.DeleteTree(kaldoven::kProgIdText);
      tree.DeleteTree(kaldoven::kVersionIndependentProgIdText);
      tree.DeleteTree(kaldoven::ClassKey());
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
  return &kaldoven::com_module::TypeLibraryData();
}

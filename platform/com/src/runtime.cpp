/*
 * Finds in-process servers through the registry tree, loads them with dlopen and hands out their
 * class factories. A class id leads to a registry path, the path to an entry in a process-wide
 * module map, and the entry's DllGetClassObject to the requested interface. CoCreateInstance runs
 * that whole lookup and adds one factory call. Activation and CoFreeUnusedLibraries share the map,
 * so both hold its mutex while they touch an entry. Registration opens its module separately and
 * leaves the map alone.
 */
#include "platform/com/runtime.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <new>
#include <string>

#include "platform/com/registry.h"
#include "platform/text/utf.h"

namespace com {
namespace {

// Loaded server modules by path. Kept until CoFreeUnusedLibraries finds them idle.
struct LoadedModule {
  void* handle;
  DllGetClassObjectFn getClassObject;
  // Null when the module does not export it; CoFreeUnusedLibraries then keeps the module loaded.
  DllCanUnloadNowFn canUnloadNow;
};

// The function-local static is built on first use, so activation works even during another file's
// static initialisation.
std::mutex& ModulesMutex() {
  static std::mutex m;
  return m;
}

std::map<std::string, LoadedModule>& Modules() {
  static std::map<std::string, LoadedModule> modules;
  return modules;
}

template <class Fn>
Fn Symbol(void* handle, const char* name) {
  // POSIX guarantees that a data pointer from dlsym converts to a function pointer.
  return reinterpret_cast<Fn>(::dlsym(handle, name));
}

std::string ClassKey(REFCLSID clsid) {
  return "CLSID\\" + StringFromGuid(clsid);
}

}  // namespace

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  try {
    // A mask that combines the in-process bit with other contexts passes; one without it is
    // answered as if the class were not registered.
    if (!(dwClsContext & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
    RegistryTree tree;
    if (const HRESULT hr = ReadClassesRoot(tree); FAILED(hr)) return hr;
    const auto path = tree.GetValue(ClassKey(rclsid) + "\\InprocServer32");
    if (!path || path->empty()) return REGDB_E_CLASSNOTREG;

    // Held across DllGetClassObject so that CoFreeUnusedLibraries cannot unload the module
    // between loading it and taking the factory reference that keeps it busy.
    std::lock_guard lock(ModulesMutex());
    auto& modules = Modules();
    auto it = modules.find(*path);
    if (it == modules.end()) {
      // RTLD_NOW makes unresolved symbols fail here instead of at a later call, and RTLD_LOCAL
      // keeps the identically named Dll exports of different servers apart.
      void* handle = ::dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!handle) return CO_E_DLLNOTFOUND;
      const auto getClassObject = Symbol<DllGetClassObjectFn>(handle, "DllGetClassObject");
      if (!getClassObject) {
        ::dlclose(handle);
        return CO_E_ERRORINDLL;
      }
      const auto canUnloadNow = Symbol<DllCanUnloadNowFn>(handle, "DllCanUnloadNow");
      it = modules.emplace(*path, LoadedModule{handle, getClassObject, canUnloadNow}).first;
    }
    return it->second.getClassObject(rclsid, riid, ppv);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(rclsid, dwClsContext, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  if (!factory) return E_UNEXPECTED;
  hr = factory->CreateInstance(pUnkOuter, riid, ppv);
  // The factory reference is given back whether or not creation succeeded; hr already holds the
  // outcome.
  factory->Release();
  return hr;
}

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = GUID_NULL;
  if (!text) return CO_E_CLASSSTRING;
  try {
    const auto guid = GuidFromString(platform::text::Utf16ToUtf8(text));
    if (!guid) return CO_E_CLASSSTRING;
    *clsid = *guid;
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = GUID_NULL;
  if (!progId || !*progId) return CO_E_CLASSSTRING;
  try {
    RegistryTree tree;
    if (const HRESULT hr = ReadClassesRoot(tree); FAILED(hr)) return hr;
    std::string key = platform::text::Utf16ToUtf8(progId);
    if (!tree.KeyExists(key)) return CO_E_CLASSSTRING;
    // A version-independent ProgID names its current version; a chain of these is followed a
    // bounded number of times so that a loop in the registry cannot hang the caller.
    for (int hops = 0; hops < 8; ++hops) {
      const auto next = tree.GetValue(key + "\\CurVer");
      // The hop is taken only if the next key exists and has a CLSID, so key stays on the last
      // usable name. With "App" naming "App.2" and "App.2" naming a missing "App.3", the loop
      // stops at "App.2" and its CLSID is read below.
      if (!next || next->empty() || !tree.KeyExists(*next) || !tree.GetValue(*next + "\\CLSID")) break;
      key = *next;
    }
    const auto text = tree.GetValue(key + "\\CLSID");
    if (!text) return CO_E_CLASSSTRING;
    const auto guid = GuidFromString(*text);
    if (!guid) return REGDB_E_INVALIDVALUE;
    *clsid = *guid;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

void CoFreeUnusedLibraries() {
  try {
    std::lock_guard lock(ModulesMutex());
    auto& modules = Modules();
    for (auto it = modules.begin(); it != modules.end();) {
      // A module is closed only on an exact S_OK; S_FALSE, though a success code, means it is
      // still in use.
      if (it->second.canUnloadNow && it->second.canUnloadNow() == S_OK) {
        ::dlclose(it->second.handle);
        it = modules.erase(it);
      } else {
        ++it;
      }
    }
  } catch (...) {
    // Freeing is opportunistic; a module that stays loaded is harmless.
  }
}

HRESULT CallModuleRegistration(std::string_view modulePath, bool unregister) {
  try {
    const std::string path(modulePath);
    // dlopen counts references, so the dlclose below drops just this one and a copy held in the
    // module map stays loaded.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return CO_E_DLLNOTFOUND;
    const auto entry =
        Symbol<DllRegisterServerFn>(handle, unregister ? "DllUnregisterServer" : "DllRegisterServer");
    const HRESULT hr = entry ? entry() : CO_E_ERRORINDLL;
    ::dlclose(handle);
    return hr;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace com

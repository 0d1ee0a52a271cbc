#include "registration.h"

#include <windows.h>
// needs the types of windows.h
#include <oleauto.h>
#include <olectl.h>

#include <string>

#include "class_registration.h"
#include "kaldoven_h.h"
#include "platform/os/environment.h"
#include "platform/text/utf.h"

namespace kaldoven {
namespace {

std::wstring Widen(std::string_view utf8) {
  const std::u16string text = platform::text::Utf8ToUtf16(utf8);
  return {text.begin(), text.end()};
}

// The full path of this module's file; empty when it cannot be had.
std::wstring ModulePath() {
  return platform::os::ModulePath(reinterpret_cast<const void*>(&RegisterServer)).native();
}

HRESULT FromStatus(LSTATUS status) {
  return HRESULT_FROM_WIN32(static_cast<DWORD>(status));
}

// Removes a key of HKEY_CLASSES_ROOT with all below it; a missing key is no failure.
HRESULT DeleteTree(const std::wstring& key) {
  const LSTATUS status = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
  if (status == ERROR_FILE_NOT_FOUND) return S_OK;
  return status == ERROR_SUCCESS ? S_OK : FromStatus(status);
}

HRESULT WriteEntry(const RegistryEntry& entry) {
  const std::wstring key = Widen(entry.key);
  const std::wstring name = Widen(entry.valueName);
  const std::wstring value = entry.value ? Widen(*entry.value) : std::wstring();
  if (entry.replace) {
    if (const HRESULT hr = DeleteTree(key); FAILED(hr)) return hr;
  }
  HKEY handle = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                   KEY_SET_VALUE, nullptr, &handle, nullptr);
  if (status != ERROR_SUCCESS) return FromStatus(status);
  if (entry.value) {
    status = RegSetValueExW(handle, name.empty() ? nullptr : name.c_str(), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  }
  RegCloseKey(handle);
  return status == ERROR_SUCCESS ? S_OK : FromStatus(status);
}

// The type library of resource 1 of this module, loaded without registering it.
HRESULT LoadOwnTypeLib(const std::wstring& module, ITypeLib** library) {
  return LoadTypeLibEx(module.c_str(), REGKIND_NONE, library);
}

}  // namespace

HRESULT RegisterServer() noexcept {
  try {
    // The table is UTF-8: a path that would not come back from it unchanged is refused.
    const std::wstring module = ModulePath();
    const std::string moduleUtf8 = platform::text::Utf16ToUtf8(std::u16string(module.begin(), module.end()));
    if (module.empty() || Widen(moduleUtf8) != module) return SELFREG_E_CLASS;
    for (const RegistryEntry& entry : ClassRegistryEntries(moduleUtf8)) {
      if (const HRESULT hr = WriteEntry(entry); FAILED(hr)) return hr;
    }

    ITypeLib* library = nullptr;
    HRESULT hr = LoadOwnTypeLib(module, &library);
    if (FAILED(hr)) return hr;
    std::wstring path = module;
    std::wstring helpDir = module.substr(0, module.find_last_of(L'\\'));
    hr = RegisterTypeLib(library, path.data(), helpDir.data());
    library->Release();
    return hr;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT UnregisterServer() noexcept {
  try {
    HRESULT result = S_OK;
    for (const std::string& key : ClassRegistryKeys()) {
      const HRESULT hr = DeleteTree(Widen(key));
      if (SUCCEEDED(result)) result = hr;
    }
    // The type library is unregistered for the platform it was registered for, which its own
    // attributes name; one that is not registered (any more) is left alone.
    ITypeLib* library = nullptr;
    if (SUCCEEDED(LoadOwnTypeLib(ModulePath(), &library))) {
      TLIBATTR* attr = nullptr;
      if (SUCCEEDED(library->GetLibAttr(&attr))) {
        BSTR registered = nullptr;
        if (SUCCEEDED(QueryPathOfRegTypeLib(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid,
                                            &registered))) {
          SysFreeString(registered);
          const HRESULT hr = UnRegisterTypeLib(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid,
                                               attr->syskind);
          if (SUCCEEDED(result)) result = hr;
        }
        library->ReleaseTLibAttr(attr);
      }
      library->Release();
    }
    return result;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace kaldoven

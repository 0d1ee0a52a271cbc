#include "registration.h"

#include <windows.h>
// needs the types of windows.h
#include <oleauto.h>
#include <olectl.h>

#include <string>

#include "class_registration.h"
#include "kaldoven_h.h"
#include "module.h"

namespace kaldoven {
namespace {

// UTF-8 to UTF-16; false for text that is not valid UTF-8.
bool Widen(const std::string& text, std::wstring& out) {
  out.clear();
  if (text.empty()) return true;
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                    nullptr, 0);
  if (n <= 0) return false;
  out.resize(static_cast<size_t>(n));
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                             out.data(), n) == n;
}

// UTF-16 to UTF-8; false for text holding an unpaired surrogate, which UTF-8 cannot carry.
bool Narrow(const std::wstring& text, std::string& out) {
  out.clear();
  if (text.empty()) return true;
  const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                    nullptr, 0, nullptr, nullptr);
  if (n <= 0) return false;
  out.resize(static_cast<size_t>(n));
  return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                             out.data(), n, nullptr, nullptr) == n;
}

// The full path of this module's file; empty when it cannot be had.
std::wstring ModulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(com_module::Handle(), path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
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
  std::wstring key;
  std::wstring name;
  std::wstring value;
  if (!Widen(entry.key, key) || !Widen(entry.valueName, name) || (entry.value && !Widen(*entry.value, value)))
    return E_INVALIDARG;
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
    const std::wstring module = ModulePath();
    std::string moduleUtf8;
    if (module.empty() || !Narrow(module, moduleUtf8)) return SELFREG_E_CLASS;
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
      std::wstring wide;
      const HRESULT hr = Widen(key, wide) ? DeleteTree(wide) : E_INVALIDARG;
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

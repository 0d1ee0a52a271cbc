/*
 * Registers type libraries in the registry tree and builds ITypeInfo objects that let late-bound
 * callers reach vtable methods by name. A module exports a table describing its interfaces;
 * LibraryOf fetches it and ValidLibrary checks it before its contents are used. Registration
 * writes keys under the library's id and version, and LoadRegTypeInfo later follows them back to
 * the module and its table. TypeInfo copies what it needs from that table, so it outlives the
 * module handle. A caller then turns names into ids with GetIDsOfNames and passes an id to Invoke,
 * which calls through the instance's vtable.
 */
#include "platform/com/typelib.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "platform/text/utf.h"

namespace com {
namespace {

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Member and parameter names match as IDispatch callers expect: ASCII case does not matter.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// Lower-case digits without prefix or padding; a 32-bit value needs at most eight of them plus the
// NUL, so the buffer is ample.
std::string Hex(unsigned value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%x", value);
  return buf;
}

std::string LibIdKey(REFGUID libid) {
  return "TypeLib\\" + StringFromGuid(libid);
}

// Both parts are hexadecimal: version 10.1 is stored under "a.1". Writing, removing and loading
// all build the key here, so they agree on its spelling.
std::string VersionKey(REFGUID libid, WORD major, WORD minor) {
  return LibIdKey(libid) + "\\" + Hex(major) + "." + Hex(minor);
}

// The platform subkey under a type library's locale key that names the module.
constexpr const char* kPlatformKey = "linux";

// Checks every pointer and count that the rest of the file follows without looking again. The
// format is compared first, because the other fields can be interpreted only when the layout is
// the expected one. A null array is accepted only with a count of zero.
bool ValidLibrary(const TypeLibrary& lib) {
  if (lib.format != kTypeLibFormat || !lib.name || !lib.helpString) return false;
  if (lib.interfaceCount > 0 && !lib.interfaces) return false;
  if (lib.classCount > 0 && !lib.classes) return false;
  for (std::uint32_t i = 0; i < lib.interfaceCount; ++i) {
    const auto& itf = lib.interfaces[i];
    if (!itf.name || !itf.helpString || (itf.methodCount > 0 && !itf.methods)) return false;
    for (std::uint32_t m = 0; m < itf.methodCount; ++m) {
      const auto& method = itf.methods[m];
      // Call knows a single signature shape, BSTR arguments followed by a BSTR result pointer, so
      // a method of another shape must be turned away before it can be invoked.
      if (!method.name || !method.helpString || method.signature != kTypeLibSignatureBstrInBstrRet)
        return false;
      if (method.paramCount > kTypeLibMaxParams || (method.paramCount > 0 && !method.paramNames))
        return false;
      // Slots 0 to 2 belong to QueryInterface, AddRef and Release, which do not have the signature
      // Call uses.
      if (method.vtableSlot < 3) return false;
      for (std::uint32_t p = 0; p < method.paramCount; ++p) {
        if (!method.paramNames[p]) return false;
      }
    }
  }
  for (std::uint32_t c = 0; c < lib.classCount; ++c) {
    if (!lib.classes[c].name || !lib.classes[c].helpString) return false;
  }
  return true;
}

struct MethodInfo {
  std::string name;
  // The id handed out by GetIDsOfNames and looked up again by Find.
  DISPID dispid;
  std::uint32_t slot;
  std::string help;
  // In declaration order; the size is also the exact argument count that Invoke demands.
  std::vector<std::string> params;
};

// A reference-counted description of one interface. Its strings are copies and the method list
// does not change after construction, so the atomic count is its only changing state. The private
// destructor leaves Release as the way to destroy it.
class TypeInfo final : public ITypeInfo {
 public:
  explicit TypeInfo(const TypeLibInterface& itf) : name_(itf.name), help_(itf.helpString) {
    for (std::uint32_t m = 0; m < itf.methodCount; ++m) {
      const auto& src = itf.methods[m];
      MethodInfo info{src.name, src.dispid, src.vtableSlot, src.helpString, {}};
      for (std::uint32_t p = 0; p < src.paramCount; ++p) info.params.emplace_back(src.paramNames[p]);
      methods_.push_back(std::move(info));
    }
  }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    // Both ids yield the same pointer, which keeps the object's IUnknown identity stable.
    if (riid == IID_IUnknown || riid == IID_ITypeInfo) {
      *ppv = static_cast<ITypeInfo*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    // The decremented value is kept in a local, since refs_ no longer exists once the object has
    // deleted itself.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  // names[0] is the method and the rest are its parameters, matched without regard to ASCII case.
  // Parameter ids are zero-based positions: for a method with parameters (key, value), asking for
  // "VALUE" gives 1.
  HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) override {
    if (!names || !ids || count == 0) return E_INVALIDARG;
    try {
      // Set up front so that whatever remains unresolved, even on an early return, reads as
      // DISPID_UNKNOWN.
      for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
      const MethodInfo* method = nullptr;
      if (names[0]) {
        const std::string wanted = platform::text::Utf16ToUtf8(names[0]);
        for (const auto& m : methods_) {
          if (EqualsIgnoringAsciiCase(m.name, wanted)) method = &m;
        }
      }
      if (!method) return DISP_E_UNKNOWNNAME;
      ids[0] = method->dispid;
      HRESULT hr = S_OK;
      for (UINT i = 1; i < count; ++i) {
        const std::string wanted = names[i] ? platform::text::Utf16ToUtf8(names[i]) : std::string();
        for (std::size_t p = 0; p < method->params.size(); ++p) {
          if (EqualsIgnoringAsciiCase(method->params[p], wanted)) ids[i] = static_cast<DISPID>(p);
        }
        // One unknown parameter makes the whole call report failure, but the loop goes on and the
        // ids that do match are still filled in.
        if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
      }
      return hr;
    } catch (...) {
      return E_OUTOFMEMORY;
    }
  }

  // Checks the request, puts the arguments into declaration order, calls the slot and wraps the
  // returned string in a VARIANT. The instance must really implement the described interface,
  // because its vtable is used without a further check.
  HRESULT Invoke(void* instance, MEMBERID memid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* excepInfo, UINT* argErr) override {
    if (!instance || !params) return E_INVALIDARG;
    const MethodInfo* method = Find(memid);
    // The flags are tested as a mask, so a method call combined with a property-get flag is
    // accepted too.
    if (!method || !(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
    if (params->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
    const UINT n = params->cArgs;
    if (n != method->params.size()) return DISP_E_BADPARAMCOUNT;
    if (n > 0 && !params->rgvarg) return E_INVALIDARG;
    // ValidLibrary capped the parameter count at this size, and n was just found equal to that
    // count, so the array cannot overflow.
    BSTR args[kTypeLibMaxParams] = {};
    for (UINT i = 0; i < n; ++i) {
      // With three arguments, i = 0 reads rgvarg[2], the first declared parameter. On a type
      // mismatch argErr receives this rgvarg index, not the declared position.
      const UINT at = n - 1 - i;  // arguments arrive last first
      if (params->rgvarg[at].vt != VT_BSTR) {
        if (argErr) *argErr = at;
        return DISP_E_TYPEMISMATCH;
      }
      // The strings are borrowed: they still belong to the caller's DISPPARAMS and are not freed
      // here.
      args[i] = params->rgvarg[at].bstrVal;
    }

    BSTR out = nullptr;
    const HRESULT hr = Call(instance, method->slot, n, args, &out);
    // The method's own failure code travels in excepInfo->scode, while the return value says only
    // that the call raised an error. Any string it left in out is released first.
    if (FAILED(hr)) {
      SysFreeString(out);
      if (excepInfo) {
        *excepInfo = EXCEPINFO{};
        excepInfo->scode = hr;
      }
      return DISP_E_EXCEPTION;
    }
    if (result) {
      // VariantInit overwrites without releasing, so the caller must pass a result that owns
      // nothing. Ownership of out then moves to it.
      VariantInit(result);
      result->vt = VT_BSTR;
      result->bstrVal = out;
    } else {
      SysFreeString(out);
    }
    return S_OK;
  }

  HRESULT GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc) override {
    if (name) *name = nullptr;
    if (doc) *doc = nullptr;
    const std::string* nameText = &name_;
    const std::string* helpText = &help_;
    // MEMBERID_NIL asks about the interface itself, for which the defaults above already point to
    // the right texts.
    if (memid != MEMBERID_NIL) {
      const MethodInfo* method = Find(memid);
      if (!method) return TYPE_E_ELEMENTNOTFOUND;
      nameText = &method->name;
      helpText = &method->help;
    }
    try {
      const auto alloc = [](const std::string& text) {
        const std::u16string wide = platform::text::Utf8ToUtf16(text);
        return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
      };
      if (name && !(*name = alloc(*nameText))) return E_OUTOFMEMORY;
      if (doc && !(*doc = alloc(*helpText))) {
        // The name is taken back when the second allocation fails, so an out-of-memory return
        // leaves the caller nothing to free.
        if (name) SysFreeString(*name), *name = nullptr;
        return E_OUTOFMEMORY;
      }
      return S_OK;
    } catch (...) {
      return E_OUTOFMEMORY;
    }
  }

 private:
  ~TypeInfo() = default;

  const MethodInfo* Find(MEMBERID memid) const {
    for (const auto& m : methods_) {
      if (m.dispid == memid) return &m;
    }
    return nullptr;
  }

  // Calls vtable slot `slot` of `instance` as HRESULT(this, BSTR x n, BSTR*). This is how late
  // binding reaches an early-bound method: the interface's layout is the contract.
  static HRESULT Call(void* instance, std::uint32_t slot, UINT n, BSTR* a, BSTR* out) {
    using Slot = void (*)();
    // An interface pointer points to an object whose first word is the address of its function
    // table. Slot is merely a holder type; each case below converts back to the real signature
    // before calling.
    const Slot* vtable = *static_cast<const Slot* const*>(instance);
    const Slot fn = vtable[slot];
    switch (n) {
      case 0:
        return reinterpret_cast<HRESULT (*)(void*, BSTR*)>(fn)(instance, out);
      case 1:
        return reinterpret_cast<HRESULT (*)(void*, BSTR, BSTR*)>(fn)(instance, a[0], out);
      case 2:
        return reinterpret_cast<HRESULT (*)(void*, BSTR, BSTR, BSTR*)>(fn)(instance, a[0], a[1], out);
      case 3:
        return reinterpret_cast<HRESULT (*)(void*, BSTR, BSTR, BSTR, BSTR*)>(fn)(instance, a[0], a[1], a[2],
                                                                                 out);
      case 4:
        return reinterpret_cast<HRESULT (*)(void*, BSTR, BSTR, BSTR, BSTR, BSTR*)>(fn)(instance, a[0], a[1],
                                                                                       a[2], a[3], out);
      default:
        return DISP_E_BADPARAMCOUNT;
    }
  }

  std::string name_;
  std::string help_;
  std::vector<MethodInfo> methods_;
  // Starts at one: that first reference belongs to whoever receives the object from
  // CreateTypeInfo.
  std::atomic<ULONG> refs_{1};
};

// The table lies with the module, so the callers below finish with it before they call dlclose.
const TypeLibrary* LibraryOf(void* handle) {
  const auto get = reinterpret_cast<DllGetTypeLibraryFn>(::dlsym(handle, kDllGetTypeLibrary));
  if (!get) return nullptr;
  const TypeLibrary* lib = get();
  return lib && ValidLibrary(*lib) ? lib : nullptr;
}

}  // namespace

HRESULT WriteTypeLibKeys(RegistryTree& tree, const TypeLibrary& lib, std::string_view modulePath,
                         std::string_view helpDir) {
  if (!ValidLibrary(lib)) return E_INVALIDARG;
  const std::string version = VersionKey(lib.libid, lib.majorVersion, lib.minorVersion);
  // Clearing the version first keeps values from an earlier registration, such as another locale's
  // path, from surviving beside the new ones.
  tree.DeleteTree(version);
  const bool ok = tree.SetValue(version, "", lib.helpString) &&
                  tree.SetValue(version + "\\" + Hex(lib.lcid) + "\\" + kPlatformKey, "", modulePath) &&
                  tree.SetValue(version + "\\FLAGS", "", "0") &&
                  tree.SetValue(version + "\\HELPDIR", "", helpDir);
  return ok ? S_OK : E_INVALIDARG;
}

void RemoveTypeLibKeys(RegistryTree& tree, REFGUID libid, WORD majorVersion, WORD minorVersion) {
  tree.DeleteTree(VersionKey(libid, majorVersion, minorVersion));
  const std::string libKey = LibIdKey(libid);
  // The library key is shared by its versions, so it goes only when no subkey and no value is
  // left. Removing 1.0 while 2.0 is registered keeps it.
  if (tree.KeyExists(libKey) && tree.SubKeys(libKey).empty() && tree.Values(libKey).empty()) {
    tree.DeleteTree(libKey);
  }
}

HRESULT RegisterTypeLib(std::string_view modulePath, std::string_view helpDir) {
  try {
    const std::string path(modulePath);
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return TYPE_E_CANTLOADLIBRARY;
    HRESULT hr = TYPE_E_CANTLOADLIBRARY;
    if (const TypeLibrary* lib = LibraryOf(handle)) {
      hr = EditClassesRoot([&](RegistryTree& tree) { return WriteTypeLibKeys(tree, *lib, path, helpDir); });
    }
    ::dlclose(handle);
    return hr;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT UnRegisterTypeLib(REFGUID libid, WORD majorVersion, WORD minorVersion) {
  try {
    return EditClassesRoot([&](RegistryTree& tree) {
      // The check runs on the same tree that is then edited, so a missing version is reported
      // without removing anything.
      if (!tree.KeyExists(VersionKey(libid, majorVersion, minorVersion))) return TYPE_E_LIBNOTREGISTERED;
      RemoveTypeLibKeys(tree, libid, majorVersion, minorVersion);
      return S_OK;
    });
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT CreateTypeInfo(const TypeLibrary& lib, REFIID iid, ITypeInfo** ppTInfo) {
  if (!ppTInfo) return E_POINTER;
  *ppTInfo = nullptr;
  // Repeated here because a caller can pass a table that did not come through LibraryOf.
  if (!ValidLibrary(lib)) return E_INVALIDARG;
  try {
    for (std::uint32_t i = 0; i < lib.interfaceCount; ++i) {
      if (lib.interfaces[i].iid == iid) {
        *ppTInfo = new TypeInfo(lib.interfaces[i]);
        return S_OK;
      }
    }
    return TYPE_E_ELEMENTNOTFOUND;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT LoadRegTypeInfo(REFGUID libid, WORD majorVersion, WORD minorVersion, REFIID iid,
                        ITypeInfo** ppTInfo) {
  if (!ppTInfo) return E_POINTER;
  *ppTInfo = nullptr;
  try {
    RegistryTree tree;
    if (FAILED(ReadClassesRoot(tree))) return TYPE_E_REGISTRYACCESS;
    const std::string version = VersionKey(libid, majorVersion, minorVersion);
    if (!tree.KeyExists(version)) return TYPE_E_LIBNOTREGISTERED;
    const auto path = tree.GetValue(version + "\\0\\" + kPlatformKey);
    if (!path || path->empty()) return TYPE_E_LIBNOTREGISTERED;
    void* handle = ::dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return TYPE_E_CANTLOADLIBRARY;
    HRESULT hr = TYPE_E_CANTLOADLIBRARY;
    const TypeLibrary* lib = LibraryOf(handle);
    // The path may by now lead to a module with a different library, so id and version must match
    // what was asked for. A mismatch counts as a failed load.
    if (lib && lib->libid == libid && lib->majorVersion == majorVersion &&
        lib->minorVersion == minorVersion) {
      hr = CreateTypeInfo(*lib, iid, ppTInfo);
    }
    ::dlclose(handle);
    return hr;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace com

// Creating registered classes. Only in-process servers exist: the class's
// CLSID\{...}\InprocServer32 names a shared library, which is loaded once (dlopen), asked for its
// class factory (DllGetClassObject) and kept until CoFreeUnusedLibraries finds it idle
// (DllCanUnloadNow). There are no apartments: calls go straight to the object.
#pragma once

#include <string_view>

#include "platform/com/interfaces.h"

namespace com {

// REGDB_E_CLASSNOTREG when the class has no InprocServer32 entry; CO_E_DLLNOTFOUND when its
// module cannot be loaded; CO_E_ERRORINDLL when the module lacks DllGetClassObject; otherwise
// what the module answers. Never throws.
HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, REFIID riid, void** ppv);
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv);

// The CLSID registered for a ProgID, following its CurVer entry to the current version when there
// is one. CO_E_CLASSSTRING for an unknown ProgID.
HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid);
// Parses "{...}"; CO_E_CLASSSTRING when malformed.
HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid);

// Unloads every loaded server module whose DllCanUnloadNow answers S_OK.
void CoFreeUnusedLibraries();

// Loads the module at `modulePath` and calls its DllRegisterServer (or DllUnregisterServer).
// CO_E_DLLNOTFOUND / CO_E_ERRORINDLL when the module or the entry point is missing.
HRESULT CallModuleRegistration(std::string_view modulePath, bool unregister);

}  // namespace com

// The module's exported entry points (kaldoven.def names them).
#include <windows.h>

#include "class.h"
#include "object_counts.h"
#include "registration.h"

namespace {

// Holds no data of its own, so one instance serves every request for the class object.
kaldoven::KaldovenCtlFactory factory;

}  // namespace

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (rclsid != CLSID_KaldovenCtl) return CLASS_E_CLASSNOTAVAILABLE;
  // A successful query also locks the module, until the client releases the factory.
  return factory.QueryInterface(riid, ppv);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  // S_OK lets COM unload the DLL; S_FALSE keeps it loaded.
  return kaldoven::com_module::Idle() ? S_OK : S_FALSE;
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
  return kaldoven::RegisterServer();
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
  return kaldoven::UnregisterServer();
}

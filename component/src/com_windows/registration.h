// DllRegisterServer's and DllUnregisterServer's work: the class's keys in the registry and the
// type library the module carries as its resource 1.
#pragma once

#include <windows.h>

namespace kaldoven {

HRESULT RegisterServer() noexcept;
HRESULT UnregisterServer() noexcept;

}  // namespace kaldoven

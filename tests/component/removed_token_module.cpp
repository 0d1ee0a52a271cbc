// A PKCS#11 module for the tests: SoftHSM2 behind it, except that the token is taken out while it
// signs, as a card pulled from its reader would be.
#include <dlfcn.h>
#include <p11-kit/pkcs11.h>

namespace {

CK_FUNCTION_LIST functions;

CK_RV Removed(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR, CK_ULONG_PTR) {
  return CKR_DEVICE_REMOVED;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR list) {
  void* softhsm = dlopen(SOFTHSM_MODULE, RTLD_NOW | RTLD_LOCAL);
  auto get = softhsm == nullptr ? nullptr
                                : reinterpret_cast<CK_C_GetFunctionList>(dlsym(softhsm, "C_GetFunctionList"));
  CK_FUNCTION_LIST_PTR real = nullptr;
  if (get == nullptr || get(&real) != CKR_OK) return CKR_GENERAL_ERROR;
  functions = *real;
  functions.C_Sign = Removed;
  *list = &functions;
  return CKR_OK;
}

// The type library KALDOVENLib, carried as data and handed out by DllGetTypeLibrary.
#include "com_linux/com_module.h"
#include "kaldoven/kaldoven.h"

namespace kaldoven::com_module {
namespace {

constexpr const char* kFirmaParams[] = {"rutaOrigen", "certificado", "rutaDestino"};
constexpr const char* kVerificaParams[] = {"rutaOrigen", "rutaDestino"};

// Slots follow IKaldovenCtl's declaration: 0-2 IUnknown, 3-6 IDispatch, then FIRMA and VERIFICA.
constexpr com::TypeLibMethod kMethods[] = {
    {"FIRMA", DISPID_FIRMA, 7, "method FIRMA", com::kTypeLibSignatureBstrInBstrRet, 3, kFirmaParams},
    {"VERIFICA", DISPID_VERIFICA, 8, "method VERIFICA", com::kTypeLibSignatureBstrInBstrRet, 2,
     kVerificaParams},
};

constexpr com::TypeLibInterface kInterfaces[] = {
    {IID_IKaldovenCtl, "IKaldovenCtl", "IKaldovenCtl Interface", com::kTypeLibFlagDual, 2, kMethods},
};

constexpr com::TypeLibClass kClasses[] = {
    {CLSID_KaldovenCtl, "KaldovenCtl", "KaldovenCtl Class", IID_IKaldovenCtl},
};

constexpr com::TypeLibrary kLibrary = {
    com::kTypeLibFormat,
    LIBID_KALDOVENLib,
    kTypeLibMajor,
    kTypeLibMinor,
    0,
    "KALDOVENLib",
    "KALDOVEN 1.0 Type Library",
    1,
    kInterfaces,
    1,
    kClasses,
};

}  // namespace

const com::TypeLibrary& TypeLibraryData() noexcept {
  return kLibrary;
}

}  // namespace kaldoven::com_module

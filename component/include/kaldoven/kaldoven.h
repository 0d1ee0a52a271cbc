// KALDOVEN's binary interface: what a caller needs, besides platform/com, to create the
// KaldovenCtl class and call it early bound (vtable) or late bound (IDispatch).
//
//   com::ComPtr<kaldoven::IKaldovenCtl> ctl;
//   com::CoCreateInstance(kaldoven::CLSID_KaldovenCtl, nullptr, com::CLSCTX_INPROC_SERVER,
//                         kaldoven::IID_IKaldovenCtl, ctl.PutVoid());
//   com::Bstr line;
//   ctl->VERIFICA(container.get(), target.get(), line.Put());  // always S_OK; test line's code
#pragma once

#include "platform/com/com.h"

namespace kaldoven {

inline constexpr com::GUID LIBID_KALDOVENLib = com::MakeGuid("{945828E2-9262-460E-9E10-46F3BE9A14A3}");
inline constexpr com::CLSID CLSID_KaldovenCtl = com::MakeGuid("{F171A6DF-F517-4ACB-A7DF-D8B8AE79D710}");
inline constexpr com::IID IID_IKaldovenCtl = com::MakeGuid("{8838A7A8-DBBB-4B49-959D-F8085B54B4DB}");
inline constexpr com::WORD kTypeLibMajor = 1;
inline constexpr com::WORD kTypeLibMinor = 0;

inline constexpr char16_t kProgId[] = u"KALDOVEN.KaldovenCtl.1";
inline constexpr char16_t kVersionIndependentProgId[] = u"KALDOVEN.KaldovenCtl";

inline constexpr com::DISPID DISPID_FIRMA = 1;
inline constexpr com::DISPID DISPID_VERIFICA = 2;

// Dual interface. Slots: 0-2 IUnknown, 3-6 IDispatch, 7 FIRMA, 8 VERIFICA. Both methods return
// S_OK whatever happens (E_POINTER only for a null `resultado`); the outcome is the result line in
// `resultado`, whose first two characters are the status ("00" success). The caller owns the
// arguments and frees `resultado` with SysFreeString.
class IKaldovenCtl : public com::IDispatch {
 public:
  virtual com::HRESULT FIRMA(com::BSTR rutaOrigen, com::BSTR certificado, com::BSTR rutaDestino,
                             com::BSTR* resultado) = 0;
  virtual com::HRESULT VERIFICA(com::BSTR rutaOrigen, com::BSTR rutaDestino, com::BSTR* resultado) = 0;

 protected:
  ~IKaldovenCtl() = default;
};

}  // namespace kaldoven

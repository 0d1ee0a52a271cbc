// KALDOVEN's binary interface: what a caller needs, besides platform/com, to create the
// KaldovenCtl class and call it early bound (vtable) or late bound (IDispatch).
//
//   com::ComPtr<kaldoven::IKaldovenCtl> ctl;
//   com::CoCreateInstance(kaldoven::CLSID_KaldovenCtl, nullptr, com::CLSCTX_INPROC_SERVER,
//                         kaldoven::IID_IKaldovenCtl, ctl.PutVoid());
//   com::Bstr line;
//   ctl->VERIFICA(container.get(), target.get(), line.Put());  // always S_OK; test line's code
#pragma once

#include <iterator>
#include <string_view>

#include "kaldoven/kaldoven_idl.h"
#include "platform/com/com.h"

namespace kaldoven {

// Names and identifiers come from component/idl/kaldoven.idl, the one description of the
// interface, so this header and the Windows type library cannot drift apart.
inline constexpr com::GUID LIBID_KALDOVENLib = com::MakeGuid(idl::kLibraryUuid);
inline constexpr com::CLSID CLSID_KaldovenCtl = com::MakeGuid(idl::kClassUuid);
inline constexpr com::IID IID_IKaldovenCtl = com::MakeGuid(idl::kInterfaceUuid);
inline constexpr com::WORD kTypeLibMajor = idl::kLibraryMajor;
inline constexpr com::WORD kTypeLibMinor = idl::kLibraryMinor;

inline constexpr char16_t kProgId[] = u"KALDOVEN.KaldovenCtl.1";
inline constexpr char16_t kVersionIndependentProgId[] = u"KALDOVEN.KaldovenCtl";

inline constexpr com::DISPID DISPID_FIRMA = idl::kDispidFIRMA;
inline constexpr com::DISPID DISPID_VERIFICA = idl::kDispidVERIFICA;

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

// The class above declares the interface's methods in the IDL's order.
static_assert(std::size(idl::kMethods) == 2 && std::string_view(idl::kMethods[0].name) == "FIRMA" &&
              std::string_view(idl::kMethods[1].name) == "VERIFICA");

}  // namespace kaldoven

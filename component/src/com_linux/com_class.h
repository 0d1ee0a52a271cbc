// KaldovenCtl, the component's one class, and its class factory.
#pragma once

#include <atomic>

#include "kaldoven/kaldoven.h"

namespace kaldoven {

// Implements IKaldovenCtl (and so IDispatch and IUnknown) on one interface pointer. When
// aggregated, QueryInterface/AddRef/Release of that pointer go to the outer object, and the
// outer object holds the separate inner IUnknown that controls this object's life.
class KaldovenCtl final : public IKaldovenCtl {
 public:
  // Creates an object and hands out `riid` (for an aggregate, the inner IUnknown only).
  static com::HRESULT Create(com::IUnknown* outer, com::REFIID riid, void** ppv) noexcept;

  com::HRESULT QueryInterface(com::REFIID riid, void** ppv) override;
  com::ULONG AddRef() override;
  com::ULONG Release() override;

  com::HRESULT GetTypeInfoCount(com::UINT* pctinfo) override;
  com::HRESULT GetTypeInfo(com::UINT iTInfo, com::LCID lcid, com::ITypeInfo** ppTInfo) override;
  com::HRESULT GetIDsOfNames(com::REFIID riid, com::LPOLESTR* rgszNames, com::UINT cNames, com::LCID lcid,
                             com::DISPID* rgDispId) override;
  com::HRESULT Invoke(com::DISPID dispIdMember, com::REFIID riid, com::LCID lcid, com::WORD wFlags,
                      com::DISPPARAMS* pDispParams, com::VARIANT* pVarResult, com::EXCEPINFO* pExcepInfo,
                      com::UINT* puArgErr) override;

  com::HRESULT FIRMA(com::BSTR rutaOrigen, com::BSTR certificado, com::BSTR rutaDestino,
                     com::BSTR* resultado) override;
  com::HRESULT VERIFICA(com::BSTR rutaOrigen, com::BSTR rutaDestino, com::BSTR* resultado) override;

 private:
  class Inner final : public com::IUnknown {
   public:
    explicit Inner(KaldovenCtl& owner) : owner_(owner) {}
    com::HRESULT QueryInterface(com::REFIID riid, void** ppv) override;
    com::ULONG AddRef() override;
    com::ULONG Release() override;

   private:
    KaldovenCtl& owner_;
  };

  explicit KaldovenCtl(com::IUnknown* outer);
  ~KaldovenCtl();
  KaldovenCtl(const KaldovenCtl&) = delete;
  KaldovenCtl& operator=(const KaldovenCtl&) = delete;

  // The type information, loaded from the registered type library on first use.
  com::HRESULT TypeInfo(com::ITypeInfo** ppTInfo);

  Inner inner_;
  com::IUnknown* controlling_;  // the outer object, or inner_
  bool aggregated_;
  std::atomic<com::ULONG> refs_{0};
  std::atomic<com::ITypeInfo*> typeInfo_{nullptr};
};

class KaldovenCtlFactory final : public com::IClassFactory {
 public:
  com::HRESULT QueryInterface(com::REFIID riid, void** ppv) override;
  com::ULONG AddRef() override;
  com::ULONG Release() override;
  com::HRESULT CreateInstance(com::IUnknown* pUnkOuter, com::REFIID riid, void** ppvObject) override;
  com::HRESULT LockServer(com::BOOL fLock) override;
};

}  // namespace kaldoven

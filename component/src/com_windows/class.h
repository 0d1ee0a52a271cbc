// KaldovenCtl, the component's one class, and its class factory, as a Windows COM server.
#pragma once

#include <windows.h>

#include <atomic>

#include "kaldoven_h.h"

namespace kaldoven {

// Implements IKaldovenCtl (and so IDispatch and IUnknown) on one interface pointer. When
// aggregated, QueryInterface/AddRef/Release of that pointer go to the outer object, and the
// outer object holds the separate inner IUnknown that controls this object's life.
class KaldovenCtl final : public IKaldovenCtl {
 public:
  // Creates an object and hands out `riid` (for an aggregate, the inner IUnknown only).
  static HRESULT Create(IUnknown* outer, REFIID riid, void** ppv) noexcept;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                          DISPID* rgDispId) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                   DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                                   UINT* puArgErr) override;

  HRESULT STDMETHODCALLTYPE FIRMA(BSTR rutaOrigen, BSTR certificado, BSTR rutaDestino,
                                  BSTR* resultado) override;
  HRESULT STDMETHODCALLTYPE VERIFICA(BSTR rutaOrigen, BSTR rutaDestino, BSTR* resultado) override;

 private:
  class Inner final : public IUnknown {
   public:
    explicit Inner(KaldovenCtl& owner) : owner_(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

   private:
    KaldovenCtl& owner_;
  };

  explicit KaldovenCtl(IUnknown* outer);
  ~KaldovenCtl();
  KaldovenCtl(const KaldovenCtl&) = delete;
  KaldovenCtl& operator=(const KaldovenCtl&) = delete;

  // The type information, from the registered type library, loaded on first use and kept.
  HRESULT TypeInfo(ITypeInfo** ppTInfo);

  Inner inner_;
  IUnknown* controlling_;  // the outer object, or inner_
  bool aggregated_;
  std::atomic<ULONG> refs_{0};
  std::atomic<ITypeInfo*> typeInfo_{nullptr};
};

class KaldovenCtlFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) override;
};

}  // namespace kaldoven

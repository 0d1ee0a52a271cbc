/*
 * Runs the COM object and its class factory. The factory's CreateInstance goes through
 * KaldovenCtl::Create, after which clients reach FIRMA and VERIFICA either by vtable or through
 * IDispatch, which works from type information cached in the object. IUnknown calls on the main
 * interface go to controlling_, the outer object of an aggregate or else inner_, and the object's
 * own count, refs_, changes only in Inner. Live objects and factory references are both reported
 * to com_module.
 */
#include "class.h"

#include <new>
#include <string>
#include <string_view>

#include "firma.h"
#include "object_counts.h"
#include "verifica.h"

namespace kaldoven {
namespace {

std::u16string_view View(BSTR s) {
  // A null BSTR counts as an empty string: SysStringLen gives 0 for it. The length comes from the
  // BSTR itself, so embedded NULs stay in the view.
  return {s ? reinterpret_cast<const char16_t*>(s) : u"", SysStringLen(s)};
}

// On success the caller owns the new BSTR and frees it with SysFreeString.
HRESULT ReturnLine(const std::u16string& line, BSTR* resultado) {
  *resultado =
      SysAllocStringLen(reinterpret_cast<const OLECHAR*>(line.data()), static_cast<UINT>(line.size()));
  return *resultado ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

// The outer object is not AddRef'd: it already holds inner_, and a counted reference back would be
// a cycle that keeps both alive.
KaldovenCtl::KaldovenCtl(IUnknown* outer)
    : inner_(*this), controlling_(outer ? outer : &inner_), aggregated_(outer != nullptr) {
  com_module::ObjectCreated();
}

KaldovenCtl::~KaldovenCtl() {
  if (ITypeInfo* info = typeInfo_.load()) info->Release();
  com_module::ObjectDestroyed();
}

HRESULT KaldovenCtl::Create(IUnknown* outer, REFIID riid, void** ppv) noexcept {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // An outer object must hold our inner IUnknown; any other interface could not be released
  // without releasing the outer object.
  if (outer && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
  auto* object = new (std::nothrow) KaldovenCtl(outer);
  if (!object) return E_OUTOFMEMORY;
  // The count starts at 0, so this temporary reference keeps the object alive during the query. On
  // success it goes 1, 2, then 1, which the caller owns; on refusal it goes 1, then 0.
  object->inner_.AddRef();
  const HRESULT hr = object->inner_.QueryInterface(riid, ppv);
  object->inner_.Release();  // destroys the object when the interface was refused
  return hr;
}

HRESULT KaldovenCtl::Inner::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  IUnknown* itf = nullptr;
  if (riid == IID_IUnknown) {
    // In an aggregate the main pointer's IUnknown methods lead to the outer object, so only the
    // Inner itself can give the outer object control over this one.
    itf = owner_.aggregated_ ? static_cast<IUnknown*>(this) : static_cast<IKaldovenCtl*>(&owner_);
  } else if (riid == IID_IDispatch || riid == IID_IKaldovenCtl) {
    itf = static_cast<IKaldovenCtl*>(&owner_);
  } else {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // Counting goes through the pointer handed out: in an aggregate, IKaldovenCtl adds to the outer
  // object's count, the inner IUnknown to refs_.
  itf->AddRef();
  *ppv = itf;
  return S_OK;
}

ULONG KaldovenCtl::Inner::AddRef() {
  return ++owner_.refs_;
}

ULONG KaldovenCtl::Inner::Release() {
  // The result is kept in a local because the delete destroys owner_ and this Inner with it.
  const ULONG left = --owner_.refs_;
  if (left == 0) delete &owner_;
  return left;
}

HRESULT KaldovenCtl::QueryInterface(REFIID riid, void** ppv) {
  return controlling_->QueryInterface(riid, ppv);
}

ULONG KaldovenCtl::AddRef() {
  return controlling_->AddRef();
}

ULONG KaldovenCtl::Release() {
  return controlling_->Release();
}

HRESULT KaldovenCtl::TypeInfo(ITypeInfo** ppTInfo) {
  ITypeInfo* info = typeInfo_.load();
  if (!info) {
    ITypeLib* library = nullptr;
    // This fails when the type library is not registered. The failure is not cached, so a later
    // call tries again; direct vtable calls do not need it.
    HRESULT hr = LoadRegTypeLib(LIBID_KALDOVENLib, 1, 0, LOCALE_NEUTRAL, &library);
    if (FAILED(hr)) return hr;
    hr = library->GetTypeInfoOfGuid(IID_IKaldovenCtl, &info);
    library->Release();
    if (FAILED(hr)) return hr;
    ITypeInfo* expected = nullptr;
    // Two threads may both load the information. The first to store wins; the other finds the
    // winner's pointer in expected, drops its own and uses that one.
    if (!typeInfo_.compare_exchange_strong(expected, info)) {
      info->Release();
      info = expected;
    }
  }
  *ppTInfo = info;  // borrowed: the object keeps its reference
  return S_OK;
}

HRESULT KaldovenCtl::GetTypeInfoCount(UINT* pctinfo) {
  if (!pctinfo) return E_POINTER;
  *pctinfo = 1;
  return S_OK;
}

HRESULT KaldovenCtl::GetTypeInfo(UINT iTInfo, LCID, ITypeInfo** ppTInfo) {
  if (!ppTInfo) return E_POINTER;
  *ppTInfo = nullptr;
  if (iTInfo != 0) return DISP_E_BADINDEX;
  ITypeInfo* info = nullptr;
  const HRESULT hr = TypeInfo(&info);
  if (FAILED(hr)) return hr;
  // TypeInfo only lends its pointer, so the caller needs a reference of its own.
  info->AddRef();
  *ppTInfo = info;
  return S_OK;
}

HRESULT KaldovenCtl::GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID, DISPID* rgDispId) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  ITypeInfo* info = nullptr;
  const HRESULT hr = TypeInfo(&info);
  if (FAILED(hr)) return hr;
  return DispGetIDsOfNames(info, rgszNames, cNames, rgDispId);
}

// The system's dispatcher checks and converts the arguments by the type information and calls
// the vtable slot the DISPID names.
HRESULT KaldovenCtl::Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD wFlags, DISPPARAMS* pDispParams,
                            VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  ITypeInfo* info = nullptr;
  const HRESULT hr = TypeInfo(&info);
  if (FAILED(hr)) return hr;
  // The pointer must be the very interface that info describes, since the call goes through its
  // vtable.
  return DispInvoke(static_cast<IKaldovenCtl*>(this), info, dispIdMember, wFlags, pDispParams, pVarResult,
                    pExcepInfo, puArgErr);
}

// Both methods: every outcome, failures included, is the result line; the HRESULT is S_OK unless
// there is nowhere to put the line or no memory for it.
HRESULT KaldovenCtl::FIRMA(BSTR rutaOrigen, BSTR certificado, BSTR rutaDestino, BSTR* resultado) {
  if (!resultado) return E_POINTER;
  *resultado = nullptr;
  // No C++ exception may cross the COM boundary, so whatever is thrown becomes a failure HRESULT.
  // The views borrow the caller's strings for the length of the call.
  try {
    return ReturnLine(Firma(View(rutaOrigen), View(certificado), View(rutaDestino)), resultado);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT KaldovenCtl::VERIFICA(BSTR rutaOrigen, BSTR rutaDestino, BSTR* resultado) {
  if (!resultado) return E_POINTER;
  *resultado = nullptr;
  try {
    return ReturnLine(Verifica(View(rutaOrigen), View(rutaDestino)), resultado);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

// ---------------------------------------------------------------------------------------------

HRESULT KaldovenCtlFactory::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IClassFactory) {
    AddRef();
    *ppv = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

// The factory is one static object; a reference to it keeps the module loaded like a lock does.
ULONG KaldovenCtlFactory::AddRef() {
  com_module::Lock();
  // The returned counts are fixed, as nothing is ever deleted when they fall.
  return 2;
}

ULONG KaldovenCtlFactory::Release() {
  com_module::Unlock();
  return 1;
}

HRESULT KaldovenCtlFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) {
  return KaldovenCtl::Create(pUnkOuter, riid, ppvObject);
}

HRESULT KaldovenCtlFactory::LockServer(BOOL fLock) {
  // Shares the lock count with factory references, so each TRUE needs its own FALSE.
  if (fLock) {
    com_module::Lock();
  } else {
    com_module::Unlock();
  }
  return S_OK;
}

}  // namespace kaldoven

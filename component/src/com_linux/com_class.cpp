/*
 * Keeps the object's life count, refs_, behind the inner IUnknown, while the public
 * QueryInterface, AddRef and Release forward to controlling_: the inner object itself or, when
 * aggregated, the outer one. The factory's CreateInstance leads to Create, which builds the object
 * and asks it for the first interface. Calls by name pass through GetIDsOfNames and Invoke to type
 * information that is loaded on first use and then kept; direct calls reach FIRMA and VERIFICA,
 * which return one line of text. Objects and factory references are both reported to com_module.
 */
#include "com_linux/com_class.h"

#include <new>
#include <string>

#include "com_linux/com_module.h"
#include "firma.h"
#include "verifica.h"

namespace kaldoven {
namespace {

// A null BSTR counts as an empty string. The view borrows the caller's memory, so it must not
// outlive the call.
std::u16string_view View(com::BSTR s) {
  return {s ? s : u"", com::SysStringLen(s)};
}

com::HRESULT ReturnLine(const std::u16string& line, com::BSTR* resultado) {
  *resultado = com::SysAllocStringLen(line.data(), static_cast<com::UINT>(line.size()));
  return *resultado ? com::S_OK : com::E_OUTOFMEMORY;
}

}  // namespace

// The outer pointer is stored without AddRef: the outer object already holds this one, and a
// counted reference back would keep both alive for good.
KaldovenCtl::KaldovenCtl(com::IUnknown* outer)
    : inner_(*this), controlling_(outer ? outer : &inner_), aggregated_(outer != nullptr) {
  com_module::ObjectCreated();
}

KaldovenCtl::~KaldovenCtl() {
  if (com::ITypeInfo* info = typeInfo_.load()) info->Release();
  com_module::ObjectDestroyed();
}

com::HRESULT KaldovenCtl::Create(com::IUnknown* outer, com::REFIID riid, void** ppv) noexcept {
  if (!ppv) return com::E_POINTER;
  *ppv = nullptr;
  // An outer object must hold our inner IUnknown; any other interface could not be released
  // without releasing the outer object.
  if (outer && riid != com::IID_IUnknown) return com::CLASS_E_NOAGGREGATION;
  auto* object = new (std::nothrow) KaldovenCtl(outer);
  if (!object) return com::E_OUTOFMEMORY;
  // A temporary reference guards the query. On success refs_ goes 0, 1, 2 and back to 1, the
  // caller's; when the interface is refused it goes 0, 1, 0 and the last Release deletes the
  // object.
  object->inner_.AddRef();
  const com::HRESULT hr = object->inner_.QueryInterface(riid, ppv);
  object->inner_.Release();  // destroys the object when the interface was refused
  return hr;
}

com::HRESULT KaldovenCtl::Inner::QueryInterface(com::REFIID riid, void** ppv) {
  if (!ppv) return com::E_POINTER;
  com::IUnknown* itf = nullptr;
  if (riid == com::IID_IUnknown) {
    // An aggregate must answer with the inner object here, since IUnknown on the main pointer
    // would lead back to the outer one.
    itf = owner_.aggregated_ ? static_cast<com::IUnknown*>(this) : static_cast<IKaldovenCtl*>(&owner_);
  } else if (riid == com::IID_IDispatch || riid == IID_IKaldovenCtl) {
    itf = static_cast<IKaldovenCtl*>(&owner_);
  } else {
    *ppv = nullptr;
    return com::E_NOINTERFACE;
  }
  // Counted through the pointer handed out: for an aggregate, IDispatch adds to the outer object's
  // count and the inner IUnknown to refs_.
  itf->AddRef();
  *ppv = itf;
  return com::S_OK;
}

com::ULONG KaldovenCtl::Inner::AddRef() {
  return ++owner_.refs_;
}

com::ULONG KaldovenCtl::Inner::Release() {
  // Kept in a local because refs_ is gone once the owner is deleted.
  const com::ULONG left = --owner_.refs_;
  if (left == 0) delete &owner_;
  return left;
}

com::HRESULT KaldovenCtl::QueryInterface(com::REFIID riid, void** ppv) {
  return controlling_->QueryInterface(riid, ppv);
}

com::ULONG KaldovenCtl::AddRef() {
  return controlling_->AddRef();
}

com::ULONG KaldovenCtl::Release() {
  return controlling_->Release();
}

com::HRESULT KaldovenCtl::TypeInfo(com::ITypeInfo** ppTInfo) {
  com::ITypeInfo* info = typeInfo_.load();
  if (!info) {
    const com::HRESULT hr =
        com::LoadRegTypeInfo(LIBID_KALDOVENLib, kTypeLibMajor, kTypeLibMinor, IID_IKaldovenCtl, &info);
    if (com::FAILED(hr)) return hr;
    com::ITypeInfo* expected = nullptr;
    // Two threads may both load the information. The one that loses the exchange releases its own
    // copy and takes the winner's, which the failed exchange has put in expected, so one reference
    // is left for the destructor to release.
    if (!typeInfo_.compare_exchange_strong(expected, info)) {
      info->Release();
      info = expected;
    }
  }
  *ppTInfo = info;  // borrowed: the object keeps its reference
  return com::S_OK;
}

com::HRESULT KaldovenCtl::GetTypeInfoCount(com::UINT* pctinfo) {
  if (!pctinfo) return com::E_POINTER;
  *pctinfo = 1;
  return com::S_OK;
}

com::HRESULT KaldovenCtl::GetTypeInfo(com::UINT iTInfo, com::LCID, com::ITypeInfo** ppTInfo) {
  if (!ppTInfo) return com::E_POINTER;
  *ppTInfo = nullptr;
  // Index 0 is the only valid one, matching the count of 1 above.
  if (iTInfo != 0) return com::DISP_E_BADINDEX;
  com::ITypeInfo* info = nullptr;
  const com::HRESULT hr = TypeInfo(&info);
  if (com::FAILED(hr)) return hr;
  // TypeInfo only lends its pointer, and the caller will release this one.
  info->AddRef();
  *ppTInfo = info;
  return com::S_OK;
}

com::HRESULT KaldovenCtl::GetIDsOfNames(com::REFIID riid, com::LPOLESTR* rgszNames, com::UINT cNames,
                                        com::LCID, com::DISPID* rgDispId) {
  if (riid != com::IID_NULL) return com::DISP_E_UNKNOWNINTERFACE;
  com::ITypeInfo* info = nullptr;
  const com::HRESULT hr = TypeInfo(&info);
  if (com::FAILED(hr)) return hr;
  return info->GetIDsOfNames(rgszNames, cNames, rgDispId);
}

com::HRESULT KaldovenCtl::Invoke(com::DISPID dispIdMember, com::REFIID riid, com::LCID, com::WORD wFlags,
                                 com::DISPPARAMS* pDispParams, com::VARIANT* pVarResult,
                                 com::EXCEPINFO* pExcepInfo, com::UINT* puArgErr) {
  if (riid != com::IID_NULL) return com::DISP_E_UNKNOWNINTERFACE;
  com::ITypeInfo* info = nullptr;
  const com::HRESULT hr = TypeInfo(&info);
  if (com::FAILED(hr)) return hr;
  // The pointer must be the IKaldovenCtl one, because that is the interface the type information
  // was loaded for.
  return info->Invoke(static_cast<IKaldovenCtl*>(this), dispIdMember, wFlags, pDispParams, pVarResult,
                      pExcepInfo, puArgErr);
}

// Both methods: every outcome, failures included, is the result line; the HRESULT is S_OK unless
// there is nowhere to put the line or no memory for it.
com::HRESULT KaldovenCtl::FIRMA(com::BSTR rutaOrigen, com::BSTR certificado, com::BSTR rutaDestino,
                                com::BSTR* resultado) {
  if (!resultado) return com::E_POINTER;
  *resultado = nullptr;
  // No C++ exception may cross a COM call, so whatever escapes becomes an HRESULT.
  try {
    return ReturnLine(Firma(View(rutaOrigen), View(certificado), View(rutaDestino)), resultado);
  } catch (...) {
    return com::E_OUTOFMEMORY;
  }
}

com::HRESULT KaldovenCtl::VERIFICA(com::BSTR rutaOrigen, com::BSTR rutaDestino, com::BSTR* resultado) {
  if (!resultado) return com::E_POINTER;
  *resultado = nullptr;
  try {
    return ReturnLine(Verifica(View(rutaOrigen), View(rutaDestino)), resultado);
  } catch (...) {
    return com::E_OUTOFMEMORY;
  }
}

// ---------------------------------------------------------------------------------------------

com::HRESULT KaldovenCtlFactory::QueryInterface(com::REFIID riid, void** ppv) {
  if (!ppv) return com::E_POINTER;
  if (riid == com::IID_IUnknown || riid == com::IID_IClassFactory) {
    AddRef();
    *ppv = static_cast<com::IClassFactory*>(this);
    return com::S_OK;
  }
  *ppv = nullptr;
  return com::E_NOINTERFACE;
}

// The factory is one static object; a reference to it keeps the module loaded like a lock does.
com::ULONG KaldovenCtlFactory::AddRef() {
  com_module::Lock();
  return 2;
}

com::ULONG KaldovenCtlFactory::Release() {
  com_module::Unlock();
  return 1;
}

com::HRESULT KaldovenCtlFactory::CreateInstance(com::IUnknown* pUnkOuter, com::REFIID riid,
                                                void** ppvObject) {
  return KaldovenCtl::Create(pUnkOuter, riid, ppvObject);
}

com::HRESULT KaldovenCtlFactory::LockServer(com::BOOL fLock) {
  // Shares the module's lock with AddRef and Release, so each TRUE needs a matching FALSE before
  // the module can be idle.
  if (fLock) {
    com_module::Lock();
  } else {
    com_module::Unlock();
  }
  return com::S_OK;
}

}  // namespace kaldoven

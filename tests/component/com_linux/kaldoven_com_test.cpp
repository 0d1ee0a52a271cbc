// KALDOVEN as its callers see it: registered in a private class registry, created through the COM
// layer by CLSID or ProgID, called through the vtable and through IDispatch. Only the public
// header and platform/com are used, as the viewer does.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kaldoven/kaldoven.h"
#include "platform/com/com.h"
#include "private_registry.h"

namespace {

using namespace com;
using kaldoven::CLSID_KaldovenCtl;
using kaldoven::IID_IKaldovenCtl;
using kaldoven::IKaldovenCtl;

// Registration writes this path into the registry as it was given, so the expected table and the
// module lookup both use the same string.
const std::string kModule = KALDOVEN_MODULE;
const std::string kClsid = "{F171A6DF-F517-4ACB-A7DF-D8B8AE79D710}";
const std::string kLibid = "{945828E2-9262-460E-9E10-46F3BE9A14A3}";

// One line per key ("Key") and per value ("Key|name=value", name empty for the default value).
std::set<std::string> Flatten(const RegistryTree& tree) {
  // A set makes the comparison independent of the order in which keys are listed. A key without
  // values still leaves a line of its own, and a default value shows as "Key|=value", so a missing
  // key and an empty one can be told apart.
  std::set<std::string> out;
  for (const auto& key : tree.Keys()) {
    out.insert(key);
    for (const auto& [name, value] : tree.Values(key)) out.insert(key + "|" + name + "=" + value);
  }
  return out;
}

// Tests compare this set for equality, so a key or value that registration writes beyond it fails
// just like one it leaves out. Parent keys such as "CLSID" need their own lines because Flatten
// reports every key.
std::set<std::string> ExpectedTable() {
  const std::string cls = "CLSID\\" + kClsid;
  const std::string lib = "TypeLib\\" + kLibid;
  // Cuts the path at its last slash: "/x/lib/m.so" gives "/x/lib", the folder expected under
  // HELPDIR.
  const std::string dir = kModule.substr(0, kModule.rfind('/'));
  return {
      "KALDOVEN.KaldovenCtl.1",
      "KALDOVEN.KaldovenCtl.1|=KaldovenCtl Class",
      "KALDOVEN.KaldovenCtl.1\\CLSID",
      "KALDOVEN.KaldovenCtl.1\\CLSID|=" + kClsid,
      "KALDOVEN.KaldovenCtl",
      "KALDOVEN.KaldovenCtl|=KaldovenCtl Class",
      "KALDOVEN.KaldovenCtl\\CLSID",
      "KALDOVEN.KaldovenCtl\\CLSID|=" + kClsid,
      "KALDOVEN.KaldovenCtl\\CurVer",
      "KALDOVEN.KaldovenCtl\\CurVer|=KALDOVEN.KaldovenCtl.1",
      "CLSID",
      cls,
      cls + "|=KaldovenCtl Class",
      cls + "\\ProgID",
      cls + "\\ProgID|=KALDOVEN.KaldovenCtl.1",
      cls + "\\VersionIndependentProgID",
      cls + "\\VersionIndependentProgID|=KALDOVEN.KaldovenCtl",
      cls + "\\Programmable",
      cls + "\\InprocServer32",
      cls + "\\InprocServer32|=" + kModule,
      cls + "\\InprocServer32|ThreadingModel=Apartment",
      cls + "\\Control",
      cls + "\\ToolboxBitmap32",
      cls + "\\ToolboxBitmap32|=" + kModule + ", 102",
      cls + "\\MiscStatus",
      cls + "\\MiscStatus|=0",
      cls + "\\MiscStatus\\1",
      cls + "\\MiscStatus\\1|=132497",
      cls + "\\TypeLib",
      cls + "\\TypeLib|=" + kLibid,
      cls + "\\Version",
      cls + "\\Version|=1.0",
      // The type library's registration.
      "TypeLib",
      lib,
      lib + "\\1.0",
      lib + "\\1.0|=KALDOVEN 1.0 Type Library",
      lib + "\\1.0\\0",
      lib + "\\1.0\\0\\linux",
      lib + "\\1.0\\0\\linux|=" + kModule,
      lib + "\\1.0\\FLAGS",
      lib + "\\1.0\\FLAGS|=0",
      lib + "\\1.0\\HELPDIR",
      lib + "\\1.0\\HELPDIR|=" + dir,
  };
}

// An entry point of the module, looked up in the copy the COM layer loaded.
template <class Fn>
Fn ModuleEntry(const char* name) {
  // Opening the same path again returns the copy already in the process, so the entry points see
  // the counters of the objects COM created. The returned pointer is usable only while the COM
  // layer holds the module, so a test must have created an object or fetched the class factory
  // first.
  void* handle = ::dlopen(kModule.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return nullptr;
  auto fn = reinterpret_cast<Fn>(::dlsym(handle, name));
  ::dlclose(handle);  // the COM layer's reference keeps it loaded
  return fn;
}

HRESULT CanUnloadNow() {
  const auto fn = ModuleEntry<DllCanUnloadNowFn>("DllCanUnloadNow");
  // E_FAIL is neither S_OK nor S_FALSE, so a module that cannot be opened fails the tests
  // whichever answer they expect.
  return fn ? fn() : E_FAIL;
}

ComPtr<IKaldovenCtl> Create() {
  ComPtr<IKaldovenCtl> ctl;
  // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
  // returns one. After a failure the pointer comes back empty, so callers assert on it before use.
  EXPECT_EQ(
      CoCreateInstance(CLSID_KaldovenCtl, nullptr, CLSCTX_INPROC_SERVER, IID_IKaldovenCtl, ctl.PutVoid()),
      S_OK);
  return ctl;
}

// "NN text": two digits, a space and some text.
bool IsResultLine(std::u16string_view line) {
  // The length check comes first and guards the indexing. It asks for at least four characters:
  // "62 x" passes, while "62 " has no text and does not.
  return line.size() > 3 && line[0] >= u'0' && line[0] <= u'9' && line[1] >= u'0' && line[1] <= u'9' &&
         line[2] == u' ';
}

class KaldovenCom : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = registry_.dir() / "store";
    std::filesystem::create_directories(store_);
    // Nothing these tests do may reach a real store or service.
    ::setenv("KALDOVEN_CERT_STORE", store_.c_str(), 1);
    ::setenv("KALDOVEN_NSS_DB", "", 1);
    ::setenv("KALDOVEN_PKCS11_MODULE", "", 1);
    ::setenv("KALDOVEN_URL", "https://127.0.0.1:9/sincertificados", 1);
    // The flag selects the direction: false registers, true unregisters. Every test therefore
    // starts with the class registered, and those that need an empty registry undo this first.
    ASSERT_EQ(CallModuleRegistration(kModule, false), S_OK);
  }
  // Lets the COM layer unload the module when no object is left, so that module state does not
  // carry over into the next test.
  void TearDown() override { CoFreeUnusedLibraries(); }

  comtest::PrivateRegistry registry_;
  std::filesystem::path store_;
};

TEST_F(KaldovenCom, RegistrationWritesExactlyTheTable) {
  EXPECT_EQ(Flatten(registry_.Read()), ExpectedTable());
  // Registering again changes nothing.
  ASSERT_EQ(CallModuleRegistration(kModule, false), S_OK);
  EXPECT_EQ(Flatten(registry_.Read()), ExpectedTable());
}

TEST_F(KaldovenCom, CreatesByClsidAndBothProgIds) {
  for (const char16_t* progId : {kaldoven::kProgId, kaldoven::kVersionIndependentProgId}) {
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_KaldovenCtl);
    ComPtr<IUnknown> object;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.PutVoid()), S_OK);
    EXPECT_TRUE(object);
  }
  // IUnknown, IDispatch and IKaldovenCtl are one interface pointer.
  const auto ctl = Create();
  ASSERT_TRUE(ctl);
  ComPtr<IUnknown> unknown;
  ComPtr<IDispatch> dispatch;
  ASSERT_EQ(ctl->QueryInterface(IID_IUnknown, unknown.PutVoid()), S_OK);
  ASSERT_EQ(ctl->QueryInterface(IID_IDispatch, dispatch.PutVoid()), S_OK);
  // Compared as void pointers, so the addresses themselves must agree. COM asks this only of
  // IUnknown; here it holds for all three because they share one vtable, which the slot numbers in
  // the next test depend on.
  EXPECT_EQ(static_cast<void*>(unknown.get()), static_cast<void*>(ctl.get()));
  EXPECT_EQ(static_cast<void*>(dispatch.get()), static_cast<void*>(ctl.get()));
}

TEST_F(KaldovenCom, VerificaThroughSlotEightAndThroughInvokeGiveTheSameLine) {
  const auto ctl = Create();
  ASSERT_TRUE(ctl);
  Bstr origen(u"/nonexistent/folder/factura.f64");
  Bstr destino(std::u16string(u"/nonexistent/folder/factura.pdf"));

  // Early bound, the way the viewer calls it: slot 8 of the vtable.
  using Slot = void (*)();
  using VerificaFn = HRESULT (*)(IKaldovenCtl*, BSTR, BSTR, BSTR*);
  // The first word of the object points to its vtable. IUnknown fills slots 0 to 2 and IDispatch 3
  // to 6, so FIRMA is 7 and VERIFICA is 8. Adding or reordering methods in the interface would
  // break callers that were already built.
  const Slot* vtable = *reinterpret_cast<const Slot* const*>(ctl.get());
  Bstr early;
  ASSERT_EQ(reinterpret_cast<VerificaFn>(vtable[8])(ctl.get(), origen.get(), destino.get(), early.Put()),
            S_OK);
  EXPECT_TRUE(IsResultLine(early.view()));

  // Late bound: name to DISPID, then Invoke with the arguments last first.
  std::u16string name = u"VERIFICA";
  LPOLESTR names[] = {name.data()};
  DISPID dispid = 0;
  ASSERT_EQ(ctl->GetIDsOfNames(IID_NULL, names, 1, 0, &dispid), S_OK);
  EXPECT_EQ(dispid, 2);
  VARIANT args[2];
  VariantInit(&args[0]);
  VariantInit(&args[1]);
  args[0].vt = args[1].vt = VT_BSTR;
  // The variants borrow strings owned by the Bstr objects, so they must not be passed to
  // VariantClear, which would free them a second time. The result is different: its string belongs
  // to the caller and is cleared after use.
  args[1].bstrVal = origen.get();
  args[0].bstrVal = destino.get();
  DISPPARAMS params{args, nullptr, 2, 0};
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(ctl->Invoke(dispid, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK);
  ASSERT_EQ(result.vt, VT_BSTR);
  EXPECT_EQ(std::u16string_view(result.bstrVal, SysStringLen(result.bstrVal)), early.view());
  VariantClear(&result);

  // FIRMA sits in slot 7 and answers to DISPID 1 the same way.
  using FirmaFn = HRESULT (*)(IKaldovenCtl*, BSTR, BSTR, BSTR, BSTR*);
  Bstr cert(u"Nadie");
  Bstr firmaEarly;
  ASSERT_EQ(reinterpret_cast<FirmaFn>(vtable[7])(ctl.get(), origen.get(), cert.get(), destino.get(),
                                                 firmaEarly.Put()),
            S_OK);
  VARIANT firmaArgs[3];
  for (auto& v : firmaArgs) VariantInit(&v), v.vt = VT_BSTR;
  // Three arguments in reverse: the source is first in the call and stored at index 2, the
  // certificate at 1 and the target at 0.
  firmaArgs[2].bstrVal = origen.get();
  firmaArgs[1].bstrVal = cert.get();
  firmaArgs[0].bstrVal = destino.get();
  DISPPARAMS firmaParams{firmaArgs, nullptr, 3, 0};
  ASSERT_EQ(ctl->Invoke(kaldoven::DISPID_FIRMA, IID_NULL, 0, DISPATCH_METHOD, &firmaParams, &result, nullptr,
                        nullptr),
            S_OK);
  EXPECT_EQ(std::u16string_view(result.bstrVal, SysStringLen(result.bstrVal)), firmaEarly.view());
  VariantClear(&result);
}

TEST_F(KaldovenCom, FailingMethodsStillReturnSOk) {
  const auto ctl = Create();
  ASSERT_TRUE(ctl);
  Bstr missing(u"/nonexistent/folder/entrada.f64");
  Bstr target(u"/nonexistent/folder/salida.f64");
  Bstr cert(u"Nadie");
  Bstr line;
  // A failure is reported in the text, not in the HRESULT: the call gives S_OK and the line starts
  // with a code other than 00. Callers therefore have to read the line to learn whether the work
  // was done.
  EXPECT_EQ(ctl->FIRMA(missing.get(), cert.get(), target.get(), line.Put()), S_OK);
  EXPECT_TRUE(IsResultLine(line.view()));
  EXPECT_NE(line.view().substr(0, 2), u"00");
  EXPECT_EQ(ctl->VERIFICA(missing.get(), target.get(), line.Put()), S_OK);
  EXPECT_TRUE(IsResultLine(line.view()));
  EXPECT_NE(line.view().substr(0, 2), u"00");
  // Null strings are empty strings.
  EXPECT_EQ(ctl->VERIFICA(nullptr, nullptr, line.Put()), S_OK);
  EXPECT_TRUE(IsResultLine(line.view()));
  // The one case here that ends in an error HRESULT: without an output pointer there is nowhere to
  // put the line.
  EXPECT_EQ(ctl->VERIFICA(missing.get(), target.get(), nullptr), E_POINTER);
}

TEST_F(KaldovenCom, DispatchDescribesAndChecksItsMembers) {
  const auto ctl = Create();
  ASSERT_TRUE(ctl);
  UINT count = 0;
  EXPECT_EQ(ctl->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(ctl->GetTypeInfo(0, 0, info.Put()), S_OK);
  Bstr name, doc;
  const struct {
    MEMBERID id;
    std::u16string_view name, doc;
  } docs[] = {
      {MEMBERID_NIL, u"IKaldovenCtl", u"IKaldovenCtl Interface"},
      {1, u"FIRMA", u"method FIRMA"},
      {2, u"VERIFICA", u"method VERIFICA"},
  };
  for (const auto& d : docs) {
    ASSERT_EQ(info->GetDocumentation(d.id, name.Put(), doc.Put()), S_OK);
    EXPECT_EQ(name.view(), d.name);
    EXPECT_EQ(doc.view(), d.doc);
  }
  EXPECT_EQ(ctl->GetTypeInfo(1, 0, info.Put()), DISP_E_BADINDEX);

  std::u16string firma = u"firma", origen = u"rutaOrigen", cert = u"certificado", nope = u"PROPIEDAD";
  // The first name is the method and the others are its parameters. The ids come back in the same
  // order: the DISPID 1 for "firma", matched regardless of case, then the parameter positions, 1
  // for certificado and 0 for rutaOrigen.
  LPOLESTR names[] = {firma.data(), cert.data(), origen.data()};
  DISPID ids[3] = {};
  EXPECT_EQ(ctl->GetIDsOfNames(IID_NULL, names, 3, 0, ids), S_OK);
  EXPECT_EQ(ids[0], 1);
  EXPECT_EQ(ids[1], 1);
  EXPECT_EQ(ids[2], 0);
  LPOLESTR unknown[] = {nope.data()};
  EXPECT_EQ(ctl->GetIDsOfNames(IID_NULL, unknown, 1, 0, ids), DISP_E_UNKNOWNNAME);
  // The interface argument is reserved and has to be IID_NULL; anything else is refused even when
  // the name is known.
  EXPECT_EQ(ctl->GetIDsOfNames(IID_IKaldovenCtl, names, 1, 0, ids), DISP_E_UNKNOWNINTERFACE);

  VARIANT arg;
  VariantInit(&arg);
  arg.vt = VT_I4;
  arg.lVal = 5;
  VARIANT args[2] = {arg, arg};
  DISPPARAMS one{args, nullptr, 1, 0};
  DISPPARAMS numbers{args, nullptr, 2, 0};
  // Starts at a value that is not a valid argument index, so the later check proves that Invoke
  // wrote it.
  UINT argErr = 9;
  EXPECT_EQ(ctl->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &one, nullptr, nullptr, nullptr),
            DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(ctl->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &numbers, nullptr, nullptr, &argErr),
            DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argErr, 1u);  // the first argument, stored last
  EXPECT_EQ(ctl->Invoke(3, IID_NULL, 0, DISPATCH_METHOD, &numbers, nullptr, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
}

TEST_F(KaldovenCom, OtherInterfacesAreRefused) {
  const auto ctl = Create();
  ASSERT_TRUE(ctl);
  constexpr IID kOther = MakeGuid("{0A0B0C0D-1111-2222-3333-444455556666}");
  for (const IID& iid : {IID_IClassFactory, IID_ITypeInfo, kOther}) {
    // Starts as a non-null value so that the check below proves the refused call cleared it. A
    // caller that ignores the error would otherwise hold a stray pointer.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(ctl->QueryInterface(iid, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_EQ(ctl->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

  ComPtr<IClassFactory> factory;
  ASSERT_EQ(CoGetClassObject(CLSID_KaldovenCtl, CLSCTX_INPROC_SERVER, IID_IClassFactory, factory.PutVoid()),
            S_OK);
  // Calls the module's entry point directly, because CoCreateInstance would stop at the registry
  // lookup and not reach the module for an unknown class. The factory obtained above stays alive
  // and keeps the module loaded while the pointer is used.
  const auto getClassObject = ModuleEntry<DllGetClassObjectFn>("DllGetClassObject");
  ASSERT_NE(getClassObject, nullptr);
  void* out = nullptr;
  EXPECT_EQ(getClassObject(IID_IKaldovenCtl, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(getClassObject(CLSID_KaldovenCtl, IID_IDispatch, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
}

// An outer object that counts its references and hands unknown interfaces to the inner one.
class Outer final : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    // Passes the request to the inner object's own IUnknown. Before that is set, the outer object
    // can answer for nothing but itself.
    return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  // Counts without deleting, because the object lives on the test's stack. The count starts at 1
  // for the test itself, and the checks read it to see where references land.
  ULONG Release() override { return --refs; }

  std::atomic<ULONG> refs{1};
  IUnknown* inner = nullptr;
};

TEST_F(KaldovenCom, AggregationOnlyThroughTheInnerUnknown) {
  Outer outer;
  for (const IID& iid : {IID_IKaldovenCtl, IID_IDispatch}) {
    void* out = reinterpret_cast<void*>(1);
    // An aggregated object may be requested only as IUnknown, since that is the pointer with which
    // the outer object controls the inner one's lifetime. Another interface must be refused, and
    // out cleared.
    EXPECT_EQ(CoCreateInstance(CLSID_KaldovenCtl, &outer, CLSCTX_INPROC_SERVER, iid, &out),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_EQ(CanUnloadNow(), S_OK);  // nothing was left behind

  ASSERT_EQ(CoCreateInstance(CLSID_KaldovenCtl, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&outer.inner)),
            S_OK);
  ASSERT_NE(outer.inner, nullptr);
  EXPECT_NE(outer.inner, static_cast<IUnknown*>(&outer));
  // Still 1: the inner object keeps a pointer to the outer one without counting a reference,
  // because two objects that held each other would not be released.
  EXPECT_EQ(outer.refs, 1u);

  // Interfaces of the inner object count references on, and answer for, the outer one.
  IKaldovenCtl* ctl = nullptr;
  ASSERT_EQ(outer.inner->QueryInterface(IID_IKaldovenCtl, reinterpret_cast<void**>(&ctl)), S_OK);
  EXPECT_EQ(outer.refs, 2u);
  IUnknown* identity = nullptr;
  ASSERT_EQ(ctl->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  EXPECT_EQ(identity, static_cast<IUnknown*>(&outer));
  identity->Release();
  Bstr line;
  EXPECT_EQ(ctl->VERIFICA(nullptr, nullptr, line.Put()), S_OK);
  ctl->Release();
  EXPECT_EQ(outer.refs, 1u);
  // The outer count is back at 1, but the inner object still exists until its own IUnknown is
  // released, so the module has to stay.
  EXPECT_EQ(CanUnloadNow(), S_FALSE);

  EXPECT_EQ(outer.inner->Release(), 0u);
  outer.inner = nullptr;
  EXPECT_EQ(CanUnloadNow(), S_OK);
}

TEST_F(KaldovenCom, CanUnloadNowFollowsObjectsAndLocks) {
  {
    const auto warmUp = Create();  // loads the module
  }
  EXPECT_EQ(CanUnloadNow(), S_OK);
  auto ctl = Create();
  ASSERT_TRUE(ctl);
  EXPECT_EQ(CanUnloadNow(), S_FALSE);
  // An extra reference taken and given back must change nothing: the module counts living objects,
  // and only the last release of one lowers that count.
  ctl->AddRef();
  ctl->Release();
  EXPECT_EQ(CanUnloadNow(), S_FALSE);
  ctl.Reset();  // the last release
  EXPECT_EQ(CanUnloadNow(), S_OK);

  ComPtr<IClassFactory> factory;
  ASSERT_EQ(CoGetClassObject(CLSID_KaldovenCtl, CLSCTX_INPROC_SERVER, IID_IClassFactory, factory.PutVoid()),
            S_OK);
  EXPECT_EQ(CanUnloadNow(), S_FALSE);  // a held factory keeps the module
  EXPECT_EQ(factory->LockServer(1), S_OK);
  factory.Reset();
  // The factory pointer is gone, so the lock alone holds the module here. Unlocking needs a
  // factory again, which is why a new one is fetched below.
  EXPECT_EQ(CanUnloadNow(), S_FALSE);
  ASSERT_EQ(CoGetClassObject(CLSID_KaldovenCtl, CLSCTX_INPROC_SERVER, IID_IClassFactory, factory.PutVoid()),
            S_OK);
  EXPECT_EQ(factory->LockServer(0), S_OK);
  EXPECT_EQ(factory->LockServer(0), S_OK);  // unbalanced: must not hide a later lock
  factory.Reset();
  EXPECT_EQ(CanUnloadNow(), S_OK);

  // Once freed, the module is loaded again on demand.
  CoFreeUnusedLibraries();
  EXPECT_TRUE(Create());
}

TEST_F(KaldovenCom, ObjectsOnManyThreadsLeaveTheCountsRight) {
  // Held throughout so that the module stays loaded while the threads create and destroy 1,200
  // objects (8 times 150), and so that the final count has a known value of one object.
  auto held = Create();
  ASSERT_TRUE(held);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&failures] {
      for (int i = 0; i < 150; ++i) {
        ComPtr<IDispatch> dispatch;
        if (CoCreateInstance(CLSID_KaldovenCtl, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                             dispatch.PutVoid()) != S_OK) {
          ++failures;
          // The pointer is empty after a failed creation, so the rest of the pass would call
          // through null.
          continue;
        }
        ComPtr<IKaldovenCtl> ctl;
        if (dispatch->QueryInterface(IID_IKaldovenCtl, ctl.PutVoid()) != S_OK) ++failures;
        ComPtr<IKaldovenCtl> copy = ctl;  // AddRef / Release
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  // The two checks together catch an error in either direction: a count one too low would already
  // allow unloading here, and one too high would still refuse it after held is reset.
  EXPECT_EQ(CanUnloadNow(), S_FALSE);  // `held` is alive
  held.Reset();
  EXPECT_EQ(CanUnloadNow(), S_OK);
}

TEST_F(KaldovenCom, ReplacesTheClassKeyWholeAndMergesProgIds) {
  const std::string cls = "CLSID\\" + kClsid;
  // Plants a stale key and an extra value under the class's own CLSID, an extra value under its
  // ProgID, and a key of some other class, to see which of them survive registration.
  ASSERT_EQ(EditClassesRoot([&](RegistryTree& t) {
              const bool ok = t.SetValue(cls + "\\Stale", "", "old") &&
                              t.SetValue(cls + "\\InprocServer32", "Extra", "old") &&
                              t.SetValue("KALDOVEN.KaldovenCtl.1", "Kept", "yes") &&
                              t.CreateKey("CLSID\\{00000000-0000-0000-0000-0000000000AA}");
              return ok ? S_OK : E_FAIL;
            }),
            S_OK);
  ASSERT_EQ(CallModuleRegistration(kModule, false), S_OK);
  // The stale key and the extra value below the class are not added to the expectation, so they
  // must be gone. The value under the ProgID and the other class must both remain.
  auto table = ExpectedTable();
  table.insert("KALDOVEN.KaldovenCtl.1|Kept=yes");
  table.insert("CLSID\\{00000000-0000-0000-0000-0000000000AA}");
  EXPECT_EQ(Flatten(registry_.Read()), table);
}

TEST_F(KaldovenCom, UnregistrationRemovesTheClassButNotTheClsidKey) {
  auto before = Create();  // for late binding after unregistration
  ASSERT_TRUE(before);
  ASSERT_EQ(EditClassesRoot([](RegistryTree& t) {
              return t.CreateKey("CLSID\\{00000000-0000-0000-0000-0000000000AA}") ? S_OK : E_FAIL;
            }),
            S_OK);
  ASSERT_EQ(CallModuleRegistration(kModule, true), S_OK);

  void* out = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_KaldovenCtl, nullptr, CLSCTX_INPROC_SERVER, IID_IKaldovenCtl, &out),
            REGDB_E_CLASSNOTREG);
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID(kaldoven::kVersionIndependentProgId, &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(CLSIDFromProgID(kaldoven::kProgId, &clsid), CO_E_CLASSSTRING);
  // The shared parent keys stay, CLSID with the other class still in it and TypeLib empty, while
  // everything that belongs to this class is removed.
  EXPECT_EQ(Flatten(registry_.Read()),
            (std::set<std::string>{"CLSID", "CLSID\\{00000000-0000-0000-0000-0000000000AA}", "TypeLib"}));

  // Late binding needs the registered type library; early binding does not.
  std::u16string name = u"VERIFICA";
  LPOLESTR names[] = {name.data()};
  DISPID id = 0;
  // The object was created before unregistration and has not been asked for a name until now, so
  // the lookup has to go to the registry and fails there. The direct call below does not touch the
  // type library.
  EXPECT_EQ(before->GetIDsOfNames(IID_NULL, names, 1, 0, &id), TYPE_E_LIBNOTREGISTERED);
  Bstr line;
  EXPECT_EQ(before->VERIFICA(nullptr, nullptr, line.Put()), S_OK);
  EXPECT_TRUE(IsResultLine(line.view()));
}

TEST_F(KaldovenCom, TwoProcessesRegisteringAtOnceLeaveAWellFormedFile) {
  constexpr int kRounds = 25;
  // Each child registers the module and then adds a key of its own, 25 times over. If one process
  // wrote the file from a state read before the other's change, that change would be lost and a
  // key would be missing below.
  ASSERT_TRUE(comtest::RunInChildren(2, [](int k) {
    for (int i = 0; i < kRounds; ++i) {
      if (CallModuleRegistration(kModule, false) != S_OK) return 1;
      const std::string key = "Writer" + std::to_string(k) + "\\" + std::to_string(i);
      // Keys run from Writer0\0 to Writer1\24, and no two rounds share one, so a single lost
      // update lowers one of the counts checked afterwards.
      if (EditClassesRoot([&](RegistryTree& t) { return t.CreateKey(key) ? S_OK : E_FAIL; }) != S_OK)
        return 1;
    }
    return 0;
  }));
  auto tree = registry_.Read();  // parses
  for (const char* writer : {"Writer0", "Writer1"}) {
    EXPECT_EQ(tree.SubKeys(writer).size(), static_cast<std::size_t>(kRounds));
    // Removes the children's own keys so that what is left can be compared with the plain table.
    tree.DeleteTree(writer);
  }
  EXPECT_EQ(Flatten(tree), ExpectedTable());
}

// Returns the command's exit code, or -1 when it did not end normally. The command path is quoted
// here, but arguments go to the shell as they are, so a caller has to quote any path it passes.
// The child inherits the environment and so works on the test's private registry.
int RunCommand(const std::string& arguments) {
  const int status =
      std::system((std::string("'") + KALDOVEN_COMMAND + "' " + arguments + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(KaldovenCom, CommandRegistersTheModuleBesideIt) {
  // SetUp has already registered the module. Removing that first means the table found afterwards
  // can only have been written by the command.
  ASSERT_EQ(CallModuleRegistration(kModule, true), S_OK);
  ASSERT_EQ(RunCommand("register"), 0);  // ../lib/libkaldoven.so from the command's folder
  EXPECT_EQ(Flatten(registry_.Read()), ExpectedTable());
  EXPECT_EQ(RunCommand("unregister '" + kModule + "'"), 0);
  EXPECT_FALSE(registry_.Read().KeyExists("CLSID\\" + kClsid));
  // The exit codes differ by cause: 1 when the module cannot be registered, 2 when the arguments
  // are wrong.
  EXPECT_EQ(RunCommand("register /nonexistent/libkaldoven.so"), 1);
  EXPECT_EQ(RunCommand("register a b"), 2);
  EXPECT_EQ(RunCommand("register --help"), 0);
}

}  // namespace

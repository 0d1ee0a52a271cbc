/* A compiled COM client of KALDOVEN, in C: creates the class through the registry, calls slots 7 and 8
 * through the vtable and the same methods through IDispatch by name, and checks the class factory's
 * rules and the module's resources.
 *
 *   com_client_test registered FILE CERT CONTAINER TARGET FIRMA_LINE VERIFICA_LINE
 *   com_client_test unregistered
 *
 * Exit status 0 when every check holds; each failed check is printed. */
#define COBJMACROS
#include <windows.h>
/* needs the types of windows.h */
#include <objsafe.h>
#include <ole2.h>
#include <stdio.h>
#include <wchar.h>

#include "kaldoven_h.h"
#include "kaldoven_messages.h"

/* Counted by Check, CheckLine and Resources; wmain turns it into the exit status, so one failed
   check does not stop the checks after it. */
static int failures = 0;

/* Callers that test something other than an HRESULT pass S_OK for hr, so the code printed beside
   such a failure says nothing about its cause. */
static void Check(int ok, const char* what, HRESULT hr) {
  if (!ok) {
    printf("FAIL: %s (HRESULT 0x%08lX)\n", what, (unsigned long)hr);
    ++failures;
  }
}

/* Compares exactly, case included. A NULL BSTR fails here even though COM lets NULL stand for an
   empty string, so a method that leaves its out parameter unset is caught. */
static void CheckLine(BSTR got, const wchar_t* want, const char* what) {
  if (got == NULL || wcscmp(got, want) != 0) {
    printf("FAIL: %s: got \"%ls\", want \"%ls\"\n", what, got ? got : L"(null)", want);
    ++failures;
  }
}

/* ---- an outer object for the aggregation rules: it counts the references it is given ---- */

typedef struct Outer {
  /* Must stay the first member: the methods below receive an IUnknown pointer and cast it to
     Outer, which works only while both share one address. */
  IUnknown iface;
  LONG refs;
} Outer;

static HRESULT STDMETHODCALLTYPE OuterQueryInterface(IUnknown* self, REFIID riid, void** ppv) {
  /* Answers for IUnknown alone. Other requests get E_NOINTERFACE and a NULL pointer, as the COM
     rules for QueryInterface ask. */
  if (IsEqualIID(riid, &IID_IUnknown)) {
    *ppv = self;
    self->lpVtbl->AddRef(self);
    return S_OK;
  }
  *ppv = NULL;
  return E_NOINTERFACE;
}

static ULONG STDMETHODCALLTYPE OuterAddRef(IUnknown* self) {
  return (ULONG)InterlockedIncrement(&((Outer*)self)->refs);
}

/* Reaching zero frees nothing, since the one Outer in use is a local variable of FactoryRules; the
   count exists only to be compared. */
static ULONG STDMETHODCALLTYPE OuterRelease(IUnknown* self) {
  return (ULONG)InterlockedDecrement(&((Outer*)self)->refs);
}

/* The order is fixed by the binary layout of IUnknown: QueryInterface, AddRef, Release. */
static IUnknownVtbl outerVtbl = {OuterQueryInterface, OuterAddRef, OuterRelease};

typedef HRESULT(STDAPICALLTYPE* DllCanUnloadNowFn)(void);
typedef HRESULT(STDAPICALLTYPE* DllGetClassObjectFn)(REFCLSID, REFIID, void**);

/* GetModuleHandleW neither loads the DLL nor adds a reference to it, so asking does not disturb
   the answer. E_FAIL for an absent module or export matches neither S_OK nor S_FALSE, so the
   checks that call this fail instead of passing by accident. */
static HRESULT CanUnloadNow(void) {
  HMODULE module = GetModuleHandleW(L"KALDOVEN.dll");
  DllCanUnloadNowFn fn =
      module ? (DllCanUnloadNowFn)(void (*)(void))GetProcAddress(module, "DllCanUnloadNow") : NULL;
  return fn ? fn() : E_FAIL;
}

/* Expects that no object of the class is alive on entry, because its DllCanUnloadNow check for
   S_OK counts on everything having been released. */
static void FactoryRules(void) {
  IClassFactory* factory = NULL;
  IUnknown* inner = NULL;
  IUnknown* unknown = NULL;
  IKaldovenCtl* ctl = NULL;
  /* Starts at 1, the test's own reference. Being on the stack, it must outlive the aggregated
     object, which is why inner is released before this function returns. */
  Outer outer = {{&outerVtbl}, 1};
  HRESULT hr =
      CoGetClassObject(&CLSID_KaldovenCtl, CLSCTX_INPROC_SERVER, NULL, &IID_IClassFactory, (void**)&factory);
  Check(hr == S_OK, "CoGetClassObject", hr);
  if (FAILED(hr)) return;

  /* A class being aggregated may hand out only its IUnknown at creation, so asking for another
     interface must be refused and ctl must stay NULL. */
  hr = IClassFactory_CreateInstance(factory, &outer.iface, &IID_IKaldovenCtl, (void**)&ctl);
  Check(hr == CLASS_E_NOAGGREGATION && ctl == NULL, "aggregation asking for IKaldovenCtl", hr);
  hr = IClassFactory_CreateInstance(factory, NULL, &IID_IPersist, (void**)&unknown);
  Check(hr == E_NOINTERFACE && unknown == NULL, "CreateInstance for IPersist", hr);

  /* Aggregated: the inner IUnknown controls the object; its IKaldovenCtl delegates to the outer. */
  hr = IClassFactory_CreateInstance(factory, &outer.iface, &IID_IUnknown, (void**)&inner);
  Check(hr == S_OK && inner != NULL, "aggregation asking for IUnknown", hr);
  if (inner) {
    /* The interface obtained here passes its AddRef and Release to the outer object: outer.refs
       goes from 1 to 2 now and back to 1 when ctl is released. */
    hr = IUnknown_QueryInterface(inner, &IID_IKaldovenCtl, (void**)&ctl);
    Check(hr == S_OK && outer.refs == 2, "an aggregated object's interface holds the outer object", hr);
    if (ctl) IKaldovenCtl_Release(ctl);
    Check(outer.refs == 1, "releasing it releases the outer object", S_OK);
    Check(CanUnloadNow() == S_FALSE, "DllCanUnloadNow while an object is alive", S_OK);
    /* This is the object's own IUnknown, which does not delegate, so the call ends the object and
       leaves outer.refs alone. */
    IUnknown_Release(inner);
  }

  /* The lock is taken before the factory pointer is given up, so the next check asks whether the
     lock by itself keeps the module in use. */
  hr = IClassFactory_LockServer(factory, TRUE);
  IClassFactory_Release(factory);
  Check(CanUnloadNow() == S_FALSE, "DllCanUnloadNow while the factory is locked", hr);
  /* The pointer that took the lock is gone, so a new one is fetched to undo it. If this fails the
     lock stays, and the check for S_OK below reports it. */
  hr = CoGetClassObject(&CLSID_KaldovenCtl, CLSCTX_INPROC_SERVER, NULL, &IID_IClassFactory, (void**)&factory);
  if (SUCCEEDED(hr)) {
    IClassFactory_LockServer(factory, FALSE);
    IClassFactory_Release(factory);
  }
  Check(CanUnloadNow() == S_OK, "DllCanUnloadNow once nothing is held", hr);

  {
    /* Calls the DLL's export directly, since CoGetClassObject would look the class up in the
       registry first. IID_IKaldovenCtl serves as a class identifier that the module has no factory
       for; both kinds of identifier are GUIDs. */
    HMODULE module = GetModuleHandleW(L"KALDOVEN.dll");
    DllGetClassObjectFn get =
        module ? (DllGetClassObjectFn)(void (*)(void))GetProcAddress(module, "DllGetClassObject") : NULL;
    void* other = NULL;
    hr = get ? get(&IID_IKaldovenCtl, &IID_IClassFactory, &other) : E_FAIL;
    Check(hr == CLASS_E_CLASSNOTAVAILABLE && other == NULL, "DllGetClassObject for another class", hr);
  }
}

/* Borrows ctl and gives back each reference it obtains; one left over would keep the object alive
   and spoil the unload check in FactoryRules. */
static void Interfaces(IKaldovenCtl* ctl) {
  IUnknown* unknown = NULL;
  IDispatch* dispatch = NULL;
  IUnknown* other = NULL;
  ITypeInfo* info = NULL;
  UINT count = 0;
  HRESULT hr = IKaldovenCtl_QueryInterface(ctl, &IID_IUnknown, (void**)&unknown);
  /* Only the addresses are compared. Equal ones show that IUnknown, IDispatch and the custom
     methods are served by a single vtable. */
  Check(hr == S_OK && (void*)unknown == (void*)ctl, "IUnknown on the same pointer", hr);
  hr = IKaldovenCtl_QueryInterface(ctl, &IID_IDispatch, (void**)&dispatch);
  Check(hr == S_OK && (void*)dispatch == (void*)ctl, "IDispatch on the same pointer", hr);
  if (unknown) IUnknown_Release(unknown);
  if (dispatch) IDispatch_Release(dispatch);
  /* Not safe for scripting by untrusted callers, and nothing else. */
  hr = IKaldovenCtl_QueryInterface(ctl, &IID_IObjectSafety, (void**)&other);
  Check(hr == E_NOINTERFACE && other == NULL, "no IObjectSafety", hr);
  hr = IKaldovenCtl_QueryInterface(ctl, &IID_IPersist, (void**)&other);
  Check(hr == E_NOINTERFACE && other == NULL, "no IPersist", hr);

  hr = IKaldovenCtl_GetTypeInfoCount(ctl, &count);
  Check(hr == S_OK && count == 1, "GetTypeInfoCount", hr);
  /* Index 0 is the one valid index when the count is 1. */
  hr = IKaldovenCtl_GetTypeInfo(ctl, 0, LOCALE_NEUTRAL, &info);
  Check(hr == S_OK && info != NULL, "GetTypeInfo", hr);
  if (info) {
    BSTR name = NULL;
    BSTR help = NULL;
    /* MEMBERID_NIL asks about the interface itself, not one of its members. The caller owns both
       strings; they start as NULL, which SysFreeString accepts, so a failed call needs no separate
       path. */
    hr = ITypeInfo_GetDocumentation(info, MEMBERID_NIL, &name, &help, NULL, NULL);
    Check(hr == S_OK, "the type information's documentation", hr);
    CheckLine(name, L"IKaldovenCtl", "the interface's name");
    CheckLine(help, L"IKaldovenCtl Interface", "the interface's help string");
    SysFreeString(name);
    SysFreeString(help);
    ITypeInfo_Release(info);
  }
}

/* FIRMA or VERIFICA through IDispatch: the names looked up, then Invoke with the BSTR arguments. */
static BSTR InvokeByName(IKaldovenCtl* ctl, const wchar_t* method, DISPID wantId, int argc,
                         const wchar_t** argv) {
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR name = (LPOLESTR)method;
  /* Room for three arguments, the number FIRMA takes, so argc must not exceed 3. */
  VARIANT args[3];
  VARIANT result;
  DISPPARAMS params = {args, NULL, (UINT)argc, 0};
  EXCEPINFO excep;
  UINT argErr = 0;
  HRESULT hr = IKaldovenCtl_GetIDsOfNames(ctl, &IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
  Check(hr == S_OK && id == wantId, "GetIDsOfNames", hr);
  /* For FIRMA's three arguments, FILE (i = 0) lands in args[2], CERT in args[1] and CONTAINER in
     args[0]. */
  for (int i = 0; i < argc; ++i) {
    VariantInit(&args[argc - 1 - i]); /* arguments go in reverse order */
    V_VT(&args[argc - 1 - i]) = VT_BSTR;
    V_BSTR(&args[argc - 1 - i]) = SysAllocString(argv[i]);
  }
  /* Sets the type to VT_EMPTY, so a call that writes no result is not mistaken below for one that
     returned a string. */
  VariantInit(&result);
  memset(&excep, 0, sizeof excep);
  hr = IKaldovenCtl_Invoke(ctl, id, &IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, &excep,
                           &argErr);
  Check(hr == S_OK && V_VT(&result) == VT_BSTR, "Invoke", hr);
  /* Frees the argument strings allocated above; clearing order does not matter. */
  for (int i = 0; i < argc; ++i) VariantClear(&args[i]);
  /* Ownership of the string moves to the caller, which must free it, so the variant is
     deliberately not cleared on this path. */
  if (V_VT(&result) == VT_BSTR) return V_BSTR(&result);
  VariantClear(&result);
  return NULL;
}

/* Runs both methods twice, by vtable and by name, against the same expected lines. CONTAINER,
   argv[4], is FIRMA's last argument and VERIFICA's first. */
static void Methods(IKaldovenCtl* ctl, wchar_t** argv) {
  const wchar_t* firmaArgs[3] = {argv[2], argv[3], argv[4]};
  const wchar_t* verificaArgs[2] = {argv[4], argv[5]};
  BSTR a = SysAllocString(argv[2]);
  BSTR b = SysAllocString(argv[3]);
  BSTR c = SysAllocString(argv[4]);
  BSTR d = SysAllocString(argv[5]);
  BSTR line = NULL;
  HRESULT hr = IKaldovenCtl_FIRMA(ctl, a, b, c, &line); /* slot 7 */
  Check(hr == S_OK, "FIRMA through the vtable", hr);
  CheckLine(line, argv[6], "FIRMA through the vtable");
  SysFreeString(line);
  /* Without this reset, a call that left its out parameter untouched would have CheckLine read the
     string just freed. */
  line = NULL;
  hr = IKaldovenCtl_VERIFICA(ctl, c, d, &line); /* slot 8 */
  Check(hr == S_OK, "VERIFICA through the vtable", hr);
  CheckLine(line, argv[7], "VERIFICA through the vtable");
  SysFreeString(line);
  line = NULL;
  /* A failure is still S_OK; the line says what went wrong, in the module's own words. */
  hr = IKaldovenCtl_FIRMA(ctl, NULL, b, c, &line);
  Check(hr == S_OK, "FIRMA of nothing", hr);
  CheckLine(line, kMessage103, "FIRMA of nothing");
  SysFreeString(line);

  /* Lower case on purpose: the lookup has to ignore case and still yield dispatch identifier 1. */
  line = InvokeByName(ctl, L"firma", 1, 3, firmaArgs);
  CheckLine(line, argv[6], "FIRMA through IDispatch");
  SysFreeString(line);
  line = InvokeByName(ctl, L"VERIFICA", 2, 2, verificaArgs);
  CheckLine(line, argv[7], "VERIFICA through IDispatch");
  SysFreeString(line);
  SysFreeString(a);
  SysFreeString(b);
  SysFreeString(c);
  SysFreeString(d);
}

/* The message table is the module's Spanish string table; the toolbox picture is bitmap 102. */
static void Resources(void) {
  /* Finds the DLL only while it is loaded, so wmain calls this before releasing the control. */
  HMODULE module = GetModuleHandleW(L"KALDOVEN.dll");
  HBITMAP picture;
  BITMAP info;
  size_t i;
  Check(module != NULL, "KALDOVEN.dll is loaded", S_OK);
  if (!module) return;
  for (i = 0; i < sizeof kMessages / sizeof kMessages[0]; ++i) {
    /* Cleared on each pass, so an absent string compares as empty instead of as the previous one.
       LoadStringW cuts at 255 characters plus the terminator. */
    wchar_t text[256] = L"";
    LoadStringW(module, kMessages[i].id, text, 256);
    if (wcscmp(text, kMessages[i].text) != 0) {
      printf("FAIL: string %u is \"%ls\", want \"%ls\"\n", kMessages[i].id, text, kMessages[i].text);
      ++failures;
    }
  }
  /* Zero sizes without LR_DEFAULTSIZE keep the resource's own dimensions, which is what makes the
     16 x 15 check meaningful. */
  picture = (HBITMAP)LoadImageW(module, MAKEINTRESOURCEW(102), IMAGE_BITMAP, 0, 0, 0);
  Check(picture != NULL && GetObjectW(picture, sizeof info, &info) == sizeof info && info.bmWidth == 16 &&
            info.bmHeight == 15,
        "toolbox bitmap 102 of 16 x 15", S_OK);
  if (picture) DeleteObject(picture);
}

/* Returns 2 when the arguments are wrong or COM cannot start, which keeps those cases apart from 1
   for failed checks. */
int wmain(int argc, wchar_t** argv) {
  CLSID clsid;
  IKaldovenCtl* ctl = NULL;
  HRESULT hr;
  /* The argc test comes first so that argv[1] is read only when it exists. */
  int registered = argc == 8 && wcscmp(argv[1], L"registered") == 0;
  if (!registered && !(argc == 2 && wcscmp(argv[1], L"unregistered") == 0)) {
    fputs(
        "usage: com_client_test registered FILE CERT CONTAINER TARGET FIRMA_LINE VERIFICA_LINE\n"
        "       com_client_test unregistered\n",
        stderr);
    return 2;
  }
  hr = CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
  if (FAILED(hr)) return 2;

  /* One lookup serves both modes: it has to fail when unregistered and to give the control's class
     when registered. */
  hr = CLSIDFromProgID(L"KALDOVEN.KaldovenCtl", &clsid);
  if (!registered) {
    Check(FAILED(hr), "CLSIDFromProgID after unregistration", hr);
    hr = CoCreateInstance(&CLSID_KaldovenCtl, NULL, CLSCTX_INPROC_SERVER, &IID_IKaldovenCtl, (void**)&ctl);
    Check(hr == REGDB_E_CLASSNOTREG && ctl == NULL, "CoCreateInstance after unregistration", hr);
  } else {
    Check(hr == S_OK && IsEqualCLSID(&clsid, &CLSID_KaldovenCtl), "CLSIDFromProgID follows CurVer", hr);
    hr = CoCreateInstance(&CLSID_KaldovenCtl, NULL, CLSCTX_INPROC_SERVER, &IID_IKaldovenCtl, (void**)&ctl);
    Check(hr == S_OK && ctl != NULL, "CoCreateInstance", hr);
    if (ctl) {
      Interfaces(ctl);
      Methods(ctl, argv);
      Resources();
      /* Must come before FactoryRules, whose last unload check expects no living object. */
      IKaldovenCtl_Release(ctl);
    }
    FactoryRules();
  }
  CoUninitialize();
  if (failures == 0) puts("all checks passed");
  return failures == 0 ? 0 : 1;
}

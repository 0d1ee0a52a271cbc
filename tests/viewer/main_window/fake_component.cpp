// A stand-in for the signature component, registered under its CLSID by the viewer tests that
// need result lines the real component never gives, or a failing call. VERIFICA writes a small
// document to rutaDestino and returns the line in $FAKE_VERIFICA_LINE (UTF-8), or fails with the
// status in $FAKE_VERIFICA_HRESULT (hex). When an instance is released it writes to the file named
// by $FAKE_COMPONENT_TRACE the process it ran in and whether it was created, called and released
// on one thread ("PID 1").
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include <unistd.h>

#include "kaldoven/kaldoven.h"
#include "platform/text/utf.h"

// C linkage keeps the entry points' names unmangled and default visibility exports them, so a
// loader can find them by name.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::mutex threadsMutex;
// Shared by the whole module, so they describe the latest instance. An id not yet set equals no
// running thread, so an instance that was never called is traced with 0.
std::thread::id createdOn, calledOn, releasedOn;

std::string ToUtf8(com::BSTR s) {
  return platform::text::Utf16ToUtf8(std::u16string_view(s, com::SysStringLen(s)));
}

class FakeCtl final : public kaldoven::IKaldovenCtl {
 public:
  FakeCtl() {
    std::lock_guard lock(threadsMutex);
    createdOn = std::this_thread::get_id();
  }
  com::HRESULT QueryInterface(com::REFIID riid, void** ppv) override {
    if (!ppv) return com::E_POINTER;
    if (riid == com::IID_IUnknown || riid == com::IID_IDispatch || riid == kaldoven::IID_IKaldovenCtl) {
      *ppv = static_cast<kaldoven::IKaldovenCtl*>(this);
      AddRef();
      return com::S_OK;
    }
    *ppv = nullptr;
    return com::E_NOINTERFACE;
  }
  com::ULONG AddRef() override { return ++refs_; }
  // The count is kept in a local because the object is gone after the delete. The trace is written
  // before that, and the inner block gives the mutex back first.
  com::ULONG Release() override {
    const com::ULONG left = --refs_;
    if (left == 0) {
      {
        std::lock_guard lock(threadsMutex);
        releasedOn = std::this_thread::get_id();
        if (const char* trace = std::getenv("FAKE_COMPONENT_TRACE")) {
          // The temporary stream closes at the end of the statement, so the file is complete
          // before Release returns. Created and called on one thread but released on another gives
          // "PID 0".
          std::ofstream(trace) << ::getpid() << ' '
                               << (createdOn == calledOn && calledOn == releasedOn ? 1 : 0);
        }
      }
      delete this;
    }
    return left;
  }
  com::HRESULT GetTypeInfoCount(com::UINT* n) override {
    if (n) *n = 0;
    return com::S_OK;
  }
  com::HRESULT GetTypeInfo(com::UINT, com::LCID, com::ITypeInfo**) override { return com::E_NOTIMPL; }
  com::HRESULT GetIDsOfNames(com::REFIID, com::LPOLESTR*, com::UINT, com::LCID, com::DISPID*) override {
    return com::E_NOTIMPL;
  }
  com::HRESULT Invoke(com::DISPID, com::REFIID, com::LCID, com::WORD, com::DISPPARAMS*, com::VARIANT*,
                      com::EXCEPINFO*, com::UINT*) override {
    return com::E_NOTIMPL;
  }
  com::HRESULT FIRMA(com::BSTR, com::BSTR, com::BSTR, com::BSTR*) override { return com::E_NOTIMPL; }
  // The thread is noted before the failure is looked for, so a failing call counts in the trace
  // too. On failure neither the document nor the result is written; otherwise the caller receives
  // a newly allocated string to free.
  com::HRESULT VERIFICA(com::BSTR, com::BSTR rutaDestino, com::BSTR* resultado) override {
    {
      std::lock_guard lock(threadsMutex);
      calledOn = std::this_thread::get_id();
    }
    if (const char* hr = std::getenv("FAKE_VERIFICA_HRESULT")) {
      // Base 16 without a prefix: "80004005" becomes 0x80004005, negative as an HRESULT and so a
      // failure.
      return static_cast<com::HRESULT>(std::strtoul(hr, nullptr, 16));
    }
    std::ofstream(ToUtf8(rutaDestino), std::ios::binary) << "fake document";
    const char* line = std::getenv("FAKE_VERIFICA_LINE");
    const std::u16string text = platform::text::Utf8ToUtf16(line ? line : "");
    *resultado = com::SysAllocStringLen(text.data(), static_cast<com::UINT>(text.size()));
    return com::S_OK;
  }

 private:
  // Starts at 1, the creator's own reference, which CreateInstance gives up.
  std::atomic<com::ULONG> refs_{1};
};

// One static object serves the module, so its reference counts are fixed numbers and
// QueryInterface has no need to call AddRef.
class Factory final : public com::IClassFactory {
 public:
  com::HRESULT QueryInterface(com::REFIID riid, void** ppv) override {
    if (!ppv) return com::E_POINTER;
    if (riid == com::IID_IUnknown || riid == com::IID_IClassFactory) {
      *ppv = this;
      return com::S_OK;
    }
    *ppv = nullptr;
    return com::E_NOINTERFACE;
  }
  com::ULONG AddRef() override { return 2; }
  com::ULONG Release() override { return 1; }
  com::HRESULT CreateInstance(com::IUnknown* outer, com::REFIID riid, void** ppv) override {
    if (outer) return com::CLASS_E_NOAGGREGATION;
    auto* ctl = new FakeCtl();
    const com::HRESULT hr = ctl->QueryInterface(riid, ppv);
    // Drops the creator's reference. After a successful query the count goes 1, 2, 1 and the
    // caller owns the object; after a refused one it goes 1, 0 and the object deletes itself.
    ctl->Release();
    return hr;
  }
  com::HRESULT LockServer(com::BOOL) override { return com::S_OK; }
};

Factory factory;

}  // namespace

// The output is cleared before the class is compared, so a caller asking for another class gets a
// null pointer with the error.
FAKE_EXPORT com::HRESULT DllGetClassObject(com::REFCLSID rclsid, com::REFIID riid, void** ppv) noexcept {
  if (!ppv) return com::E_POINTER;
  *ppv = nullptr;
  if (rclsid != kaldoven::CLSID_KaldovenCtl) return com::CLASS_E_CLASSNOTAVAILABLE;
  return factory.QueryInterface(riid, ppv);
}

// The answer is a constant "not now", which keeps the static factory in memory and lets LockServer
// do without a count.
FAKE_EXPORT com::HRESULT DllCanUnloadNow() noexcept {
  return com::S_FALSE;
}

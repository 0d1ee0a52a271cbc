// A stand-in for the signature component, registered under its CLSID by the viewer tests that
// need result lines the real component never gives, or a failing call. VERIFICA writes a small
// document to rutaDestino and returns the line in $FAKE_VERIFICA_LINE (UTF-8), or fails with the
// status in $FAKE_VERIFICA_HRESULT (hex). It notes the threads it was created, called and
// released on, for the test to read back through FakeComponentThreads.
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "kaldoven/kaldoven.h"

// Exports a function under its plain C name, so it can be looked up in the loaded module whatever
// the default visibility.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::mutex threadsMutex;
// Shared by all instances, so a newer one overwrites what an older one recorded.
std::thread::id createdOn, calledOn, releasedOn;

// Expects well-formed UTF-8. The lead byte gives the first bits and the number of bytes to follow,
// each adding six bits: E2 82 AC starts as 2 and ends as U+20AC.
std::u16string FromUtf8(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    char32_t cp = c;
    int extra = 0;
    if (c >= 0xF0)
      cp = c & 0x07, extra = 3;
    else if (c >= 0xE0)
      cp = c & 0x0F, extra = 2;
    else if (c >= 0xC0)
      cp = c & 0x1F, extra = 1;
    ++i;
    for (; extra > 0 && i < s.size(); --extra, ++i)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    if (cp >= 0x10000) {
      // Code points past 16 bits need a surrogate pair: U+1F600 leaves 0xF600 here, giving D83D
      // and DE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string ToUtf8(com::BSTR s) {
  std::string out;
  const com::UINT n = com::SysStringLen(s);
  for (com::UINT i = 0; i < n; ++i) {
    char32_t cp = s[i];
    // Joins a surrogate pair, D83D DE00 giving U+1F600, and ++i consumes its second unit.
    // Otherwise each half would be encoded as three bytes of its own.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < n) cp = 0x10000 + ((cp - 0xD800) << 10) + (s[++i] - 0xDC00);
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

class FakeCtl final : public kaldoven::IKaldovenCtl {
 public:
  FakeCtl() {
    std::lock_guard lock(threadsMutex);
    createdOn = std::this_thread::get_id();
  }
  // One pointer serves the three interface ids, and the added reference belongs to the caller.
  // IDispatch is granted although GetIDsOfNames and Invoke refuse, so callers have to use the
  // interface's own methods.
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
  com::ULONG Release() override {
    const com::ULONG left = --refs_;
    // The thread is noted before the delete, and the count is returned from a local because refs_
    // is gone by then.
    if (left == 0) {
      {
        std::lock_guard lock(threadsMutex);
        releasedOn = std::this_thread::get_id();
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
  com::HRESULT VERIFICA(com::BSTR, com::BSTR rutaDestino, com::BSTR* resultado) override {
    {
      std::lock_guard lock(threadsMutex);
      calledOn = std::this_thread::get_id();
    }
    // Checked before the document is written, so a failing call leaves neither file nor result.
    // "80004005" gives E_FAIL.
    if (const char* hr = std::getenv("FAKE_VERIFICA_HRESULT")) {
      return static_cast<com::HRESULT>(std::strtoul(hr, nullptr, 16));
    }
    // The temporary stream closes at the end of this statement, so the file is closed before the
    // caller gets the result line.
    std::ofstream(ToUtf8(rutaDestino), std::ios::binary) << "fake document";
    const char* line = std::getenv("FAKE_VERIFICA_LINE");
    const std::u16string text = FromUtf8(line ? line : "");
    *resultado = com::SysAllocStringLen(text.data(), static_cast<com::UINT>(text.size()));
    return com::S_OK;
  }

 private:
  std::atomic<com::ULONG> refs_{1};
};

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
  // The factory is a static object, so its count is fixed and Release cannot destroy it;
  // QueryInterface skips AddRef for the same reason.
  com::ULONG AddRef() override { return 2; }
  com::ULONG Release() override { return 1; }
  com::HRESULT CreateInstance(com::IUnknown* outer, com::REFIID riid, void** ppv) override {
    if (outer) return com::CLASS_E_NOAGGREGATION;
    auto* ctl = new FakeCtl();
    const com::HRESULT hr = ctl->QueryInterface(riid, ppv);
    // The count starts at 1, QueryInterface makes it 2 and this leaves the caller's 1. When the
    // interface is refused, it drops from 1 to 0 and the object deletes itself.
    ctl->Release();
    return hr;
  }
  com::HRESULT LockServer(com::BOOL) override { return com::S_OK; }
};

Factory factory;

}  // namespace

FAKE_EXPORT com::HRESULT DllGetClassObject(com::REFCLSID rclsid, com::REFIID riid, void** ppv) noexcept {
  if (!ppv) return com::E_POINTER;
  *ppv = nullptr;
  if (rclsid != kaldoven::CLSID_KaldovenCtl) return com::CLASS_E_CLASSNOTAVAILABLE;
  return factory.QueryInterface(riid, ppv);
}

// S_FALSE refuses unloading, which keeps the static factory and the recorded thread ids available
// after the last instance is gone.
FAKE_EXPORT com::HRESULT DllCanUnloadNow() noexcept {
  return com::S_FALSE;
}

// Whether the last instance was created, called and released on one thread, and which.
FAKE_EXPORT bool FakeComponentThreads(std::thread::id* thread) {
  // Ask after the last Release, which is what sets releasedOn. The caller gets the creating thread
  // whatever the answer. Before any instance exists the ids are equal, giving true.
  std::lock_guard lock(threadsMutex);
  *thread = createdOn;
  return createdOn == calledOn && calledOn == releasedOn;
}

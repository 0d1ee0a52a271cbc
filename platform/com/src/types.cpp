/*
 * Implements GUID text, length-prefixed BSTR strings and the small VARIANT subset used here. A
 * BSTR points just past a four-byte length held in the same malloc block, so allocation, length
 * queries and freeing must agree on that layout. VariantClear relies on it to release the string a
 * VARIANT owns.
 */
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/com/types.h"

namespace com {

std::string StringFromGuid(REFGUID guid) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::uint8_t bytes[16] = {
      static_cast<std::uint8_t>(guid.Data1 >> 24), static_cast<std::uint8_t>(guid.Data1 >> 16),
      static_cast<std::uint8_t>(guid.Data1 >> 8),  static_cast<std::uint8_t>(guid.Data1),
      static_cast<std::uint8_t>(guid.Data2 >> 8),  static_cast<std::uint8_t>(guid.Data2),
      static_cast<std::uint8_t>(guid.Data3 >> 8),  static_cast<std::uint8_t>(guid.Data3)};
  std::memcpy(bytes + 8, guid.Data4, 8);
  std::string out = "{";
  for (int i = 0; i < 16; ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping, 38 characters with the
    // braces.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 0xF];
  }
  out += '}';
  return out;
}

namespace {

// Room for the 4-byte prefix, the characters and the terminating NUL.
constexpr UINT kMaxBstrLength = (std::numeric_limits<std::uint32_t>::max() - 8) / sizeof(OLECHAR);

char* BstrBlock(BSTR s) {
  return reinterpret_cast<char*>(s) - sizeof(std::uint32_t);
}

}  // namespace

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  if (length > kMaxBstrLength) return nullptr;
  const std::size_t bytes = std::size_t{length} * sizeof(OLECHAR);
  auto* block = static_cast<char*>(std::malloc(sizeof(std::uint32_t) + bytes + sizeof(OLECHAR)));
  if (!block) return nullptr;
  // The prefix counts bytes without the terminator: "abc" stores 6 and takes 12 bytes in all.
  const auto prefix = static_cast<std::uint32_t>(bytes);
  std::memcpy(block, &prefix, sizeof prefix);
  auto* s = reinterpret_cast<OLECHAR*>(block + sizeof prefix);
  if (text) {
    std::memcpy(s, text, bytes);
  } else {
    std::memset(s, 0, bytes);
  }
  s[length] = u'\0';
  return s;
}

BSTR SysAllocString(LPCOLESTR text) {
  if (!text) return nullptr;
  // The length stops at the first NUL; text with embedded NULs needs SysAllocStringLen.
  return SysAllocStringLen(text, static_cast<UINT>(std::char_traits<OLECHAR>::length(text)));
}

UINT SysStringByteLen(BSTR text) {
  if (!text) return 0;
  std::uint32_t prefix;
  std::memcpy(&prefix, BstrBlock(text), sizeof prefix);
  return prefix;
}

UINT SysStringLen(BSTR text) {
  return SysStringByteLen(text) / sizeof(OLECHAR);
}

void SysFreeString(BSTR text) {
  // The address malloc returned is that of the prefix, so that is what free must get.
  if (text) std::free(BstrBlock(text));
}

void VariantInit(VARIANT* v) {
  if (!v) return;
  std::memset(static_cast<void*>(v), 0, sizeof *v);
  v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_INVALIDARG;
  switch (v->vt) {
    case VT_EMPTY:
    case VT_I4:
      break;
    case VT_BSTR:
      SysFreeString(v->bstrVal);
      break;
    default:
      // An unsupported type is left untouched, not reset.
      return E_INVALIDARG;
  }
  VariantInit(v);
  return S_OK;
}

}  // namespace com

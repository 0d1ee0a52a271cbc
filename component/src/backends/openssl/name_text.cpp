/*
 * Turns X.509 names into text and compares such text without regard to case. JoinNameEntries walks
 * the attributes and places the separators, while its callers choose how each attribute is
 * rendered. SubjectText renders OID and quoted value in Windows-1252; SimpleNameText renders bare
 * values and converts the result to UTF-16, the form ContainsIgnoringCase searches.
 */
#include "backends/openssl/name_text.h"

#include <openssl/asn1.h>
#include <openssl/objects.h>

#include <algorithm>
#include <array>

#include "platform/text/utf.h"
#include "platform/text/windows1252.h"

namespace kaldoven::openssl {
namespace {

bool NeedsQuotes(std::string_view v) {
  // An empty value stays unquoted, and returning here keeps front() and back() off an empty
  // string.
  if (v.empty()) return false;
  if (v.front() == ' ' || v.back() == ' ') return true;
  return v.find_first_of(",+=\"\r\n<>#;") != std::string_view::npos;
}

std::string Hex(const unsigned char* data, int length) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (int i = 0; i < length; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

char16_t FoldCase(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  // These capitals lie 32 below their small letters: 0xC9 becomes 0xE9. The multiplication sign
  // 0xD7 is no letter, and shifting it would make it match the division sign 0xF7.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  return c;
}

}  // namespace

std::string NameEntryValueUtf8(const X509_NAME_ENTRY* entry) {
  const ASN1_STRING* data = X509_NAME_ENTRY_get_data(entry);
  switch (ASN1_STRING_type(data)) {
    case V_ASN1_UTF8STRING:
    case V_ASN1_PRINTABLESTRING:
    case V_ASN1_IA5STRING:
    case V_ASN1_T61STRING:
    case V_ASN1_BMPSTRING:
    case V_ASN1_UNIVERSALSTRING:
    case V_ASN1_VISIBLESTRING:
    case V_ASN1_NUMERICSTRING: {
      unsigned char* utf8 = nullptr;
      const int n = ASN1_STRING_to_UTF8(&utf8, data);
      if (n < 0) return {};
      std::string text(reinterpret_cast<const char*>(utf8), static_cast<size_t>(n));
      OPENSSL_free(utf8);
      return text;
    }
    default: {
      unsigned char* der = nullptr;
      ASN1_TYPE* any = ASN1_TYPE_new();
      if (any == nullptr) return "#";
      // The wrapper holds a copy, so freeing it leaves the name intact. Encoding it includes tag
      // and length: an octet string of bytes 01 02 gives "#04020102".
      ASN1_TYPE_set1(any, ASN1_STRING_type(data), data);
      const int n = i2d_ASN1_TYPE(any, &der);
      ASN1_TYPE_free(any);
      if (n < 0) return "#";
      std::string text = "#" + Hex(der, n);
      OPENSSL_free(der);
      return text;
    }
  }
}

std::string JoinNameEntries(const X509_NAME* name, std::string_view rdnSeparator,
                            const std::function<std::string(const X509_NAME_ENTRY*)>& render) {
  std::string text;
  const int count = X509_NAME_entry_count(name);
  int previousSet = -1;
  for (int i = 0; i < count; ++i) {
    const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
    const int set = X509_NAME_ENTRY_set(entry);
    // Attributes with the same set number belong to one RDN. Values A, B, C in sets 0, 1, 1 with
    // separator ", " give "A, B + C".
    if (i > 0) text += set == previousSet ? std::string_view(" + ") : rdnSeparator;
    previousSet = set;
    text += render(entry);
  }
  return text;
}

std::string SubjectText(const X509_NAME* name) {
  return JoinNameEntries(name, "\r\n", [](const X509_NAME_ENTRY* entry) {
    std::array<char, 128> oid{};
    OBJ_obj2txt(oid.data(), static_cast<int>(oid.size()), X509_NAME_ENTRY_get_object(entry), 1);
    std::string text = std::string(oid.data()) + '=';
    const std::string value = platform::text::Utf8ToCp1252(NameEntryValueUtf8(entry));
    if (!NeedsQuotes(value)) return text + value;
    text += '"';
    for (char c : value) {
      // The value Sol "A" becomes "Sol ""A""" once quoted.
      if (c == '"') text += '"';
      text += c;
    }
    return text + '"';
  });
}

std::u16string SimpleNameText(const X509_NAME* name) {
  return platform::text::Utf8ToUtf16(JoinNameEntries(name, ", ", NameEntryValueUtf8));
}

bool ContainsIgnoringCase(std::u16string_view haystack, std::u16string_view needle) {
  const auto at = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                              [](char16_t a, char16_t b) { return FoldCase(a) == FoldCase(b); });
  // With both texts empty the search returns the end, so the second test is what makes an empty
  // needle match.
  return at != haystack.end() || needle.empty();
}

}  // namespace kaldoven::openssl

/*
 * Reads subject attributes of a certificate by OID, converts them to Windows-1252 and either
 * passes the common name through or joins the pieces into the signer's line.
 */
#include "signer_line.h"

#include <openssl/asn1.h>
#include <openssl/objects.h>

#include <memory>
#include <string_view>

#include "platform/text/windows1252.h"

namespace verifyd {
namespace {

// The first value of attribute `oid` in `name`, Windows-1252; empty when absent or not text.
std::string Attribute(const X509_NAME* name, const char* oid) {
  // The 1 accepts dotted OIDs only, not names; an OID that does not parse ends as index -1, like
  // an absent attribute.
  std::unique_ptr<ASN1_OBJECT, decltype(&ASN1_OBJECT_free)> object(OBJ_txt2obj(oid, 1), ASN1_OBJECT_free);
  const int index = object ? X509_NAME_get_index_by_OBJ(name, object.get(), -1) : -1;
  if (index < 0) return {};
  unsigned char* utf8 = nullptr;
  // OpenSSL allocates the UTF-8 buffer, so it is freed once converted; a negative length means the
  // value could not be converted.
  const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)));
  if (length < 0) return {};
  std::string value = platform::text::Utf8ToCp1252(std::string_view(reinterpret_cast<char*>(utf8), length));
  OPENSSL_free(utf8);
  return value;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  // substr clamps to the text's length, so a shorter text compares unequal.
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string SignerLine(const X509* certificate) {
  const X509_NAME* subject = X509_get_subject_name(certificate);
  const std::string common = Attribute(subject, "2.5.4.3");
  // A common name already in one of the two forms is the line itself.
  if ((StartsWith(common, "NOMBRE") && common.find(" - NIF ") != std::string::npos) ||
      (StartsWith(common, "ENTIDAD") && common.find(" - CIF ") != std::string::npos)) {
    return common;
  }
  const std::string person = Attribute(subject, "2.5.4.4") + " " + Attribute(subject, "2.5.4.42");
  const std::string serial = Attribute(subject, "2.5.4.5");
  const std::string representative = Attribute(subject, "1.3.6.1.4.1.18838.1.1");
  // Without a representative the serial number follows NIF; with one it follows CIF, and the
  // representative's value takes NIF.
  if (representative.empty()) return "NOMBRE " + person + " - NIF " + serial;
  return "ENTIDAD " + common + " - CIF " + serial + " - NOMBRE " + person + " - NIF " + representative;
}

}  // namespace verifyd

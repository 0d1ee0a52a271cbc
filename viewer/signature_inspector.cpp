/*
 * Examines a detached PKCS#7 signature with OpenSSL and reports the result as text.
 * InspectContainerFile reads a container and hands its two Base64 texts to InspectSignature, which
 * parses the signature, describes the signer's certificate and then checks the signature over the
 * document's digest text; InspectionLines formats the outcome. A signature that cannot be parsed
 * is a normal result with integrity Unreadable, while a container that cannot be read gives an
 * error message. OpenSSL's per-thread error queue links the steps: Check reads its latest entry,
 * and InspectSignature empties it before returning once parsing has begun.
 */
#include "signature_inspector.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <exception>
#include <memory>
#include <vector>

#include "backends/crypto.h"
#include "backends/openssl/name_text.h"
#include "container.h"
#include "platform/text/codecs.h"

namespace sorvani {
namespace {

template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using Pkcs7Ptr = std::unique_ptr<PKCS7, Deleter<PKCS7, PKCS7_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
// Frees the stack alone, not its certificates, which still belong to the PKCS7 object they were
// found in.
struct X509StackFree {
  void operator()(STACK_OF(X509) * p) const { sk_X509_free(p); }
};
using X509StackPtr = std::unique_ptr<STACK_OF(X509), X509StackFree>;
using BignumPtr = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;

// The uppercase SHA-1 hex of the decoded document, decoded a piece at a time (pieces of a multiple
// of four characters decode as the whole would).
std::string DocumentDigestText(std::string_view base64) {
  // The text ends at the first NUL; without one, find returns npos and substr keeps everything.
  base64 = base64.substr(0, base64.find('\0'));
  constexpr size_t kPiece = 64 * 1024;
  // One buffer sized for a full piece serves every round, so memory use does not grow with the
  // document.
  std::vector<uint8_t> bytes(platform::text::Base64DecodeCapacity(kPiece));
  kaldoven::crypto::Sha1Digest digest;
  for (size_t at = 0; at < base64.size(); at += kPiece) {
    const std::string_view piece = base64.substr(at, kPiece);
    const size_t n = platform::text::Base64DecodeTo(piece.data(), piece.size(), bytes.data());
    digest.Update(bytes.data(), n);
  }
  return digest.FinishHex();
}

std::string NameText(const X509_NAME* name) {
  return kaldoven::openssl::JoinNameEntries(name, ", ", [](const X509_NAME_ENTRY* entry) {
    const int nid = OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry));
    std::string type;
    if (nid != NID_undef) {
      type = OBJ_nid2sn(nid);
    } else {
      std::array<char, 128> oid{};
      // The final 1 asks for the dotted number, so a type OpenSSL has no short name for still gets
      // a readable label.
      OBJ_obj2txt(oid.data(), static_cast<int>(oid.size()), X509_NAME_ENTRY_get_object(entry), 1);
      type = oid.data();
    }
    return type + "=" + kaldoven::openssl::NameEntryValueUtf8(entry);
  });
}

std::string IsoTime(const ASN1_TIME* time) {
  std::tm tm{};
  // The null test matters: ASN1_TIME_to_tm takes a null time to mean the current time and would
  // report a false date.
  if (time == nullptr || ASN1_TIME_to_tm(time, &tm) != 1) return {};
  std::array<char, 32> text{};
  std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text.data();
}

// Returns empty text when the conversion fails. BN_bn2hex allocates its result, so it is copied
// and then released with OpenSSL's own function.
std::string SerialHex(const ASN1_INTEGER* serial) {
  BignumPtr bn(ASN1_INTEGER_to_BN(serial, nullptr));
  if (!bn) return {};
  char* hex = BN_bn2hex(bn.get());
  if (hex == nullptr) return {};
  std::string text(hex);
  OPENSSL_free(hex);
  return text;
}

std::string KeyUsageNames(X509* cert) {
  const uint32_t usage = X509_get_key_usage(cert);
  if (usage == UINT32_MAX) return {};  // no keyUsage extension
  static constexpr struct {
    uint32_t bit;
    const char* name;
  } kNames[] = {
      {KU_DIGITAL_SIGNATURE, "Firma digital"},
      {KU_NON_REPUDIATION, "No repudio"},
      {KU_KEY_ENCIPHERMENT, "Cifrado de clave"},
      {KU_DATA_ENCIPHERMENT, "Cifrado de datos"},
      {KU_KEY_AGREEMENT, "Acuerdo de claves"},
      {KU_KEY_CERT_SIGN, "Firma de certificados"},
      {KU_CRL_SIGN, "Firma de CRL"},
      {KU_ENCIPHER_ONLY, "Solo cifrado"},
      {KU_DECIPHER_ONLY, "Solo descifrado"},
  };
  std::string text;
  for (const auto& k : kNames) {
    // The names follow the table's order, not the certificate's: a usage of 0xC0 has the bits 0x80
    // and 0x40 and gives "Firma digital, No repudio".
    if ((usage & k.bit) == 0) continue;
    if (!text.empty()) text += ", ";
    text += k.name;
  }
  return text;
}

std::string Fingerprint(X509* cert) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
  unsigned int length = 0;
  if (X509_digest(cert, EVP_sha256(), md.data(), &length) != 1) return {};
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    if (i > 0) text += ':';
    // The high four bits come first, so the byte 0x3F becomes "3F"; 32 bytes give 64 digits and 31
    // colons.
    text += {kHex[md[i] >> 4], kHex[md[i] & 15]};
  }
  return text;
}

// The OpenSSL getters return pointers into cert; everything is turned into strings here, so the
// result may outlive the certificate.
InspectedCertificate Describe(X509* cert) {
  InspectedCertificate c;
  c.subject = NameText(X509_get_subject_name(cert));
  c.issuer = NameText(X509_get_issuer_name(cert));
  c.serial = SerialHex(X509_get0_serialNumber(cert));
  c.notBefore = IsoTime(X509_get0_notBefore(cert));
  c.notAfter = IsoTime(X509_get0_notAfter(cert));
  c.keyUsage = KeyUsageNames(cert);
  c.sha256 = Fingerprint(cert);
  return c;
}

InspectedSignature::Integrity Check(PKCS7* p7, const std::string& digestText) {
  using Integrity = InspectedSignature::Integrity;
  // The BIO reads digestText in place without copying it, so the string must live until the
  // verification is done.
  BioPtr content(BIO_new_mem_buf(digestText.data(), static_cast<int>(digestText.size())));
  if (!content) return Integrity::Unreadable;
  // The signature against the document with the certificate it carries; whether that certificate
  // deserves trust is the service's to say.
  constexpr int flags = PKCS7_NOVERIFY | PKCS7_BINARY | PKCS7_NOCHAIN;
  if (PKCS7_verify(p7, nullptr, nullptr, content.get(), nullptr, flags) == 1) return Integrity::Matches;
  // Only a digest or signature failure proves that document and signature disagree; any other
  // error means the check could not be completed and counts as Unreadable.
  const unsigned long error = ERR_peek_last_error();
  const bool differs =
      ERR_GET_LIB(error) == ERR_LIB_PKCS7 &&
      (ERR_GET_REASON(error) == PKCS7_R_DIGEST_FAILURE || ERR_GET_REASON(error) == PKCS7_R_SIGNATURE_FAILURE);
  return differs ? Integrity::Mismatch : Integrity::Unreadable;
}

std::string Clean(std::string value) {
  for (char& c : value) {
    // The cast keeps UTF-8 intact: where char is signed, bytes from 0x80 up are negative and would
    // pass as control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return value;
}

}  // namespace

InspectedSignature InspectSignature(std::string_view documentBase64, std::string_view signatureBase64) {
  InspectedSignature result;
  signatureBase64 = signatureBase64.substr(0, signatureBase64.find('\0'));
  // The limit is applied to the decoded size worked out from the text length, before anything is
  // decoded or allocated.
  if (platform::text::Base64DecodeCapacity(signatureBase64.size()) > kMaxSignatureBytes + 1) return result;
  const std::vector<uint8_t> der = platform::text::Base64Decode(signatureBase64);
  // d2i_PKCS7 moves the pointer it is given, hence a separate variable.
  const unsigned char* p = der.data();
  Pkcs7Ptr p7(d2i_PKCS7(nullptr, &p, static_cast<long>(der.size())));
  // The type test looks only at the content's identifier; the signed data itself can be absent, so
  // its pointer is tested as well.
  if (!p7 || !PKCS7_type_is_signed(p7.get()) || p7->d.sign == nullptr) {
    ERR_clear_error();
    return result;
  }
  // The signer's own certificate, as the signature names it, from those it carries.
  X509StackPtr signers(PKCS7_get0_signers(p7.get(), nullptr, 0));
  if (signers && sk_X509_num(signers.get()) > 0) {
    // Only the first signer is described. The certificate is filled in before the check, so it is
    // still reported when the integrity turns out Mismatch or Unreadable.
    result.certificate = Describe(sk_X509_value(signers.get(), 0));
    try {
      result.integrity = Check(p7.get(), DocumentDigestText(documentBase64));
    } catch (const std::exception&) {
      result.integrity = InspectedSignature::Integrity::Unreadable;
    }
  }
  ERR_clear_error();
  return result;
}

std::optional<InspectedSignature> InspectContainerFile(const std::filesystem::path& container,
                                                       std::string& error) {
  std::optional<kaldoven::F64Container> read;
  try {
    // The reader fails in two ways, each with its own message: an exception means a malformed
    // container, an empty result one that could not be read.
    read = kaldoven::ReadContainer(container);
  } catch (const std::exception&) {
    error = "El fichero tiene un formato incorrecto.";
    return std::nullopt;
  }
  if (!read) {
    error = "No se puede leer " + container.string() + ".";
    return std::nullopt;
  }
  return InspectSignature(read->documentBase64.view(), read->signatureBase64);
}

std::string InspectionLines(const InspectedSignature& inspection) {
  using Integrity = InspectedSignature::Integrity;
  std::string out = "integrity=";
  switch (inspection.integrity) {
    case Integrity::Matches:
      out += "matches";
      break;
    case Integrity::Mismatch:
      out += "mismatch";
      break;
    case Integrity::Unreadable:
      out += "unreadable";
      break;
  }
  out += '\n';
  if (const auto& c = inspection.certificate) {
    const std::pair<const char*, const std::string*> fields[] = {
        {"subject", &c->subject},     {"issuer", &c->issuer},     {"serial", &c->serial},
        {"notBefore", &c->notBefore}, {"notAfter", &c->notAfter}, {"keyUsage", &c->keyUsage},
        {"sha256", &c->sha256},
    };
    // Cleaning keeps each field on one line, since a line feed inside a name would otherwise start
    // a new one. Values can contain "=" themselves, so a key ends at the first one.
    for (const auto& [key, value] : fields) out += std::string(key) + "=" + Clean(*value) + "\n";
  }
  return out;
}

}  // namespace sorvani

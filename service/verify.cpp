#include "verify.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <filesystem>
#include <stdexcept>

#include "backends/openssl/name_text.h"
#include "messages.h"
#include "platform/text/codecs.h"
#include "platform/text/windows1252.h"
#include "signer.h"

namespace verifyd {
namespace {

template <typename T, void (*F)(T*)>
struct Deleter {
  void operator()(T* p) const { F(p); }
};
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using Pkcs7Ptr = std::unique_ptr<PKCS7, Deleter<PKCS7, PKCS7_free>>;
using StoreCtxPtr = std::unique_ptr<X509_STORE_CTX, Deleter<X509_STORE_CTX, X509_STORE_CTX_free>>;

struct InfoStackFree {
  void operator()(STACK_OF(X509_INFO) * s) const { sk_X509_INFO_pop_free(s, X509_INFO_free); }
};
struct CertStackFree {
  void operator()(STACK_OF(X509) * s) const { sk_X509_free(s); }  // the certificates are borrowed
};

// Adds the certificates (trust) or CRLs of one file to the store; returns how many.
int LoadFile(const std::filesystem::path& path, X509_STORE* store, bool crls) {
  int added = 0;
  BioPtr bio(BIO_new_file(path.c_str(), "rb"));
  if (!bio) return 0;
  std::unique_ptr<STACK_OF(X509_INFO), InfoStackFree> infos(
      PEM_X509_INFO_read_bio(bio.get(), nullptr, nullptr, nullptr));
  for (int i = 0; infos && i < sk_X509_INFO_num(infos.get()); ++i) {
    const X509_INFO* info = sk_X509_INFO_value(infos.get(), i);
    if (!crls && info->x509 != nullptr && X509_STORE_add_cert(store, info->x509) == 1) ++added;
    if (crls && info->crl != nullptr && X509_STORE_add_crl(store, info->crl) == 1) ++added;
  }
  if (added > 0) return added;
  // Not PEM: one DER object.
  ERR_clear_error();
  BIO_reset(bio.get());
  if (crls) {
    X509_CRL* crl = d2i_X509_CRL_bio(bio.get(), nullptr);
    if (crl != nullptr && X509_STORE_add_crl(store, crl) == 1) ++added;
    X509_CRL_free(crl);
  } else {
    X509* cert = d2i_X509_bio(bio.get(), nullptr);
    if (cert != nullptr && X509_STORE_add_cert(store, cert) == 1) ++added;
    X509_free(cert);
  }
  ERR_clear_error();
  return added;
}

int LoadPath(const std::string& path, X509_STORE* store, bool crls) {
  std::error_code ec;
  if (!std::filesystem::is_directory(path, ec)) {
    const int n = LoadFile(path, store, crls);
    if (n == 0) throw std::runtime_error("nothing usable in " + path);
    return n;
  }
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(path, ec)) {
    if (entry.is_regular_file(ec)) n += LoadFile(entry.path(), store, crls);
  }
  if (ec) throw std::runtime_error("cannot read folder " + path);
  return n;
}

std::string DigestText(std::string_view document) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(document.data(), document.size(), digest, &length, EVP_sha1(), nullptr) != 1) {
    throw std::runtime_error("SHA-1 unavailable");
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 15];
  }
  return text;
}

int ChainCode(int error) {
  switch (error) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return kExpired;
    case X509_V_ERR_CERT_REVOKED:
      return kRevoked;
    default:
      return kSignerNotValid;
  }
}

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

TrustStore TrustStore::Load(const std::vector<std::string>& trust, const std::vector<std::string>& crls) {
  TrustStore result;
  result.store_.reset(X509_STORE_new());
  if (!result.store_) throw std::runtime_error("out of memory");
  int anchors = 0;
  for (const auto& path : trust) anchors += LoadPath(path, result.store_.get(), false);
  if (anchors == 0) throw std::runtime_error("no trusted certificate given");
  int lists = 0;
  for (const auto& path : crls) lists += LoadPath(path, result.store_.get(), true);
  if (lists > 0) {
    // The signer's own certificate against its issuer's CRL; a missing CRL fails closed.
    X509_STORE_set_flags(result.store_.get(), X509_V_FLAG_CRL_CHECK);
    result.checksCrls_ = true;
  }
  return result;
}

std::string FormDecode(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  for (size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < body.size() && Hex(body[i + 1]) >= 0 && Hex(body[i + 2]) >= 0) {
      out += static_cast<char>(Hex(body[i + 1]) * 16 + Hex(body[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::string_view> FieldValue(std::string_view decoded, std::string_view name) {
  size_t start = 0;
  while (start <= decoded.size()) {
    size_t end = decoded.find('&', start);
    if (end == std::string_view::npos) end = decoded.size();
    const std::string_view pair = decoded.substr(start, end - start);
    const size_t eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == name) return pair.substr(eq + 1);
    start = end + 1;
  }
  return std::nullopt;
}

Verdict CheckSignature(std::string_view document, std::string_view signatureDer, const TrustStore& trust) {
  const auto* der = reinterpret_cast<const unsigned char*>(signatureDer.data());
  if (signatureDer.empty() || signatureDer.size() > 1 << 24) return {kMalformed, {}};
  Pkcs7Ptr p7(d2i_PKCS7(nullptr, &der, static_cast<long>(signatureDer.size())));
  if (!p7 || !PKCS7_type_is_signed(p7.get()) || p7->d.sign == nullptr) return {kMalformed, {}};

  std::unique_ptr<STACK_OF(X509), CertStackFree> signers(PKCS7_get0_signers(p7.get(), nullptr, 0));
  if (!signers || sk_X509_num(signers.get()) == 0) return {kMalformed, {}};

  // The signed content is the digest's text, not the document itself.
  const std::string digest = DigestText(document);
  // Behind a buffer filter, so PKCS7_verify reads it as it is: for a bare memory BIO it makes a
  // copy of its own, which OpenSSL 3.0 leaks when the signature's digest set-up fails.
  BioPtr content(BIO_new(BIO_f_buffer()));
  BIO* memory = BIO_new_mem_buf(digest.data(), static_cast<int>(digest.size()));
  if (!content || !memory) {
    BIO_free(memory);
    return {kInternal, {}};
  }
  BIO_push(content.get(), memory);
  // Certificates are judged separately below, so the signature's own failure stays distinct.
  if (PKCS7_verify(p7.get(), nullptr, trust.get(), content.get(), nullptr, PKCS7_NOVERIFY | PKCS7_BINARY) !=
      1) {
    ERR_clear_error();
    return {kSignatureInvalid, {}};
  }

  STACK_OF(X509)* bundled = p7->d.sign->cert;
  for (int i = 0; i < sk_X509_num(signers.get()); ++i) {
    X509* signer = sk_X509_value(signers.get(), i);
    StoreCtxPtr ctx(X509_STORE_CTX_new());
    if (!ctx || X509_STORE_CTX_init(ctx.get(), trust.get(), signer, bundled) != 1) return {kInternal, {}};
    X509_STORE_CTX_set_purpose(ctx.get(), X509_PURPOSE_SMIME_SIGN);
    if (X509_verify_cert(ctx.get()) != 1) {
      const int error = X509_STORE_CTX_get_error(ctx.get());
      ERR_clear_error();
      return {ChainCode(error), {}};
    }
  }
  return {kOk, kaldoven::SignerLine(
                   kaldoven::openssl::SubjectText(X509_get_subject_name(sk_X509_value(signers.get(), 0))))};
}

Verdict CheckRequest(std::string_view body, const TrustStore& trust) {
  const std::string decoded = FormDecode(body);
  const auto txt = FieldValue(decoded, "TXT");
  const auto fir = FieldValue(decoded, "FIR");
  if (!txt || !fir) return {kMalformed, {}};
  const std::vector<uint8_t> document = platform::text::Base64Decode(*txt);
  const std::vector<uint8_t> signature = platform::text::Base64Decode(*fir);
  return CheckSignature(std::string_view(reinterpret_cast<const char*>(document.data()), document.size()),
                        std::string_view(reinterpret_cast<const char*>(signature.data()), signature.size()),
                        trust);
}

std::string AnswerText(const Verdict& verdict) {
  if (verdict.code == kOk) return "00 " + verdict.signer + "\r\n";
  int message = kaldoven::kMsgTechnicalError;
  switch (verdict.code) {
    case kSignatureInvalid:
      message = kaldoven::kMsgSignatureInvalid;
      break;
    case kExpired:
      message = kaldoven::kMsgCertificateExpired;
      break;
    case kRevoked:
      message = kaldoven::kMsgCertificateRevoked;
      break;
    case kSignerNotValid:
      message = kaldoven::kMsgSignerNotValid;
      break;
    case kMalformed:
      message = kaldoven::kMsgSignatureMalformed;
      break;
    default:
      break;
  }
  return platform::text::Utf8ToCp1252(kaldoven::MessageText(message)) + "\r\n";
}

}  // namespace verifyd
